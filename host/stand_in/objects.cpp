// The host classes as the stand-in defines them, with the fault injection
// and bookkeeping that tests read through stand_in.h.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include "host/stand_in/registry.h"
#include "host/stand_in/stand_in.h"

namespace stand_in {
namespace {

// Countdowns to an injected fault: 0 is disarmed, 1 makes the next event fail, n the nth from now.
std::atomic<long> allocation_countdown{0};
std::atomic<long> texture_countdown{0};
std::atomic<OL_Material_Data*> left_in_material{nullptr};
// Kept apart from the pointer so that one atomic exchange decides which material handle takes the
// leftover data.
std::atomic<bool> leave_pending{false};

std::atomic<long> allocations{0};
std::atomic<long> failed_allocations{0};
std::atomic<long> frees{0};
std::atomic<long> live_objects{0};
std::atomic<long> texture_handles{0};
std::atomic<long> lock_entries{0};
std::atomic<long> reentries{0};
std::atomic<int> deepest{0};
std::atomic<long> destroyed_outside_lock{0};
std::atomic<long> count_changes_outside_lock{0};
std::atomic<bool> auditing{false};
std::atomic<long> thread_calls_disabled{0};
std::atomic<HMODULE> thread_calls_disabled_module{nullptr};

// Counts as seen at the last outermost exit from the global lock. Only
// touched while auditing, and then inside the global lock or by the thread
// constructing or destroying an object.
std::mutex registry_mutex;
std::unordered_map<OL_Counted*, std::int32_t>& seen_counts() {
    // Never freed, so an object destroyed late in program exit can still be erased from the map.
    static auto* counts = new std::unordered_map<OL_Counted*, std::int32_t>;
    return *counts;
}

// Counts down to the nth event; true exactly when it reaches it.
bool reaches_zero(std::atomic<long>& countdown) {
    long n = countdown.load();
    while (n > 0) {
        // A failed exchange reloads n and the loop tests it again, so the count never drops below
        // 0 and just one thread sees the step from 1 to 0. Armed with 2, the first call returns
        // false, the second true, and later ones false.
        if (countdown.compare_exchange_weak(n, n - 1)) {
            return n == 1;
        }
    }
    return false;
}

void compare_counts() {
    std::lock_guard<std::mutex> guard(registry_mutex);
    for (auto const& [object, seen] : seen_counts()) {
        // A count that differs from its snapshot moved while no thread was inside the lock, since
        // each outermost exit refreshes the snapshots.
        if (object->reference_count != seen) {
            ++count_changes_outside_lock;
        }
    }
}

void snapshot_counts() {
    std::lock_guard<std::mutex> guard(registry_mutex);
    for (auto& [object, seen] : seen_counts()) {
        seen = object->reference_count;
    }
}

}  // namespace

Host_Fault::Host_Fault() : std::runtime_error("stand-in host: injected constructor failure") {}

void fail_allocation(long n) { allocation_countdown = n; }
void throw_at_texture_construction(long n) { texture_countdown = n; }
void leave_in_next_material(OL_Material_Data* data) {
    // The pointer is stored before the flag: OL_Material's constructor tests the flag first, and
    // must find the data in place once it is set.
    left_in_material = data;
    leave_pending = true;
}
void clear_faults() {
    allocation_countdown = 0;
    texture_countdown = 0;
    // Disarmed before the pointer is cleared, the reverse of the order used for arming.
    leave_pending = false;
    left_in_material = nullptr;
}

Counters counters() {
    // Each counter is loaded on its own, so the values belong to one moment only when no other
    // thread is using the host.
    return Counters{allocations,
                    failed_allocations,
                    frees,
                    live_objects,
                    texture_handles,
                    lock_entries,
                    reentries,
                    deepest,
                    destroyed_outside_lock,
                    count_changes_outside_lock};
}

// Without an observable lock there is no exit to snapshot at, and every
// change would look like one made outside the lock.
void audit_counts(bool on) {
    on = on && lock_is_observable();
    if (on) {
        // Snapshots must be fresh before auditing starts; counts changed while it was off would
        // otherwise be reported at the next lock entry.
        snapshot_counts();
    }
    auditing = on;
}

void check_counts() {
    if (auditing) {
        // Catches changes made since the last exit without waiting for another lock entry, and
        // leaves the snapshots as they were.
        compare_counts();
    }
}

void note_lock_entry(int depth) {
    ++lock_entries;
    // Only the outermost entry compares. At depth 2 or more the thread may already have changed
    // counts properly inside the lock, and these would look like violations.
    if (depth > 1) {
        ++reentries;
    } else if (auditing) {
        compare_counts();
    }
    int d = deepest.load();
    // Raises the maximum without a lock: a failed exchange reloads d, and the loop ends once d is
    // at least depth.
    while (depth > d && !deepest.compare_exchange_weak(d, depth)) {
    }
}

void note_lock_exit() {
    // The caller still holds the lock here, so no other thread that respects it can change a count
    // before the snapshot is taken.
    if (auditing) {
        snapshot_counts();
    }
}

void note_thread_calls_disabled(HMODULE module) {
    ++thread_calls_disabled;
    thread_calls_disabled_module = module;
}

long thread_calls_disabled_count() { return thread_calls_disabled; }
HMODULE thread_calls_disabled_for() { return thread_calls_disabled_module; }

void note_constructed(OL_Counted* object) {
    ++live_objects;
    std::lock_guard<std::mutex> guard(registry_mutex);
    // Matches the count of 0 the base constructor has just set, so the first reference, taken
    // inside the lock, passes the audit.
    seen_counts().emplace(object, 0);
}

void note_destroyed(OL_Counted* object) {
    --live_objects;
    if (lock_depth() == 0) {
        ++destroyed_outside_lock;
    }
    std::lock_guard<std::mutex> guard(registry_mutex);
    // Erased while the object's memory still exists, because the compare and snapshot loops read
    // the count through this key.
    seen_counts().erase(object);
}

}  // namespace stand_in

