// The stand-in host of the Microsoft C++ ABI build: the host classes of
// host/*.h, as ruvoz7.dll exports them, written without the standard
// library, which this target does not have.
//
// Beyond the host's classes it gives the tests fault injection (a null
// allocation, a throwing texture handle constructor), counts of what it
// allocated and built, an audit of the global lock (every count change must
// happen inside it), and the fixtures a sample is shaded with: constant
// textures, ambient, directional and point lights, a light list and a scene
// with a camera of either precision.
#pragma once

#include <stdint.h>

#include "host/export.h"
#include "host/ruvoz7.h"

namespace stand_in {

// ---- Faults ---------------------------------------------------------------

// What a failing host constructor throws.
struct RUVOZ7_API Host_Fault {
    long construction;  // which OL_Texture() construction it was, counted from 1
};

// The nth OL_Object allocation from now (1: the next one) returns null.
// 0 cancels.
RUVOZ7_API void fail_allocation(long n);
// The nth OL_Texture() construction from now throws Host_Fault. 0 cancels.
RUVOZ7_API void throw_at_texture_construction(long n);
RUVOZ7_API void clear_faults();

// ---- Observation ----------------------------------------------------------

struct Counters {
    long allocations;                 // OL_Object allocations that gave memory
    long failed_allocations;          // ... that gave null
    long frees;                       // OL_Object::operator delete of memory
    long live_objects;                // counted objects constructed and not yet destroyed
    long texture_handles;             // OL_Texture() constructions that did not throw
    long texture_faults;              // OL_Texture() constructions that threw
    long lock_entries;                // entries into the global lock seen by the audit
    long reentries;                   // ... by the thread already holding it
    int deepest;                      // greatest nesting seen
    long destroyed_outside_lock;      // counted objects destroyed without the lock held
    long count_changes_outside_lock;  // audit: counts found changed between two holds
};

RUVOZ7_API Counters counters();

// How many times the calling thread holds the global lock now.
RUVOZ7_API int lock_depth();

// Sends a module's calls of EnterCriticalSection and LeaveCriticalSection
// (its import address table's slots for them) through the host, which then
// sees every entry into and exit from the global lock that module makes.
// The host's own calls always go that way. Returns how many slots it
// redirected: 2 for a module that imports both.
RUVOZ7_API int watch_lock_calls(HMODULE module);

// While on, the host compares every live object's count at each outermost
// entry into the global lock with the count it saw at the last outermost
// exit, and counts each difference: a count changed outside the lock.
// check_counts() makes the same comparison now. Only the calls of watched
// modules are seen: watch every module that takes the lock first.
RUVOZ7_API void audit_counts(bool on);
RUVOZ7_API void check_counts();

// ---- Fixtures -------------------------------------------------------------

// Texture data whose lookup returns a chosen texel.
class RUVOZ7_API Fixed_Texture : public OL_Texture_Data {
public:
    explicit Fixed_Texture(OL_RGBA texel, bool blend = false, bool modulate = false);
    ~Fixed_Texture() override;

    OL_RGBA lookup(OL_Parameter const* parameters, int parameter_count, OL_Point const* point,
                   OL_Vector const* normal, OL_Rendition const* rendition) const override;

    OL_RGBA texel;
};

// A handle to a new Fixed_Texture, whose count is then 1; a null handle when
// the allocation fails.
RUVOZ7_API OL_Texture fixed_texture(OL_RGBA texel, bool blend = false, bool modulate = false);

// Light data whose illuminate returns a chosen sample: ambient (a zero
// direction) or directional.
class RUVOZ7_API Fixed_Light : public OL_Light_Data {
public:
    explicit Fixed_Light(OL_Light_Sample sample);

    OL_Light_Sample illuminate(OL_Rendition const* rendition, OL_Vector const* normal,
                               OL_Point const* point,
                               OL_Parameter const* parameters) const override;

    OL_Light_Sample sample;
};

// The samples of an ambient light (a zero direction) and of a directional
// one (the direction toward the light, as given).
RUVOZ7_API OL_Light_Sample ambient(OL_Color color);
RUVOZ7_API OL_Light_Sample directional(OL_Color color, OL_Vector direction);

// A light at a position, lighting as host/stand_in/point_light.h says.
class RUVOZ7_API Point_Light : public OL_Light_Data {
public:
    Point_Light(OL_Color color, OL_Point position, double constant, double linear,
                double quadratic);

    OL_Light_Sample illuminate(OL_Rendition const* rendition, OL_Vector const* normal,
                               OL_Point const* point,
                               OL_Parameter const* parameters) const override;

    OL_Color color;
    OL_Point position;
    double constant;
    double linear;
    double quadratic;
};

// A light list that holds one reference to each of its lights.
class RUVOZ7_API Light_List {
public:
    static constexpr int capacity = 32;

    Light_List();
    ~Light_List();
    Light_List(Light_List const&) = delete;
    Light_List& operator=(Light_List const&) = delete;

    // Appends light (taking a reference); false when it is null or the list
    // is full, and then the light is not taken.
    bool add(OL_Light_Data* light);
    // Appends a new Fixed_Light of that sample and returns it; null when
    // the list is full or the allocation fails.
    Fixed_Light* add(OL_Light_Sample sample);
    void clear();

    OL_Light_List const& list() const { return list_; }
    int size() const { return size_; }

private:
    OL_Light_List list_;
    OL_Light_Node nodes_[capacity];
    int size_;
};

// A rendition with the records behind it: a camera (without data until one
// is given or a query makes it) and, optionally, a light list.
class RUVOZ7_API Scene {
public:
    Scene();
    ~Scene();
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    OL_Rendition const* rendition() const { return &rendition_; }
    OL_Camera& camera() { return view_.camera; }

    // Gives the camera data of that precision now, holding these vectors.
    void set_camera(OL_Precision precision, OL_Vector v, OL_Point_D v_d);
    // Single precision; the double-precision vector is v widened.
    void set_camera(OL_Vector v);
    // Drops the camera's data: the next query creates data holding these.
    void set_pending_camera(OL_Vector v, OL_Point_D v_d);

    // The light list the rendition refers to; null for none.
    void set_lights(Light_List const* lights);

private:
    OL_View_State view_;
    OL_Lighting_State lighting_;
    OL_Rendition_Data data_;
    OL_Rendition rendition_;
};

}  // namespace stand_in
