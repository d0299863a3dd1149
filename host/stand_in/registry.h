// What the stand-in keeps about the objects and the lock it serves; private
// to the stand-in host.
#pragma once

#include "host/ruvoz7.h"

namespace stand_in {

void note_lock_entry(int depth);
void note_lock_exit();
void note_thread_calls_disabled(HMODULE module);
void note_constructed(OL_Counted* object);
void note_destroyed(OL_Counted* object);

// Stores data in a handle the host's way: one reference, inside the lock.
void hold(OL_Texture& handle, OL_Texture_Data* data);

// Gives the camera data of that precision now, without recording a call.
void give_camera_data(OL_Camera& camera, OL_Precision precision);

// The vectors that camera data created later by a query will hold.
void set_pending_vectors(OL_Camera const& camera, OL_Vector v, OL_Point_D v_d);
void forget_pending_vectors(OL_Camera const& camera);

}  // namespace stand_in
