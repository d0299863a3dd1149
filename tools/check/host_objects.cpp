// The host application's side of a shade: texture data, light data, light
// lists, cameras and renditions, made as the library reads them.
#include <string.h>

#include "tools/check/check.h"

namespace zoz7::check {

// The library reads the check's objects through the host's classes: the
// same vtable slots, the same members at the same places.
namespace {
// Nothing of this type is created here. It lists what the host's texture data holds, a counted
// base, one virtual function and two flags, so that its size can be compared with OL_Texture_Data.
struct Texture_Layout : Counted_Object {
    virtual OL_RGBA lookup() const = 0;
    bool blend;
    bool modulate;
};
struct Light_Layout : Counted_Object {
    virtual OL_Light_Sample illuminate() const = 0;
};
}  // namespace
// These compare sizes, so two members of equal size that traded places would still pass. The casts
// between the check's types and the host's rest on the order of members as well.
static_assert(sizeof(Texture_Layout) == sizeof(OL_Texture_Data), "texture data as the host's");
static_assert(sizeof(Light_Layout) == sizeof(OL_Light_Data), "light data as the host's");
static_assert(sizeof(Camera) == sizeof(OL_Camera) && sizeof(View) == sizeof(OL_View_State),
              "a camera and a view as the host's");

namespace {

// Calls whose rendition matched no scene. Threads may shade at once, so it is read and written
// atomically; relaxed order is enough because no other data is published through it.
long stray = 0;

void note_stray() { __atomic_add_fetch(&stray, 1, __ATOMIC_RELAXED); }

Which which(void const* received, void const* argument) {
    if (received == nullptr) {
        return Which::null;
    }
    return received == argument ? Which::argument : Which::other;
}

// The scene of owner whose rendition this is; null for any other pointer.
Scene* scene_of(Sample_Objects const* owner, OL_Rendition const* rendition) {
    if (owner == nullptr) {
        return nullptr;
    }
    for (Scene const& scene : owner->scenes) {
        if (&scene.rendition == rendition) {
            // The log is written during lookup and illuminate, which are const and reach their
            // owner through a pointer to const, so the const has to come off here.
            return const_cast<Scene*>(&scene);
        }
    }
    return nullptr;
}

// A new entry in the log of the scene whose rendition a call received, its
// callee, point and rendition filled in; null (the call counted as stray)
// for a rendition of no scene of owner's, or a full log. Either way a call
// made with the lock held is counted.
Logged_Call* log_call(Sample_Objects const* owner, OL_Rendition const* rendition,
                      Logged_Call::Kind kind, int callee, OL_Point const* point, Scene*& scene) {
    // Tested before the scene is looked up, so that stray calls and calls to a full log count too.
    if (lock_held_here()) {
        count_call_under_lock();
    }
    scene = scene_of(owner, rendition);
    if (scene == nullptr) {
        note_stray();
        return nullptr;
    }
    // A full log drops the call and marks the scene, without adding to the stray count. Entries
    // already logged stay as they were.
    if (scene->call_count == zoz7::samples::max_calls) {
        scene->overflow = true;
        return nullptr;
    }
    // The increment is not atomic, so one scene must serve one thread at a time.
    Logged_Call* call = &scene->calls[scene->call_count++];
    memset(call, 0, sizeof *call);
    call->kind = kind;
    call->callee = callee;
    call->point = which(point, scene->point);
    // scene_of matched the rendition by address, so it can be nothing but the argument.
    call->rendition = Which::argument;
    return call;
}

// OL_Camera::allocate is protected: the host means it for the camera's own
// queries, which the library's inline code is.
struct Camera_Access : OL_Camera {
    // A derived class may name the protected member through its own scope. The pointer's type is
    // still that of an OL_Camera member, so it applies to a plain camera without a cast down.
    static void give_data(OL_Camera& camera, OL_Precision precision) {
        (camera.*&Camera_Access::allocate)(precision);
    }
};

}  // namespace

Counted_Object::~Counted_Object() = default;

Texture::Texture(OL_RGBA const& texel_, bool blend_, bool modulate_)
    : blend(blend_), modulate(modulate_) {
    memcpy(&texel, &texel_, sizeof texel);  // every bit, payloads included
}

// The lock state is read once at the start and used for both the count and the report. The three
// report pointers are optional; they let a caller learn of the destruction after the texture's
// memory is gone.
Texture::~Texture() {
    bool const locked = lock_held_here();
    if (!locked) {
        count_destruction_outside_lock();
    }
    unwatch(&reference_count);
    if (destroyed != nullptr) {
        *destroyed = true;
    }
    if (count_at_destruction != nullptr) {
        *count_at_destruction = reference_count;
    }
    if (destroyed_under_lock != nullptr) {
        *destroyed_under_lock = locked;
    }
}

OL_RGBA Texture::lookup(OL_Parameter const* parameters, int parameter_count, OL_Point const* point,
                        OL_Vector const* normal, OL_Rendition const* rendition) const {
    Scene* scene = nullptr;
    if (Logged_Call* call =
            log_call(owner, rendition, Logged_Call::Kind::lookup, slot, point, scene)) {
        // The value -1 stays when the pointer is null or outside the scene's 64 elements. A
        // pointer to parameters + 3 gives 3.
        call->element = -1;
        if (parameters != nullptr && scene->parameters != nullptr &&
            parameters >= scene->parameters && parameters < scene->parameters + 64) {
            call->element = static_cast<int>(parameters - scene->parameters);
        }
        call->count = parameter_count;
        call->normal = which(normal, scene->normal);
    }
    OL_RGBA result;
    // Copied as bytes, so that a NaN's payload reaches the library unchanged.
    memcpy(&result, &texel, sizeof result);
    return result;
}

OL_Texture_Data* host_view(Texture* texture) { return reinterpret_cast<OL_Texture_Data*>(texture); }

OL_Texture hold(Texture* texture) {
    OL_Texture handle;
    zoz7::store(handle, host_view(texture));
    return handle;
}

Light::Light(OL_Light_Sample const& sample_) { memcpy(&sample, &sample_, sizeof sample); }

OL_Light_Sample Light::illuminate(OL_Rendition const* rendition, OL_Vector const* normal,
                                  OL_Point const* point, OL_Parameter const* parameters) const {
    Scene* scene = nullptr;
    if (Logged_Call* call =
            log_call(owner, rendition, Logged_Call::Kind::illuminate, position, point, scene)) {
        // The pointer is not compared here: anything but null is logged as the argument. The
        // vector itself is copied, so it can be compared after the call has ended.
        call->normal = normal == nullptr ? Which::null : Which::argument;
        if (normal != nullptr) {
            memcpy(&call->normal_value, normal, sizeof call->normal_value);
        }
        call->parameters = which(parameters, scene->parameters);
    }
    OL_Light_Sample result;
    memcpy(&result, &sample, sizeof result);
    return result;
}

long stray_calls() { return __atomic_load_n(&stray, __ATOMIC_RELAXED); }

void allocate(Camera& camera, OL_Precision precision) {
    Camera_Access::give_data(*reinterpret_cast<OL_Camera*>(&camera), precision);
}

// Clearing data makes a second release do nothing, and it suits a camera that build has zeroed.
void release(Camera& camera) {
    if (camera.data != nullptr && camera.data->reference_count > 0) {
        zoz7::release(camera);
    }
    camera.data = nullptr;
}

// Success shows in o.complete, set on the last line; the zero fill leaves it false on every early
// return, with what was made so far still in o. The fill also overwrites old pointers, so an
// earlier build must be destroyed first. Afterwards o must not move, since its scenes and nodes
// point into it, and s must outlive it.
void build(Sample_Objects& o, Sample const& s) {
    memset(static_cast<void*>(&o), 0, sizeof o);
    o.sample = &s;
    o.material = make_material(s.material);
    if (o.material.data == nullptr) {
        return;
    }
    for (int i = 0; i < s.field_count; ++i) {
        if (!zoz7::samples::write_field(*o.material.data, s.material, s.fields[i])) {
            return;
        }
    }
    for (int i = 0; i < s.texture_count; ++i) {
        zoz7::samples::Texture_Setting const& t = s.textures[i];
        int const slot = zoz7::samples::slot_index(s.material, t.slot);
        auto* texture = new Texture(t.texel, t.blend, t.modulate);
        if (slot < 0 || texture == nullptr) {
            delete texture;
            return;
        }
        texture->owner = &o;
        texture->slot = slot;
        zoz7::samples::Slot const* slots = nullptr;
        zoz7::samples::slots_of(s.material, slots);
        slots[slot].locate(*o.material.data) = hold(texture);
        o.textures[o.texture_count++] = texture;
    }
    if (s.has_lights) {
        if (!s.lights_recorded) {
            return;
        }
        OL_Light_Node* next = nullptr;
        // Built from the back so that each node's successor is ready. With three lights, node 2
        // gets a null next, node 1 points to 2, node 0 to 1, and head ends at node 0. With no
        // lights head stays null.
        for (int i = s.light_count - 1; i >= 0; --i) {
            auto* light = new Light(s.lights[i].sample);
            if (light == nullptr) {
                return;
            }
            light->owner = &o;
            light->position = i;
            light->reference_count = 1;  // the list's
            o.lights[i] = light;
            o.nodes[i].next = next;
            o.nodes[i].light.data = reinterpret_cast<OL_Light_Data*>(light);
            next = &o.nodes[i];
        }
        o.list.head = next;
        o.list.end.data = nullptr;
    }
    // Element i carries i as its first number, so elements differ in value as well as in address.
    for (int i = 0; i < 64; ++i) {
        o.parameters[i] = {static_cast<float>(i), 0.0f};
    }
    // The scenes share the material, textures, lights and parameters, while each has its own view,
    // camera and log.
    for (int k = 0; k < max_threads; ++k) {
        Scene& scene = o.scenes[k];
        scene.rendition.data = &scene.data;
        scene.data.view = reinterpret_cast<OL_View_State*>(&scene.view);
        scene.data.lighting = &scene.lighting;
        scene.lighting.light_list = s.has_lights ? &o.list : nullptr;
        scene.normal = s.has_normal ? &s.normal : nullptr;
        // Pointers into the sample itself, not copies, because which compares addresses.
        scene.point = &s.point;
        scene.parameters = s.has_parameters ? o.parameters : nullptr;
    }
    // The parameters array has 64 elements; a sample that asks for more is left incomplete.
    o.complete = s.parameters <= 64 && s.parameter_count <= 64;
}

// Call this before each shade of scene k: it empties the log and puts the camera back to the
// sample's starting state.
void reset_scene(Sample_Objects& o, int k) {
    Scene& scene = o.scenes[k];
    Sample const& s = *o.sample;
    scene.call_count = 0;
    scene.overflow = false;
    Camera& camera = scene.view.camera;
    // A negative precision means a camera without data, so whatever an earlier shade left is
    // released.
    if (s.camera_precision < 0) {
        release(camera);
        return;
    }
    auto const precision = static_cast<OL_Precision>(s.camera_precision);
    // Data of the right precision is kept for the next shade. If the sample has precision 0 and
    // the camera now holds 1, the data is replaced.
    if (camera.data == nullptr || camera.data->precision != precision) {
        release(camera);
        allocate(camera, precision);
    }
    if (camera.data != nullptr) {
        // Written for kept data as well, so that no vector from an earlier shade remains.
        memcpy(&camera.data->camera_vector, &s.camera_vector, sizeof s.camera_vector);
        memcpy(&camera.data->camera_vector_d, &s.camera_vector_d, sizeof s.camera_vector_d);
    }
}

// Needs a complete build, as the material's data is used without a test. An input the sample lacks
// is passed as null.
OL_RGBA shade(Sample_Objects const& o, int k) {
    Sample const& s = *o.sample;
    Scene const& scene = o.scenes[k];
    return o.material.data->shade(&scene.rendition, scene.normal, scene.point,
                                  s.has_color ? &s.color : nullptr, scene.parameters,
                                  s.parameter_count, s.has_face_normal ? &s.face_normal : nullptr);
}

// The textures are not deleted here but left to the handles in the material. Lights are deleted
// directly, whatever their count, under the global lock, and their pointers cleared so that
// another pass skips them.
void destroy(Sample_Objects& o) {
    for (Scene& scene : o.scenes) {
        release(scene.view.camera);
    }
    zoz7::release(o.material);
    for (Light*& light : o.lights) {
        if (light != nullptr) {
            zoz7::Global_Lock lock;
            delete light;
            light = nullptr;
        }
    }
}

}  // namespace zoz7::check
