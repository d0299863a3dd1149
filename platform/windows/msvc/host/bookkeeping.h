// What the stand-in keeps about the objects and the lock it serves; private
// to the stand-in host.
#pragma once

#include "host/ruvoz7.h"

namespace stand_in {

void start_bookkeeping();
void note_lock_entry(int depth);
void note_lock_exit();
void note_constructed(OL_Counted* object);
void note_destroyed(OL_Counted* object);

// The global lock as the host takes it: through the audit.
void enter_global_lock();
void leave_global_lock();

// Gives the camera data of that precision now, holding the vectors last set
// for it (or zero).
void give_camera_data(OL_Camera& camera, OL_Precision precision);
void set_pending_vectors(OL_Camera const& camera, OL_Vector v, OL_Point_D v_d);
void forget_pending_vectors(OL_Camera const& camera);

}  // namespace stand_in
