// The Microsoft ABI build under test, from the host's side:
//
//   msvc_test slots        the virtual slots in their order, called by index
//   msvc_test exception    the host's exception through the library's cleanups
//   msvc_test audit        every count change inside the global lock
//   msvc_test threads      no thread notifications for the library after load
//   msvc_test sweep        every allocation failed, every OL_Texture() thrown from, in turn
//   msvc_test cookie       each module's /GS cookie made at load
//   msvc_test cookie_failure   a wrong cookie ends the process (tests/msvc/cookie_failure.cmake)
//   msvc_test shading   SAMPLES EXPECTED   the samples bit for bit against the native build
//   msvc_test precision SAMPLES EXPECTED   the same with the host's x87 at 24, 53 and 64 bits
//   msvc_test environment SAMPLES EXPECTED the same bits under every floating-point state a
//                                          host may run with, its state kept, its calls in it
//
// It prints one line for each failed check and closes with "N passed, M
// failed"; the exit status is 1 when anything failed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "core/counted.h"
#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"
#include "platform/windows/msvc/host/stand_in.h"
#include "tests/msvc/checks.h"
#include "tests/msvc/samples.h"
#include "tests/msvc/security_test.h"
#include "tests/platform/loader_entry.h"

namespace zoz7::msvc_test {
namespace {

char const* const material_names[3] = {"basic_textured", "complex", "complex_textured"};
OL_Shader_Type const material_types[3] = {OL_Shader_Type::basic_textured, OL_Shader_Type::complex,
                                          OL_Shader_Type::complex_textured};

// ---- Calling a record as a separately built host does --------------------------

// Neither bases nor virtual functions: a member function pointer of this
// class is the plain code address that a vtable slot holds, and a call
// through it passes this, the hidden result pointer and the arguments as
// a host's call of that slot does.
struct Slot_Target {};

using Deleting_Slot = void* (Slot_Target::*)(unsigned flags);
using Copy_Slot = OL_Counted* (Slot_Target::*)() const;
using Type_Slot = OL_Shader_Type (Slot_Target::*)() const;
using Diffuse_Texture_Slot = OL_Texture (Slot_Target::*)() const;
using Shade_Slot = OL_RGBA (Slot_Target::*)(OL_Rendition const*, OL_Vector const*, OL_Point const*,
                                            OL_RGBA const*, OL_Parameter const*, int,
                                            OL_Vector const*) const;
using Shade_D_Slot = OL_RGBA (Slot_Target::*)(OL_Rendition const*, OL_Vector const*,
                                              OL_Point_D const*, OL_RGBA const*,
                                              OL_Parameter const*, int, OL_Vector const*) const;
static_assert(sizeof(Shade_Slot) == sizeof(void*), "a member function pointer is an address");

void* const* vtable_of(void const* object) { return *static_cast<void* const* const*>(object); }

template <class Function>
Function slot(void const* object, int index) {
    Function f;
    memcpy(&f, &vtable_of(object)[index], sizeof f);
    return f;
}

Slot_Target const* target(void const* object) { return static_cast<Slot_Target const*>(object); }
Slot_Target* target(void* object) { return static_cast<Slot_Target*>(object); }

// The slots, in the order every material provides them.
enum Slot_Index {
    destructor_slot,
    copy_slot,
    type_slot,
    diffuse_texture_slot,
    shade_slot,
    shade_d_slot
};

OL_Counted* call_copy(OL_Material_Data const* data) {
    return (target(data)->*slot<Copy_Slot>(data, copy_slot))();
}
OL_Texture call_diffuse_texture(OL_Material_Data const* data) {
    return (target(data)->*slot<Diffuse_Texture_Slot>(data, diffuse_texture_slot))();
}
// The deleting destructor, inside the lock as a release runs it.
void call_delete(OL_Counted* object) {
    EnterCriticalSection(&VARUV.lock);
    (target(static_cast<void*>(object))->*slot<Deleting_Slot>(object, destructor_slot))(1);
    LeaveCriticalSection(&VARUV.lock);
}

// ---- Host state ------------------------------------------------------------------

// What must be the same before and after an operation that left nothing
// behind.
struct Balance {
    long live_objects;
    long held_memory;  // allocations not yet freed
    int lock_depth;
};

Balance balance() {
    stand_in::Counters const c = stand_in::counters();
    return {c.live_objects, c.allocations - c.frees, stand_in::lock_depth()};
}

bool check_balance(Balance const& before, char const* where, char const* operation, long step) {
    Balance const after = balance();
    bool ok = check(after.live_objects == before.live_objects, where,
                    "%s (step %ld): %ld live objects, %ld before", operation, step,
                    after.live_objects, before.live_objects);
    ok &= check(after.held_memory == before.held_memory, where,
                "%s (step %ld): %ld blocks held, %ld before", operation, step, after.held_memory,
                before.held_memory);
    ok &= check(after.lock_depth == 0, where, "%s (step %ld): the lock is still held (%d)",
                operation, step, after.lock_depth);
    return ok;
}

// The lock audit sees every entry: the library's, this program's (the
// counting inlined from core/counted.h) and the host's own.
bool watch_the_lock() {
    HMODULE const library = GetModuleHandleA("zoz7.dll");
    HMODULE const program = GetModuleHandleA(nullptr);
    bool ok = check(stand_in::watch_lock_calls(library) == 2, "setup",
                    "zoz7.dll's two critical-section imports are not watched");
    ok &= check(stand_in::watch_lock_calls(program) == 2, "setup",
                "the test program's two critical-section imports are not watched");
    stand_in::audit_counts(true);
    return ok;
}

// No count changed outside the lock since the audit started (less what a
// check did on purpose), and nothing was destroyed outside it but the
// records whose construction a host exception unwound.
void check_audit(char const* where, long expected_changes = 0, long unwound = 0) {
    stand_in::check_counts();
    stand_in::Counters const c = stand_in::counters();
    check(c.count_changes_outside_lock == expected_changes, where,
          "%ld count changes outside the global lock (%ld made on purpose)",
          c.count_changes_outside_lock, expected_changes);
    check(c.destroyed_outside_lock == unwound, where,
          "%ld counted objects destroyed outside the lock, %ld unwound by an exception",
          c.destroyed_outside_lock, unwound);
}

OL_Texture texture_with(float value) {
    return stand_in::fixed_texture(OL_RGBA{value, value, value, 1.0f});
}

// Every texture slot of a record filled, each with a texture of its own.
void fill_textures(OL_Material_Data* data, int material, OL_Texture* textures, int& count) {
    count = 0;
    if (material == 0) {
        textures[count++] = texture_with(0.25f);
        static_cast<OL_Basic_Textured_Material_Data*>(data)->texture = textures[0];
    } else if (material == 2) {
        auto* d = static_cast<OL_Complex_Textured_Material_Data*>(data);
        OL_Texture* const slots[] = {&d->texture,   &d->specular_texture, &d->texture_3,
                                     &d->texture_4, &d->emission_texture, &d->texture_6,
                                     &d->texture_7};
        for (OL_Texture* s : slots) {
            textures[count] = texture_with(0.25f);
            *s = textures[count++];
        }
    }
}

// A lit scene whose result the rules give: a light of colour 1 along the
// normal and the camera vector, so N·L = R·V = 1 and every power is 1.
struct Simple_Scene {
    stand_in::Light_List lights;
    stand_in::Scene scene;
    OL_Vector normal{0.0f, 0.0f, 1.0f};
    OL_Point point{0.0f, 0.0f, 0.0f};

