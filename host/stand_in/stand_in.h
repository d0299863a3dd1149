// Controls and fixtures of the stand-in host.
//
// The stand-in defines the host's classes so that the library builds, runs
// and is tested without the real host. Beyond what the real host does, it
// lets a test inject faults (a null allocation, a throwing texture handle
// constructor, data left behind in a new material handle), watch the global
// lock, count live objects, and shade with textures and lights whose results
// it chooses and whose calls it records.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host/export.h"
#include "host/ruvoz7.h"

namespace stand_in {

// ---- Faults ---------------------------------------------------------------

// What a failing host constructor throws.
struct RUVOZ7_API Host_Fault : std::runtime_error {
    Host_Fault();
};

// The nth OL_Object allocation from now (1: the next one) returns null.
// 0 cancels.
RUVOZ7_API void fail_allocation(long n);
// The nth OL_Texture() construction from now throws Host_Fault. 0 cancels.
RUVOZ7_API void throw_at_texture_construction(long n);
// The next OL_Material() leaves data (which may be null) in its handle,
// taking a reference to it as a handle does.
RUVOZ7_API void leave_in_next_material(OL_Material_Data* data);
RUVOZ7_API void clear_faults();

// ---- Observation ----------------------------------------------------------

struct Counters {
    long allocations;             // OL_Object allocations that gave memory
    long failed_allocations;      // ... that gave null
    long frees;                   // OL_Object::operator delete of memory
    long live_objects;            // counted objects constructed and not yet destroyed
    long texture_handles;         // OL_Texture() constructions that did not throw
    long lock_entries;            // EnterCriticalSection on the global lock (observable lock only)
    long reentries;               // ... by the thread already holding it
    int deepest;                  // greatest nesting seen
    long destroyed_outside_lock;  // counted objects destroyed without the lock held
    long count_changes_outside_lock;  // audit: counts found changed between two holds
};

RUVOZ7_API Counters counters();

// Whether this build sees every entry into the global lock. On Windows the
// lock is the system's critical section, and only lock_depth() is available.
RUVOZ7_API bool lock_is_observable();
// How many times the calling thread holds the global lock now.
RUVOZ7_API int lock_depth();

// How often, and for which module last, DisableThreadLibraryCalls was
// called (observable lock only: on Windows the call goes to the system).
RUVOZ7_API long thread_calls_disabled_count();
RUVOZ7_API HMODULE thread_calls_disabled_for();

// While on, the stand-in compares every live object's count at each
// outermost entry into the global lock with the count it saw at the last
// outermost exit, and counts each difference: a count changed outside the
// lock. check_counts() makes the same comparison now. Observable lock only:
// elsewhere both do nothing.
RUVOZ7_API void audit_counts(bool on);
RUVOZ7_API void check_counts();

// ---- Recording ------------------------------------------------------------

// The floating-point state of the calling thread: MXCSR whole, and the x87's
// control and status words.
struct Float_State {
    std::uint32_t mxcsr;
    std::uint16_t x87_control;
    std::uint16_t x87_status;
};

inline Float_State float_state() {
    Float_State state;
    __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr) : : "memory");
    __asm__ volatile("fnstcw %0" : "=m"(state.x87_control) : : "memory");
    __asm__ volatile("fnstsw %0" : "=m"(state.x87_status) : : "memory");
    return state;
}

struct Call {
    enum class Kind : std::uint8_t { lookup, illuminate, allocate };
    Kind kind;
    void const* callee;  // the texture data, light data or camera
    OL_Rendition const* rendition;
    OL_Vector const* normal;
    OL_Vector normal_value;  // *normal when normal is not null
    OL_Point const* point;
    OL_Parameter const* parameters;
    int parameter_count;     // lookup only
    OL_Precision precision;  // allocate only
    Float_State seen{};      // the state the call ran in, as record() found it
};