// ---- Allocator and counted base ---------------------------------------------

void* OL_Object::operator new(std::size_t size) noexcept {
    // An injected failure is decided before malloc, so it looks to the caller just like memory
    // running out.
    if (stand_in::reaches_zero(stand_in::allocation_countdown)) {
        ++stand_in::failed_allocations;
        return nullptr;
    }
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        ++stand_in::failed_allocations;
        return nullptr;
    }
    ++stand_in::allocations;
    return memory;
}

void OL_Object::operator delete(void* memory) noexcept {
    if (memory != nullptr) {
        ++stand_in::frees;
        std::free(memory);
    }
}

OL_Counted::OL_Counted() : reference_count(0) { stand_in::note_constructed(this); }

OL_Counted::~OL_Counted() { stand_in::note_destroyed(this); }

// Shader and material data: host/stand_in/shader_data.cpp.

// ---- Handles ----------------------------------------------------------------

namespace {

template <class Handle, class Data>
void hold_in(Handle& handle, Data* data) {
    EnterCriticalSection(&VARUV.lock);
    if (data != nullptr) {
        // The new reference is taken before the old one is dropped. Storing the data a handle
        // already holds alone takes its count from 1 to 2 and back to 1; the other order would
        // reach 0 and delete it.
        ++data->reference_count;
    }
    if (handle.data != nullptr && --handle.data->reference_count == 0) {
        delete handle.data;
    }
    handle.data = data;
    LeaveCriticalSection(&VARUV.lock);
}

}  // namespace

OL_Material::OL_Material() : data(nullptr) {
    // The exchange uses up the request, so a single handle receives the data, with a counted
    // reference of its own.
    if (stand_in::leave_pending.exchange(false)) {
        hold_in(*this, stand_in::left_in_material.exchange(nullptr));
    }
}

OL_Texture::OL_Texture() : data(nullptr) {
    if (stand_in::reaches_zero(stand_in::texture_countdown)) {
        throw stand_in::Host_Fault();
    }
    // Reached only when no fault was injected, so the counter holds completed constructions.
    ++stand_in::texture_handles;
}
namespace stand_in {
void hold(OL_Texture& handle, OL_Texture_Data* data) { hold_in(handle, data); }
}  // namespace stand_in

// ---- Camera -------------------------------------------------------------------

namespace stand_in {
namespace {

struct Camera_Vectors {
    OL_Vector v;
    OL_Point_D v_d;
};

std::mutex pending_mutex;
std::unordered_map<OL_Camera const*, Camera_Vectors>& pending_vectors() {
    static auto* pending = new std::unordered_map<OL_Camera const*, Camera_Vectors>;
    return *pending;
}

}  // namespace

void set_pending_vectors(OL_Camera const& camera, OL_Vector v, OL_Point_D v_d) {
    std::lock_guard<std::mutex> guard(pending_mutex);
    pending_vectors()[&camera] = Camera_Vectors{v, v_d};
}

void forget_pending_vectors(OL_Camera const& camera) {
    std::lock_guard<std::mutex> guard(pending_mutex);
    pending_vectors().erase(&camera);
}

}  // namespace stand_in

OL_Camera_Data::OL_Camera_Data(OL_Precision p)
    : precision(p), camera_vector{0.0f, 0.0f, 0.0f}, camera_vector_d{0.0, 0.0, 0.0} {}

OL_Camera::OL_Camera() : data(nullptr) {}

OL_Camera::~OL_Camera() {
    // Entries are keyed by address, so a stale one would pass its vectors to a later camera built
    // at the same place.
    stand_in::forget_pending_vectors(*this);
    if (data != nullptr) {
        // The cast gives the template a data type to deduce, which a bare nullptr would not.
        hold_in(*this, static_cast<OL_Camera_Data*>(nullptr));
    }
}

namespace stand_in {

void give_camera_data(OL_Camera& camera, OL_Precision precision) {
    // The host's own memory: injected allocation faults are for materials.
    void* memory = std::malloc(sizeof(OL_Camera_Data));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    // Counted by hand because operator new is bypassed; the release of this data goes through
    // OL_Object::operator delete, which counts a free.
    ++allocations;
    // The global placement form is named because OL_Object's own operator new, which takes only a
    // size, hides it.
    auto* data = ::new (memory) OL_Camera_Data(precision);
    {
        // The inner scope releases pending_mutex before hold_in enters the global lock, so the two
        // are not held together here.
        std::lock_guard<std::mutex> guard(pending_mutex);
        auto const found = pending_vectors().find(&camera);
        if (found != pending_vectors().end()) {
            data->camera_vector = found->second.v;
            data->camera_vector_d = found->second.v_d;
        }
    }
    hold_in(camera, data);
}

}  // namespace stand_in

void OL_Camera::allocate(OL_Precision const& precision) {
    // Logged before the data is made, so the call is on record even if the allocation then throws.
    stand_in::record(stand_in::Call{stand_in::Call::Kind::allocate,
                                    this,
                                    nullptr,
                                    nullptr,
                                    {0.0f, 0.0f, 0.0f},
                                    nullptr,
                                    nullptr,
                                    0,
                                    precision});
    stand_in::give_camera_data(*this, precision);
}