    Simple_Scene() {
        lights.add(new stand_in::Fixed_Light(
            OL_Light_Sample{{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 0.0f}));
        scene.set_lights(&lights);
        scene.set_camera(OL_Precision::single_precision, OL_Vector{0.0f, 0.0f, 1.0f},
                         OL_Point_D{0.0, 0.0, 1.0});
    }
};

// Diffuse 0.25 (the colour or the texture's texel) and specular 0.25 under
// that light: 0.25 + 0.25 × 1 in each channel, alpha 1.
void set_quarter_colours(OL_Material_Data* data, int material) {
    OL_Color const quarter{0.25f, 0.25f, 0.25f};
    if (material == 0) {
        auto* d = static_cast<OL_Basic_Textured_Material_Data*>(data);
        d->diffuse_color = quarter;
        d->specular_color = quarter;
    } else if (material == 1) {
        auto* d = static_cast<OL_Complex_Material_Data*>(data);
        d->diffuse_color = quarter;
        d->ambient_color = quarter;
        d->specular_color = quarter;
    } else {
        auto* d = static_cast<OL_Complex_Textured_Material_Data*>(data);
        d->diffuse_color = quarter;
        d->specular_color = quarter;
    }
}

bool same_bits(OL_RGBA const& a, OL_RGBA const& b) {
    return bits(a.r) == bits(b.r) && bits(a.g) == bits(b.g) && bits(a.b) == bits(b.b) &&
           bits(a.a) == bits(b.a);
}

// The host's own function behind an address in the library: a vtable slot
// of the library holds its import thunk, jmp [import address table slot].
void const* through_import_thunk(void const* code) {
    auto const* bytes = static_cast<unsigned char const*>(code);
    if (bytes[0] == 0xff && bytes[1] == 0x25) {
        void* const* slot_address;
        memcpy(&slot_address, bytes + 2, sizeof slot_address);
        return *slot_address;
    }
    return code;
}

// ---- Sections ------------------------------------------------------------------

void test_slots() {
    HMODULE const host = GetModuleHandleA("ruvoz7.dll");
    void const* const host_shade_d = reinterpret_cast<void const*>(
        GetProcAddress(host,
                       "?shade_d@OL_Shader_Data@@UBE?AUOL_RGBA@@PBUOL_Rendition@@PBUOL_Vector@@"
                       "PBUOL_Point_D@@PBU2@PBUOL_Parameter@@H1@Z"));
    check(host_shade_d != nullptr, "slots", "ruvoz7.dll exports no OL_Shader_Data::shade_d");

    for (int m = 0; m < 3; ++m) {
        char const* const name = material_names[m];
        Balance const before = balance();
        {
            OL_Material material = make_material(m);
            OL_Material_Data* const data = material.data;
            if (!check(data != nullptr, "slots", "%s: the handle has no data", name)) {
                continue;
            }
            OL_Texture textures[7];
            int texture_count = 0;
            fill_textures(data, m, textures, texture_count);

            // type
            OL_Shader_Type const type = (target(data)->*slot<Type_Slot>(data, type_slot))();
            check(type == material_types[m], "slots", "%s: slot %d gave type %d, not %d", name,
                  type_slot, static_cast<int>(type), static_cast<int>(material_types[m]));

            // copy: a new record of the same class, count 0, sharing every texture
            OL_Counted* const copy = call_copy(data);
            if (check(copy != nullptr, "slots", "%s: slot %d (copy) gave null", name, copy_slot)) {
                check(vtable_of(copy) == vtable_of(data), "slots",
                      "%s: the copy is not of the record's class", name);
                check(copy->reference_count == 0, "slots", "%s: the copy's count is %d", name,
                      static_cast<int>(copy->reference_count));
                for (int t = 0; t < texture_count; ++t) {
                    check(textures[t].data->reference_count == 3, "slots",
                          "%s: texture %d has count %d with the copy, not 3", name, t,
                          static_cast<int>(textures[t].data->reference_count));
                }
                // destructor: the deleting destructor gives it all back
                long const live = stand_in::counters().live_objects;
                long const frees = stand_in::counters().frees;
                call_delete(copy);
                check(stand_in::counters().live_objects == live - 1 &&
                          stand_in::counters().frees == frees + 1,
                      "slots", "%s: slot %d did not destroy and free the copy", name,
                      destructor_slot);
                for (int t = 0; t < texture_count; ++t) {
                    check(textures[t].data->reference_count == 2, "slots",
                          "%s: texture %d has count %d after the copy went, not 2", name, t,
                          static_cast<int>(textures[t].data->reference_count));
                }
            }

            // diffuse_texture: a new handle to the diffuse texture, or none
            {
                OL_Texture const diffuse = call_diffuse_texture(data);
                OL_Texture_Data const* const wanted =
                    texture_count > 0 ? textures[0].data : nullptr;
                check(diffuse.data == wanted, "slots", "%s: slot %d gave texture %p, not %p", name,
                      diffuse_texture_slot, static_cast<void const*>(diffuse.data),
                      static_cast<void const*>(wanted));
                if (wanted != nullptr) {
                    check(wanted->reference_count == 3, "slots",
                          "%s: the diffuse texture's count is %d with its new handle, not 3", name,
                          static_cast<int>(wanted->reference_count));
                }
            }

            // shade: the rules' result, and the same bits as a call by name
            set_quarter_colours(data, m);
            Simple_Scene s;
            OL_RGBA const by_slot = (target(data)->*slot<Shade_Slot>(data, shade_slot))(
                s.scene.rendition(), &s.normal, &s.point, nullptr, nullptr, 0, nullptr);
            OL_RGBA const by_name =
                data->shade(s.scene.rendition(), &s.normal, &s.point, nullptr, nullptr, 0, nullptr);
            OL_RGBA const wanted{0.5f, 0.5f, 0.5f, 1.0f};
            check(same_bits(by_slot, wanted), "slots",
                  "%s: slot %d gave %08x %08x %08x %08x, not 0.5 0.5 0.5 1", name, shade_slot,
                  bits(by_slot.r), bits(by_slot.g), bits(by_slot.b), bits(by_slot.a));
            check(same_bits(by_slot, by_name), "slots", "%s: shade by slot and by name differ",
                  name);

            // shade_d: the host's, inherited; it rounds the point and calls
            // shade, which a point light shows
            void const* const shade_d = vtable_of(data)[shade_d_slot];
            check(through_import_thunk(shade_d) == host_shade_d, "slots",
                  "%s: slot %d is not the host's OL_Shader_Data::shade_d", name, shade_d_slot);
            stand_in::Light_List point_lights;
            point_lights.add(
                new stand_in::Point_Light({1.0f, 1.0f, 1.0f}, {0.3f, 0.2f, 3.0f}, 1.0, 0.25, 0.0));
            s.scene.set_lights(&point_lights);
            OL_Point_D const point_d{0.1, 0.2, 0.3};
            OL_Point const rounded{0.1f, 0.2f, 0.3f};
            OL_RGBA const d_result = (target(data)->*slot<Shade_D_Slot>(data, shade_d_slot))(
                s.scene.rendition(), &s.normal, &point_d, nullptr, nullptr, 0, nullptr);
            OL_RGBA const f_result =
                data->shade(s.scene.rendition(), &s.normal, &rounded, nullptr, nullptr, 0, nullptr);
            check(same_bits(d_result, f_result), "slots",
                  "%s: shade_d at a double point is not shade at the point rounded", name);
            s.scene.set_lights(nullptr);
        }
        check_balance(before, "slots", name, 0);
    }
    check_audit("slots");
}

// One operation of the sweep, on records and textures made for it.
struct Operation {
    char const* name;
    int material;
    enum Kind { construct, copy, diffuse_texture } kind;
};

Operation const operations[] = {
    {"OL_Basic_Textured_Material()", 0, Operation::construct},
    {"OL_Complex_Material()", 1, Operation::construct},
    {"OL_Complex_Textured_Material()", 2, Operation::construct},
    {"OL_Basic_Textured_Material_Data::copy", 0, Operation::copy},
    {"OL_Complex_Material_Data::copy", 1, Operation::copy},
    {"OL_Complex_Textured_Material_Data::copy", 2, Operation::copy},
    {"OL_Basic_Textured_Material_Data::diffuse_texture", 0, Operation::diffuse_texture},
    {"OL_Complex_Material_Data::diffuse_texture", 1, Operation::diffuse_texture},
    {"OL_Complex_Textured_Material_Data::diffuse_texture", 2, Operation::diffuse_texture},
};

enum class Fault { none, allocation, texture };

struct Outcome {
    bool threw;            // a Host_Fault reached this caller
    long construction;     // ... from this OL_Texture() construction
    bool other_exception;  // anything else did
    bool result;           // the handle has data, copy gave an object
};

// Runs op once on source (a record with every texture slot filled), with
// whatever fault is armed, and lets go of what it gave.
Outcome run(Operation const& op, OL_Material_Data const* source) {
    Outcome outcome{false, 0, false, false};
    try {
        switch (op.kind) {
            case Operation::construct: {
                OL_Material const material = make_material(op.material);
                outcome.result = material.data != nullptr;
                break;
            }
            case Operation::copy: {
                OL_Counted* const copy = call_copy(source);
                outcome.result = copy != nullptr;
                if (copy != nullptr) {
                    call_delete(copy);
                }
                break;
            }
            case Operation::diffuse_texture: {
                OL_Texture const texture = call_diffuse_texture(source);
                outcome.result = true;
                break;
            }
        }
    } catch (stand_in::Host_Fault const& fault) {
        outcome.threw = true;
        outcome.construction = fault.construction;
    } catch (...) {
        outcome.other_exception = true;
    }
    return outcome;
}

void test_sweep() {
    long unwound = 0;
    for (Operation const& op : operations) {
        OL_Material source_handle = make_material(op.material);
        OL_Texture textures[7];
        int texture_count = 0;
        fill_textures(source_handle.data, op.material, textures, texture_count);
        int32_t counts[7];
        for (int t = 0; t < texture_count; ++t) {
            counts[t] = textures[t].data->reference_count;
        }
        long faults[3] = {0, 0, 0};
        Fault const kinds[] = {Fault::allocation, Fault::texture};
        for (Fault fault : kinds) {
            for (long n = 1;; ++n) {
                Balance const before = balance();
                stand_in::Counters const c0 = stand_in::counters();
                if (fault == Fault::allocation) {
                    stand_in::fail_allocation(n);
                } else {
                    stand_in::throw_at_texture_construction(n);
                }
                Outcome const outcome = run(op, source_handle.data);
                stand_in::clear_faults();
                stand_in::Counters const c1 = stand_in::counters();
                bool const fired = fault == Fault::allocation
                                       ? c1.failed_allocations > c0.failed_allocations
                                       : c1.texture_faults > c0.texture_faults;
                char const* const kind = fault == Fault::allocation ? "allocation" : "OL_Texture()";
                check(!outcome.other_exception, "sweep", "%s, %s %ld: an exception not the host's",
                      op.name, kind, n);
                if (fired) {
                    ++faults[static_cast<int>(fault)];
                    if (fault == Fault::allocation) {
                        check(!outcome.threw && !outcome.result, "sweep",
                              "%s, allocation %ld failed: %s", op.name, n,
                              outcome.threw ? "it threw" : "it still gave a result");
                    } else {
                        check(outcome.threw && !outcome.result, "sweep",
                              "%s, OL_Texture() %ld threw: the exception did not reach the caller",
                              op.name, n);
                    }
                } else {
                    check(!outcome.threw && outcome.result, "sweep",
                          "%s without a fault: no result", op.name);
                }
                check_balance(before, "sweep", op.name, n);
                // A record whose construction threw is destroyed as it
                // unwinds, never having been counted: the one destruction
                // outside the lock.
                long const unwinds = outcome.threw && op.kind != Operation::diffuse_texture;
                unwound += unwinds;
                check(c1.destroyed_outside_lock - c0.destroyed_outside_lock == unwinds, "sweep",
                      "%s, %s %ld: %ld objects destroyed outside the lock, %ld unwound", op.name,
                      kind, n, c1.destroyed_outside_lock - c0.destroyed_outside_lock, unwinds);
                for (int t = 0; t < texture_count; ++t) {
                    check(textures[t].data->reference_count == counts[t], "sweep",
                          "%s, %s %ld: texture %d has count %d, not %d", op.name, kind, n, t,
                          static_cast<int>(textures[t].data->reference_count),
                          static_cast<int>(counts[t]));
                }
                if (!fired) {
                    break;  // the operation has no nth step of this kind
                }
            }
        }
        printf("sweep %s: %ld allocations failed, %ld OL_Texture() threw, each in turn\n", op.name,
               faults[1], faults[2]);
        // Each operation that allocates or builds a texture handle was swept
        // through at least one fault.
        bool const allocates = op.kind != Operation::diffuse_texture;
        bool const builds_textures = op.material != 1 || op.kind == Operation::diffuse_texture;
        check(!allocates || faults[1] > 0, "sweep", "%s: no allocation to fail", op.name);
        check(!builds_textures || faults[2] > 0, "sweep", "%s: no OL_Texture() to throw from",
              op.name);
        if (op.material == 2 && op.kind != Operation::diffuse_texture) {
            check(faults[2] == 7, "sweep", "%s: %ld texture handles built, not 7", op.name,
                  faults[2]);
        }
    }
    check_audit("sweep", 0, unwound);
}

void test_exception() {
    // The fourth of the seven shares of a complex textured copy throws:
    // three slots hold references, the fourth handle was never built.
    OL_Material source = make_material(2);
    OL_Texture textures[7];
    int texture_count = 0;
    fill_textures(source.data, 2, textures, texture_count);
    Balance const before = balance();
    long const handles = stand_in::counters().texture_handles;
    stand_in::throw_at_texture_construction(4);
    bool caught = false;
    long construction = 0;
    try {
        OL_Counted* const copy = call_copy(source.data);
        check(false, "exception", "copy returned %p instead of letting the exception through",
              static_cast<void*>(copy));
    } catch (stand_in::Host_Fault const& fault) {
        caught = true;
        construction = fault.construction;
    }
    stand_in::clear_faults();
    check(caught, "exception", "the host's exception did not reach the caller");
    check(stand_in::counters().texture_handles == handles + 3, "exception",
          "%ld texture handles built before the throw, not 3",
          stand_in::counters().texture_handles - handles);
    check(construction > 0, "exception", "the exception does not name its construction");
    check_balance(before, "exception", "copy", 4);
    for (int t = 0; t < texture_count; ++t) {
        check(textures[t].data->reference_count == 2, "exception",
              "texture %d has count %d after the failed copy, not 2", t,
              static_cast<int>(textures[t].data->reference_count));
    }

    // A handle constructor whose record's second texture handle throws.
    Balance const before_handle = balance();
    stand_in::throw_at_texture_construction(2);
    caught = false;
    try {
        OL_Complex_Textured_Material const material;
        check(false, "exception", "the handle was built despite the exception");
    } catch (stand_in::Host_Fault const&) {
        caught = true;
    }
    stand_in::clear_faults();
    check(caught, "exception", "the handle constructor's exception did not reach the caller");
    check_balance(before_handle, "exception", "OL_Complex_Textured_Material()", 2);
    // The two records under construction, unwound.
    check_audit("exception", 0, 2);
}

void test_audit() {
    // Stores, copies and releases that delete inside the lock, which
    // re-enters it for the textures.
    stand_in::Counters const c0 = stand_in::counters();
    {
        OL_Material a = make_material(0);
        OL_Material b = make_material(2);
        OL_Texture textures[7];
        int texture_count = 0;
        fill_textures(b.data, 2, textures, texture_count);
        OL_Material c = b;
        a = b;
        OL_Counted* copy = call_copy(b.data);
        OL_Material d;
        zoz7::store(d, static_cast<OL_Material_Data*>(copy));
        b = a;
    }
    stand_in::Counters const c1 = stand_in::counters();
    check(c1.lock_entries > c0.lock_entries, "audit", "the audit saw no entry into the lock");
    check(c1.reentries > c0.reentries && c1.deepest >= 2, "audit",
          "no release re-entered the lock (deepest %d)", c1.deepest);
    check_audit("audit");

    // The audit has teeth: a count changed without the lock is seen at the
    // next entry.
    OL_Material probe = make_material(1);
    ++probe.data->reference_count;
    OL_Material const other = probe;  // an entry into the lock
    stand_in::Counters const c2 = stand_in::counters();
    check(c2.count_changes_outside_lock == c1.count_changes_outside_lock + 1, "audit",
          "a count changed outside the lock went unseen (%ld seen)",
          c2.count_changes_outside_lock - c1.count_changes_outside_lock);
    EnterCriticalSection(&VARUV.lock);
    --probe.data->reference_count;
    LeaveCriticalSection(&VARUV.lock);
    check_audit("audit", c2.count_changes_outside_lock);
}

// ---- Threads -----------------------------------------------------------------

using zoz7::test::Entry_Point;
using zoz7::test::Loader_Entry;
using zoz7::test::loader_entry;
using zoz7::test::no_thread_calls;

struct Watch {
    Loader_Entry* entry;
    Entry_Point original;
    long attached;
    long detached;
};
Watch watches[2];

template <int n>
BOOL WINAPI watching_entry(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_THREAD_ATTACH) {
        __atomic_add_fetch(&watches[n].attached, 1, __ATOMIC_RELAXED);
    } else if (reason == DLL_THREAD_DETACH) {
        __atomic_add_fetch(&watches[n].detached, 1, __ATOMIC_RELAXED);
    }
    return watches[n].original(module, reason, reserved);
}

DWORD WINAPI do_nothing(LPVOID) { return 0; }

// For one thread's life the loader calls, for the library and for the host
// (which asks for notifications), entry points that count what it tells
// them.
void test_threads() {
    Loader_Entry* const library = loader_entry(GetModuleHandleA("zoz7.dll"));
    Loader_Entry* const host = loader_entry(GetModuleHandleA("ruvoz7.dll"));
    if (!check(library != nullptr && host != nullptr && library != host, "threads",
               "the loader has no records of zoz7.dll and ruvoz7.dll")) {
        return;
    }
    check(library->entry_point != nullptr, "threads", "zoz7.dll has no entry point");
    check((library->flags & no_thread_calls) != 0, "threads",
          "zoz7.dll's loader record does not say no thread calls (flags %08lx)", library->flags);
    check((host->flags & no_thread_calls) == 0, "threads",
          "ruvoz7.dll's loader record says no thread calls (flags %08lx)", host->flags);

    Entry_Point const watching[2] = {watching_entry<0>, watching_entry<1>};
    Loader_Entry* const entries[2] = {library, host};
    for (int n = 0; n < 2; ++n) {
        watches[n] =
            Watch{entries[n], reinterpret_cast<Entry_Point>(entries[n]->entry_point), 0, 0};
        entries[n]->entry_point = reinterpret_cast<void*>(watching[n]);
    }
    HANDLE const thread = CreateThread(nullptr, 0, do_nothing, nullptr, 0, nullptr);
    if (thread != nullptr) {
        // Signalled once the thread has ended, after the loader's detach calls.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    for (Watch& watch : watches) {
        watch.entry->entry_point = reinterpret_cast<void*>(watch.original);
    }
    if (!check(thread != nullptr, "threads", "no thread could be started")) {
        return;
    }
    check(watches[1].attached == 1 && watches[1].detached == 1, "threads",
          "the host heard %ld starts and %ld ends of one thread", watches[1].attached,
          watches[1].detached);
    check(watches[0].attached == 0 && watches[0].detached == 0, "threads",
          "the library heard %ld starts and %ld ends of a thread", watches[0].attached,
          watches[0].detached);
}

// ---- Shading -----------------------------------------------------------------

struct Sample_Set {
    Sample* samples = nullptr;
    int count = 0;
    uint32_t (*expected)[4] = nullptr;

