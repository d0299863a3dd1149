// The host classes as the stand-in defines them, with the fault injection
// and the bookkeeping that tests read through stand_in.h.
#include <stdlib.h>

#include <new>

#include "platform/windows/msvc/host/bookkeeping.h"
#include "platform/windows/msvc/host/stand_in.h"

namespace stand_in {
namespace {

// Changed by the tests between operations and read by the host's calls;
// the counters may change on any thread.
long allocation_countdown = 0;
long texture_countdown = 0;
// Counts each default construction of an OL_Texture, including one that then throws; the throw
// carries this number.
long texture_constructions = 0;

long allocations = 0;
long failed_allocations = 0;
long frees = 0;
long live_objects = 0;
long texture_handles = 0;
long texture_faults = 0;
long lock_entries = 0;
long reentries = 0;
int deepest = 0;
long destroyed_outside_lock = 0;
long count_changes_outside_lock = 0;
bool auditing = false;

// Atomic, so that no step is lost when two threads change a counter at once; relaxed, as no other
// data depends on the order.
void bump(long& counter, long by = 1) { __atomic_fetch_add(&counter, by, __ATOMIC_RELAXED); }

// Counts down to the nth event; true exactly when it reaches it.
bool reaches_zero(long& countdown) {
    // A failed exchange reloads n, so the loop retries with the current value until it takes one
    // step or finds nothing left. From 3, three calls return false, false and true and leave 0;
    // later calls return false until the countdown is set again.
    long n = __atomic_load_n(&countdown, __ATOMIC_RELAXED);
    while (n > 0) {
        if (__atomic_compare_exchange_n(&countdown, &n, n - 1, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED)) {
            return n == 1;
        }
    }
    return false;
}

// Every live counted object, and its count as seen at the last outermost
// exit from the global lock. Guarded by a lock of its own, as objects are
// built and destroyed outside the global lock too.
struct Entry {
    OL_Counted* object;
    int32_t seen;
};
constexpr int registry_capacity = 4096;
// Live entries fill the front, [0, registry_size), in no particular order.
Entry registry[registry_capacity];
int registry_size = 0;
CRITICAL_SECTION registry_lock;

// May be taken while the global lock is held. Nothing here takes the global lock while holding
// this one, and that order must stay, or two threads could deadlock.
class Registry_Hold {
public:
    Registry_Hold() { EnterCriticalSection(&registry_lock); }
    ~Registry_Hold() { LeaveCriticalSection(&registry_lock); }
    Registry_Hold(Registry_Hold const&) = delete;
    Registry_Hold& operator=(Registry_Hold const&) = delete;
};

// Adds one for each object whose count differs from the one seen, however far it moved: 1 to 3
// adds one. Taking the new count as seen keeps the same change from being reported at the next
// comparison.
void compare_counts() {
    Registry_Hold hold;
    for (int i = 0; i < registry_size; ++i) {
        if (registry[i].object->reference_count != registry[i].seen) {
            bump(count_changes_outside_lock);
            registry[i].seen = registry[i].object->reference_count;
        }
    }
}

void snapshot_counts() {
    Registry_Hold hold;
    for (int i = 0; i < registry_size; ++i) {
        registry[i].seen = registry[i].object->reference_count;
    }
}

}  // namespace

void start_bookkeeping() { InitializeCriticalSection(&registry_lock); }

// 1 fails the next allocation, 2 the one after it; 0 disarms.
void fail_allocation(long n) { __atomic_store_n(&allocation_countdown, n, __ATOMIC_RELAXED); }
void throw_at_texture_construction(long n) {
    __atomic_store_n(&texture_countdown, n, __ATOMIC_RELAXED);
}
void clear_faults() {
    fail_allocation(0);
    throw_at_texture_construction(0);
}

Counters counters() {
    return Counters{allocations,
                    failed_allocations,
                    frees,
                    live_objects,
                    texture_handles,
                    texture_faults,
                    lock_entries,
                    reentries,
                    deepest,
                    destroyed_outside_lock,
                    count_changes_outside_lock};
}

// The snapshot comes before the switch: counts seen in an earlier audit, or at construction, would
// otherwise be reported as changes.
void audit_counts(bool on) {
    if (on) {
        snapshot_counts();
    }
    auditing = on;
}

// For use outside the global lock: changes made under it since the last outermost exit would be
// counted too.
void check_counts() {
    if (auditing) {
        compare_counts();
    }
}

// depth is the recursion count after entry, so 1 is the outermost. Only there are counts compared:
// at a nested entry they may already have been changed under the lock.
void note_lock_entry(int depth) {
    bump(lock_entries);
    if (depth > 1) {
        bump(reentries);
    } else if (auditing) {
        compare_counts();
    }
    if (depth > deepest) {
        deepest = depth;  // only ever written by the lock's holder
    }
}

// Runs while the outermost hold is still in place, so changes made under the lock become the
// accepted counts before another thread can enter.
void note_lock_exit() {
    if (auditing) {
        snapshot_counts();
    }
}

void note_constructed(OL_Counted* object) {
    bump(live_objects);
    Registry_Hold hold;
    // With the registry full, an object still counts as live but its reference count is not
    // audited.
    if (registry_size < registry_capacity) {
        registry[registry_size++] = Entry{object, object->reference_count};
    }
}

void note_destroyed(OL_Counted* object) {
    bump(live_objects, -1);
    // lock_depth is the calling thread's own, so a destruction while another thread holds the lock
    // counts as outside.
    if (lock_depth() == 0) {
        bump(destroyed_outside_lock);
    }
    Registry_Hold hold;
    for (int i = 0; i < registry_size; ++i) {
        if (registry[i].object == object) {
            // The last entry fills the gap: removing index 1 of 4 moves entry 3 there and leaves
            // 3.
            registry[i] = registry[--registry_size];
            break;
        }
    }
}

}  // namespace stand_in