// Fixture textures and lights, and camera allocations, append their calls to
// the log that the calling thread has made current with Recording, each with
// the floating-point state it ran in.
class RUVOZ7_API Call_Log {
public:
    Call_Log();  // reserves room, so that recording a shade call allocates nothing
    std::vector<Call> calls;
};

class RUVOZ7_API Recording {
public:
    explicit Recording(Call_Log& log);
    ~Recording();
    Recording(Recording const&) = delete;
    Recording& operator=(Recording const&) = delete;

private:
    Call_Log* previous_;
};

RUVOZ7_API void record(Call const& call);

// ---- Fixtures -------------------------------------------------------------

// Texture data whose lookup returns a chosen texel.
class RUVOZ7_API Fixed_Texture : public OL_Texture_Data {
public:
    explicit Fixed_Texture(OL_RGBA texel, bool blend = false, bool modulate = false);
    ~Fixed_Texture() override;

    OL_RGBA lookup(OL_Parameter const* parameters, int parameter_count, OL_Point const* point,
                   OL_Vector const* normal, OL_Rendition const* rendition) const override;

    OL_RGBA texel;
    int* lock_depth_at_destruction = nullptr;  // written by the destructor when set
};

// A handle to a new Fixed_Texture: the texture's count is 1.
RUVOZ7_API OL_Texture fixed_texture(OL_RGBA texel, bool blend = false, bool modulate = false);

// Light data whose illuminate returns a chosen sample.
class RUVOZ7_API Fixed_Light : public OL_Light_Data {
public:
    explicit Fixed_Light(OL_Light_Sample sample);

    OL_Light_Sample illuminate(OL_Rendition const* rendition, OL_Vector const* normal,
                               OL_Point const* point,
                               OL_Parameter const* parameters) const override;

    OL_Light_Sample sample;
};

RUVOZ7_API OL_Light_Sample ambient(OL_Color color);
RUVOZ7_API OL_Light_Sample directional(OL_Color color, OL_Vector direction);

// Material data that a test can leave in a new handle and watch go.
class RUVOZ7_API Probe_Material_Data : public OL_Material_Data {
public:
    explicit Probe_Material_Data(bool* destroyed = nullptr);
    ~Probe_Material_Data() override;

    OL_Counted* copy() const override;
    OL_Texture diffuse_texture() const override;
    OL_RGBA shade(OL_Rendition const* rendition, OL_Vector const* normal, OL_Point const* point,
                  OL_RGBA const* color, OL_Parameter const* parameters, int parameter_count,
                  OL_Vector const* face_normal) const override;

    bool* destroyed;
};

// A light list that holds one reference to each of its lights.
class RUVOZ7_API Light_List {
public:
    Light_List() = default;
    ~Light_List();
    Light_List(Light_List const&) = delete;
    Light_List& operator=(Light_List const&) = delete;

    // Appends light (taking a reference) and returns it.
    OL_Light_Data* add(OL_Light_Data* light);
    Fixed_Light* add(OL_Light_Sample sample);

    OL_Light_List const& list() const { return list_; }

private:
    OL_Light_List list_{nullptr, {nullptr}};
    std::vector<OL_Light_Node*> nodes_;
};

// A rendition with the records behind it: a camera (without data until one
// is given or a query makes it) and, optionally, a light list.
class RUVOZ7_API Scene {
public:
    Scene();
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    OL_Rendition const* rendition() const { return &rendition_; }
    OL_Camera& camera() { return view_.camera; }

    // Gives the camera data of that precision now.
    void set_camera(OL_Precision precision, OL_Vector v, OL_Point_D v_d);
    void set_camera(OL_Vector v);  // single precision
    // The vectors that data created later by a query will hold.
    void set_pending_camera(OL_Vector v, OL_Point_D v_d);

    // The light list the rendition refers to; null for none.
    void set_lights(Light_List const* lights);

private:
    OL_View_State view_;
    OL_Lighting_State lighting_{nullptr};
    OL_Rendition_Data data_{&view_, &lighting_};
    OL_Rendition rendition_{&data_};
};

}  // namespace stand_in