    bool read(char const* samples_path, char const* expected_path) {
        samples = read_samples(samples_path, count);
        if (samples == nullptr || count == 0) {
            return false;
        }
        expected =
            static_cast<uint32_t(*)[4]>(malloc(sizeof(uint32_t[4]) * static_cast<size_t>(count)));
        return read_expected(expected_path, expected, count);
    }
};

// The C runtime's pow, as the library takes it: at 53 bits.
double runtime_pow(double x, double y, uint16_t precision = precision_53) {
    X87_Precision const scope(precision);
    double (*volatile call)(double, double) = &pow;
    return call(x, y);
}

// Some recorded power of the sample comes out otherwise here.
bool pow_differs(Sample const& s) {
    for (int k = 0; k < s.pow_count; ++k) {
        if (bits(runtime_pow(s.pows[k].x, s.pows[k].y)) != bits(s.pows[k].result)) {
            return true;
        }
    }
    return false;
}

struct Run_Result {
    long shaded = 0;
    long matched = 0;
    long explained = 0;
    long failed = 0;
};

// Shades every sample with the host's x87 at the given precision; results
// go into results (when not null).
Run_Result run_samples(Sample_Set const& set, uint16_t precision, OL_RGBA* results,
                       char const* where) {
    Run_Result r;
    uint16_t const host_word = with_precision(control_word(), precision);
    for (int i = 0; i < set.count; ++i) {
        Sample const& s = set.samples[i];
        Built_Sample const built(s);
        if (!check(built.complete(), where, "sample %d could not be built", s.index)) {
            ++r.failed;
            continue;
        }
        OL_RGBA result;
        uint16_t after;
        {
            X87_Precision const scope(precision);
            result = built.shade();
            after = control_word();
        }
        check(after == host_word, where,
              "sample %d: the x87 control word is %04x after shade, the host's %04x", s.index,
              after, host_word);
        if (results != nullptr) {
            results[i] = result;
        }
        ++r.shaded;
        uint32_t const got[4] = {bits(result.r), bits(result.g), bits(result.b), bits(result.a)};
        uint32_t const* const want = set.expected[i];
        if (got[0] == want[0] && got[1] == want[1] && got[2] == want[2] && got[3] == want[3]) {
            ++r.matched;
            ++tally().passed;
        } else if (pow_differs(s)) {
            ++r.explained;
            ++tally().passed;
        } else {
            ++r.failed;
            check(false, where,
                  "sample %d (%s): %08x %08x %08x %08x, the native build %08x %08x %08x %08x",
                  s.index, material_names[s.material], got[0], got[1], got[2], got[3], want[0],
                  want[1], want[2], want[3]);
        }
    }
    return r;
}

void test_shading(char const* samples_path, char const* expected_path) {
    Sample_Set set;
    if (!check(set.read(samples_path, expected_path), "shading", "cannot read the samples")) {
        return;
    }
    Balance const before = balance();
    Run_Result const r = run_samples(set, precision_53, nullptr, "shading");
    long pows = 0;
    for (int i = 0; i < set.count; ++i) {
        pows += set.samples[i].pow_count;
    }
    printf(
        "shading: %ld samples (%ld pow calls), %ld bit for bit, %ld mismatches explained by "
        "the runtime's pow, %ld unexplained\n",
        r.shaded, pows, r.matched, r.explained, r.failed);
    check(r.shaded == set.count, "shading", "%ld of %d samples shaded", r.shaded, set.count);
    check_balance(before, "shading", "every sample", 0);
    check_audit("shading");
}

void test_precision(char const* samples_path, char const* expected_path) {
    Sample_Set set;
    if (!check(set.read(samples_path, expected_path), "precision", "cannot read the samples")) {
        return;
    }
    auto* at_53 = static_cast<OL_RGBA*>(malloc(sizeof(OL_RGBA) * static_cast<size_t>(set.count)));
    auto* other = static_cast<OL_RGBA*>(malloc(sizeof(OL_RGBA) * static_cast<size_t>(set.count)));
    run_samples(set, precision_53, at_53, "precision 53");
    struct {
        uint16_t precision;
        char const* name;
    } const settings[] = {{precision_24, "precision 24"}, {precision_64, "precision 64"}};
    for (auto const& setting : settings) {
        run_samples(set, setting.precision, other, setting.name);
        long differ = 0;
        for (int i = 0; i < set.count; ++i) {
            if (!same_bits(other[i], at_53[i])) {
                ++differ;
                if (differ <= 10) {
                    check(false, setting.name, "sample %d differs from its result at 53 bits",
                          set.samples[i].index);
                }
            }
        }
        check(differ == 0, setting.name, "%ld samples differ from their results at 53 bits",
              differ);
    }

    // The check has teeth: called directly at 24 bits, the runtime's pow
    // gives other results for some of the very arguments the library uses.
    long arguments = 0;
    long differ_24 = 0;
    long differ_64 = 0;
    for (int i = 0; i < set.count; ++i) {
        Sample const& s = set.samples[i];
        for (int k = 0; k < s.pow_count; ++k) {
            ++arguments;
            double const at_53_bits = runtime_pow(s.pows[k].x, s.pows[k].y);
            differ_24 +=
                bits(runtime_pow(s.pows[k].x, s.pows[k].y, precision_24)) != bits(at_53_bits);
            differ_64 +=
                bits(runtime_pow(s.pows[k].x, s.pows[k].y, precision_64)) != bits(at_53_bits);
        }
    }
    printf(
        "precision: of %ld recorded pow arguments, the runtime's pow called directly differs "
        "from its 53-bit result for %ld at 24 bits and %ld at 64 bits\n",
        arguments, differ_24, differ_64);
    check(differ_24 > 0, "precision",
          "at 24 bits the runtime's pow gives the 53-bit results for all %ld arguments: the "
          "precision runs prove nothing",
          arguments);
    check_audit("precision");
}

// ---- The host's floating-point state ------------------------------------------

// MXCSR whole, the x87's control word and its exception flags.
struct Float_State {
    uint32_t mxcsr;
    uint16_t control;
    uint16_t flags;
};

constexpr uint16_t x87_flags = 0x00FF;

Float_State float_state() {
    Float_State s;
    uint16_t status;
    __asm__ volatile("stmxcsr %0" : "=m"(s.mxcsr) : : "memory");
    __asm__ volatile("fnstcw %0" : "=m"(s.control) : : "memory");
    __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
    s.flags = static_cast<uint16_t>(status & x87_flags);
    return s;
}

void set_float_state(Float_State const& s) {
    __asm__ volatile("ldmxcsr %0" : : "m"(s.mxcsr) : "memory");
    uint32_t environment[7];
    __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
    environment[0] = (environment[0] & ~0xFFFFu) | s.control;
    environment[1] = (environment[1] & ~uint32_t{x87_flags}) | s.flags;
    __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
}

bool same_state(Float_State const& a, Float_State const& b) {
    return a.mxcsr == b.mxcsr && a.control == b.control && a.flags == b.flags;
}

// The states a host may run shade in, on top of the model's: MXCSR whole,
// and the x87's precision and rounding bits, masks cleared and flags set.
struct Host_State {
    char const* name;
    uint32_t mxcsr;
    uint16_t x87_precision_rounding;
    uint16_t x87_unmasked;
    uint16_t x87_flags_set;
};

Host_State const host_states[] = {
    {"model", 0x1F80, 0x0200, 0, 0},
    {"ftz", 0x9F80, 0x0200, 0, 0},
    {"daz", 0x1FC0, 0x0200, 0, 0},
    {"ftz_daz", 0x9FC0, 0x0200, 0, 0},
    {"round_up", 0x5F80, 0x0200, 0, 0},
    {"round_down", 0x3F80, 0x0200, 0, 0},
    {"toward_zero", 0x7F80, 0x0200, 0, 0},
    {"invalid_overflow_unmasked", 0x1B00, 0x0200, 0, 0},
    {"host_flags", 0x9FBF, 0x0200, 0, 0},
    {"x87_24_bits", 0x1F80, 0x0000, 0, 0},
    {"x87_64_bits", 0x1F80, 0x0300, 0, 0},
    {"x87_round_down", 0x1F80, 0x0600, 0, 0},
    {"x87_round_up", 0x1F80, 0x0A00, 0, 0},
    {"x87_toward_zero", 0x1F80, 0x0E00, 0, 0},
    {"x87_exceptions_unmasked", 0x1F80, 0x0200, 0x003F, 0},
    {"x87_host_flags", 0x1F80, 0x0200, 0, 0x0021},
    {"everything", 0xDB01, 0x0C00, 0, 0x0010},
};

Float_State state_of(Host_State const& h, Float_State const& own) {
    Float_State s;
    s.mxcsr = h.mxcsr;
    s.control =
        static_cast<uint16_t>((own.control & ~(0x0F3F)) | 0x003F | h.x87_precision_rounding);
    s.control = static_cast<uint16_t>(s.control & ~h.x87_unmasked);
    s.flags = h.x87_flags_set;
    return s;
}

// What a host's light and texture saw of the state when the library called
// them.
struct Seen {
    Float_State states[64];
    int count = 0;
    void record() {
        if (count < 64) {
            states[count] = float_state();
        }
        ++count;
    }
};

Seen& seen() {
    static Seen s;
    return s;
}

class Watching_Light : public OL_Light_Data {
public:
    explicit Watching_Light(OL_Light_Sample s) : sample_(s) {}
    OL_Light_Sample illuminate(OL_Rendition const*, OL_Vector const*, OL_Point const*,
                               OL_Parameter const*) const override {
        seen().record();
        return sample_;
    }

private:
    OL_Light_Sample sample_;
};

class Watching_Texture : public OL_Texture_Data {
public:
    explicit Watching_Texture(OL_RGBA texel) : texel_(texel) { blend = true; }
    OL_RGBA lookup(OL_Parameter const*, int, OL_Point const*, OL_Vector const*,
                   OL_Rendition const*) const override {
        seen().record();
        return texel_;
    }

private:
    OL_RGBA texel_;
};

// A complex textured record with its three textures and twenty lights that
// watch the state, rounding and subnormals in its arithmetic.
struct Watched_Scene {
    OL_Material material = make_material(2);
    stand_in::Light_List lights;
    stand_in::Scene scene;
    OL_Vector normal{0.25f, 0.5f, 1.0f};
    OL_Point point{0.0f, 0.0f, 0.0f};
    OL_Parameter parameters[1]{{0.5f, 0.5f}};
    OL_Texture textures[3];