// ---- Allocator and counted base ---------------------------------------------

void* OL_Object::operator new(size_t size) noexcept {
    // As this operator is noexcept, a null result makes the new expression skip the constructor
    // and yield null, which callers test for.
    if (stand_in::reaches_zero(stand_in::allocation_countdown)) {
        stand_in::bump(stand_in::failed_allocations);
        return nullptr;
    }
    void* memory = malloc(size);
    if (memory == nullptr) {
        stand_in::bump(stand_in::failed_allocations);
        return nullptr;
    }
    stand_in::bump(stand_in::allocations);
    return memory;
}

void OL_Object::operator delete(void* memory) noexcept {
    if (memory != nullptr) {
        stand_in::bump(stand_in::frees);
        free(memory);
    }
}

// A new object starts with no holder; whoever stores it first raises the count to 1. The count is
// set before registration, which records it as seen.
OL_Counted::OL_Counted() : reference_count(0) { stand_in::note_constructed(this); }

OL_Counted::~OL_Counted() { stand_in::note_destroyed(this); }

// Shader and material data: host/stand_in/shader_data.cpp.

// ---- Handles ----------------------------------------------------------------

OL_Material::OL_Material() : data(nullptr) {}

OL_Texture::OL_Texture() : data(nullptr) {
    long const construction =
        __atomic_add_fetch(&stand_in::texture_constructions, 1, __ATOMIC_RELAXED);
    // A throw leaves texture_handles unchanged, as that handle never came to exist.
    if (stand_in::reaches_zero(stand_in::texture_countdown)) {
        stand_in::bump(stand_in::texture_faults);
        throw stand_in::Host_Fault{construction};
    }
    stand_in::bump(stand_in::texture_handles);
}

// ---- Camera -------------------------------------------------------------------

namespace stand_in {
namespace {

// Vectors waiting for a camera, keyed by its address; a null camera marks a free slot, so the
// zeroed table starts empty.
struct Pending {
    OL_Camera const* camera;
    OL_Vector v;
    OL_Point_D v_d;
};
constexpr int pending_capacity = 64;
Pending pending[pending_capacity];

Pending* pending_for(OL_Camera const* camera) {
    for (Pending& p : pending) {
        if (p.camera == camera) {
            return &p;
        }
    }
    return nullptr;
}

// Stores data in the camera handle the host's way: one reference, inside
// the lock.
void hold_camera_data(OL_Camera& camera, OL_Camera_Data* data) {
    enter_global_lock();
    // The new data is counted before the old is released, so storing the data already held cannot
    // delete it.
    if (data != nullptr) {
        ++data->reference_count;
    }
    // Deleted inside the lock, or note_destroyed would count it as destroyed outside.
    if (camera.data != nullptr && --camera.data->reference_count == 0) {
        delete camera.data;
    }
    camera.data = data;
    leave_global_lock();
}

}  // namespace

void set_pending_vectors(OL_Camera const& camera, OL_Vector v, OL_Point_D v_d) {
    Pending* p = pending_for(&camera);
    if (p == nullptr) {
        // Searching for null finds a free slot. With none left the vectors are dropped, and the
        // camera's data starts from zero.
        p = pending_for(nullptr);
    }
    if (p != nullptr) {
        *p = Pending{&camera, v, v_d};
    }
}

// Needed when a camera goes, as a later one at the same address would otherwise inherit its
// vectors.
void forget_pending_vectors(OL_Camera const& camera) {
    if (Pending* p = pending_for(&camera)) {
        p->camera = nullptr;
    }
}

void give_camera_data(OL_Camera& camera, OL_Precision precision) {
    // The host's own memory: injected allocation faults are for materials.
    void* memory = malloc(sizeof(OL_Camera_Data));
    if (memory == nullptr) {
        abort();
    }
    // Counted by hand, as malloc bypasses OL_Object::operator new.
    bump(allocations);
    auto* data = ::new (memory) OL_Camera_Data(precision);
    if (Pending const* p = pending_for(&camera)) {
        data->camera_vector = p->v;
        data->camera_vector_d = p->v_d;
    }
    hold_camera_data(camera, data);
}

}  // namespace stand_in

OL_Camera_Data::OL_Camera_Data(OL_Precision p)
    : precision(p), camera_vector{0.0f, 0.0f, 0.0f}, camera_vector_d{0.0, 0.0, 0.0} {}

OL_Camera::OL_Camera() : data(nullptr) {}

OL_Camera::~OL_Camera() {
    stand_in::forget_pending_vectors(*this);
    if (data != nullptr) {
        stand_in::hold_camera_data(*this, nullptr);
    }
}

// Data already held is replaced, and the pending vectors are copied into the new data; they stay
// pending for a further call.
void OL_Camera::allocate(OL_Precision const& precision) {
    stand_in::give_camera_data(*this, precision);
}