    Watched_Scene() {
        for (int k = 0; k < 20; ++k) {
            float const c = k % 3 == 0 ? 0x1p-140f : 0.3f + 0.01f * static_cast<float>(k);
            lights.add(new Watching_Light(OL_Light_Sample{
                {c, 0.7f, 0.1f}, {0.1f * static_cast<float>(k % 5), 0.3f, 1.0f}, 0.0f}));
        }
        scene.set_lights(&lights);
        scene.set_camera(OL_Precision::single_precision, OL_Vector{0.1f, 0.2f, 1.0f},
                         OL_Point_D{0.1, 0.2, 1.0});
        auto* d = static_cast<OL_Complex_Textured_Material_Data*>(material.data);
        OL_Texture* const slots[3] = {&d->texture, &d->specular_texture, &d->emission_texture};
        for (int t = 0; t < 3; ++t) {
            OL_Texture_Data* const texture =
                new Watching_Texture(OL_RGBA{0.3f, 0x1p-130f, 0.7f, 0.6f});
            EnterCriticalSection(&VARUV.lock);
            ++texture->reference_count;
            textures[t].data = texture;
            LeaveCriticalSection(&VARUV.lock);
            *slots[t] = textures[t];
        }
        d->diffuse_color = {0.3f, 0x1p-128f, 0.9f};
        d->specular_exponent = 7.0f;
    }

    OL_RGBA shade() const {
        return material.data->shade(scene.rendition(), &normal, &point, nullptr, parameters, 1,
                                    nullptr);
    }
};

void test_environment(char const* samples_path, char const* expected_path) {
    Sample_Set set;
    if (!check(set.read(samples_path, expected_path), "environment", "cannot read the samples")) {
        return;
    }
    Float_State const own = float_state();
    auto* at_model =
        static_cast<OL_RGBA*>(malloc(sizeof(OL_RGBA) * static_cast<size_t>(set.count)));
    Watched_Scene watched;
    OL_RGBA watched_at_model{};
    for (Host_State const& h : host_states) {
        Float_State const host = state_of(h, own);
        long differ = 0;
        long state_changed = 0;
        long shaded = 0;
        long compared = 0;
        bool const unmasked = (host.mxcsr & 0x1F80) != 0x1F80 || (host.control & 0x3F) != 0x3F;
        for (int i = 0; i < set.count; ++i) {
            Sample const& s = set.samples[i];
            // A point light is the host's code computing in the host's
            // state: its light may differ there, it raises flags of the
            // host's own, and with exceptions unmasked it may trap. Of
            // such samples only the control bits are the library's to keep.
            bool host_computes = false;
            for (int k = 0; k < s.light_count; ++k) {
                host_computes |= s.has_lights && s.lights[k].point;
            }
            Built_Sample const built(s);
            if (!built.complete() || (host_computes && unmasked)) {
                continue;
            }
            set_float_state(host);
            OL_RGBA const result = built.shade();
            Float_State after = float_state();
            set_float_state(own);
            ++shaded;
            compared += !host_computes;
            if (&h == &host_states[0]) {
                at_model[i] = result;
            } else if (!host_computes && !same_bits(result, at_model[i]) && ++differ <= 5) {
                check(false, h.name, "sample %d differs from its result in the model's state",
                      s.index);
            }
            if (host_computes) {
                after.mxcsr = (after.mxcsr & ~0x3Fu) | (host.mxcsr & 0x3F);
                after.flags = host.flags;
            }
            if (!same_state(after, host) && ++state_changed <= 5) {
                check(false, h.name,
                      "sample %d: the state after shade is %04x %04x %02x, the host's %04x %04x "
                      "%02x",
                      s.index, after.mxcsr, after.control, after.flags, host.mxcsr, host.control,
                      host.flags);
            }
        }
        printf("environment %s: %ld samples shaded, %ld of them compared bit for bit\n", h.name,
               shaded, compared);
        check(differ == 0, h.name, "%ld samples differ from their results in the model's state",
              differ);
        check(state_changed == 0, h.name, "%ld samples left the host another state", state_changed);

        // The host's own calls run in the host's state.
        seen().count = 0;
        set_float_state(host);
        OL_RGBA const result = watched.shade();
        Float_State const after = float_state();
        set_float_state(own);
        if (&h == &host_states[0]) {
            watched_at_model = result;
        }
        check(same_bits(result, watched_at_model) && same_state(after, host), h.name,
              "the watched scene gave other bits or left another state");
        check(seen().count == 23, h.name, "the watched scene made %d host calls, not 23",
              seen().count);
        for (int k = 0; k < seen().count && k < 64; ++k) {
            Float_State const& s = seen().states[k];
            check(same_state(s, host), h.name,
                  "host call %d ran in %04x %04x %02x, not the host's %04x %04x %02x", k, s.mxcsr,
                  s.control, s.flags, host.mxcsr, host.control, host.flags);
        }
    }
    free(at_model);
    check_audit("environment");
}

}  // namespace
}  // namespace zoz7::msvc_test

int main(int argc, char** argv) {
    using namespace zoz7::msvc_test;
    char const* const section = argc > 1 ? argv[1] : "";
    enforce_control_flow_guard();
    enforce_safe_seh();
    if (watch_the_lock()) {
        if (strcmp(section, "slots") == 0) {
            test_slots();
        } else if (strcmp(section, "exception") == 0) {
            test_exception();
        } else if (strcmp(section, "audit") == 0) {
            test_audit();
        } else if (strcmp(section, "threads") == 0) {
            test_threads();
        } else if (strcmp(section, "sweep") == 0) {
            test_sweep();
        } else if (strcmp(section, "cookie") == 0) {
            test_cookie();
        } else if (strcmp(section, "cookie_failure") == 0) {
            test_cookie_failure();
        } else if (strcmp(section, "shading") == 0 && argc == 4) {
            test_shading(argv[2], argv[3]);
        } else if (strcmp(section, "precision") == 0 && argc == 4) {
            test_precision(argv[2], argv[3]);
        } else if (strcmp(section, "environment") == 0 && argc == 4) {
            test_environment(argv[2], argv[3]);
        } else {
            printf(
                "usage: msvc_test slots|exception|audit|threads|sweep|cookie|cookie_failure\n"
                "       msvc_test shading|precision|environment SAMPLES EXPECTED\n");
            return 2;
        }
        check_control_flow_guard();
        check_safe_seh();
    }
    printf("%ld passed, %ld failed\n", tally().passed, tally().failed);
    return tally().failed == 0 && tally().passed > 0 ? 0 : 1;
}
