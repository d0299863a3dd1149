#include <utility>

#include "core/counted.h"
#include "host/stand_in/registry.h"
#include "host/stand_in/stand_in.h"

namespace stand_in {

// ---- Recording --------------------------------------------------------------

namespace {
// Per thread, so a call made on another thread does not land in this log; null makes record do
// nothing.
thread_local Call_Log* current_log = nullptr;
}  // namespace

Call_Log::Call_Log() { calls.reserve(256); }

// Recordings nest: each remembers the log it displaced and puts it back, so they must end in
// reverse order on the thread that began them.
Recording::Recording(Call_Log& log) : previous_(current_log) { current_log = &log; }
Recording::~Recording() { current_log = previous_; }

void record(Call const& call) {
    if (current_log != nullptr) {
        // Read before push_back, so the logged state is the caller's and not one the logging could
        // have touched.
        Float_State const seen = float_state();
        current_log->calls.push_back(call);
        current_log->calls.back().seen = seen;
    }
}

// ---- Textures -----------------------------------------------------------------

Fixed_Texture::Fixed_Texture(OL_RGBA t, bool b, bool m) : texel(t) {
    blend = b;
    modulate = m;
}

Fixed_Texture::~Fixed_Texture() {
    if (lock_depth_at_destruction != nullptr) {
        *lock_depth_at_destruction = lock_depth();
    }
}

OL_RGBA Fixed_Texture::lookup(OL_Parameter const* parameters, int parameter_count,
                              OL_Point const* point, OL_Vector const* normal,
                              OL_Rendition const* rendition) const {
    // The normal is logged by value as well as by address, because the vector may have changed or
    // gone by the time the log is read; a null normal logs zeros.
    record(Call{Call::Kind::lookup, this, rendition, normal,
                normal != nullptr ? *normal : OL_Vector{0.0f, 0.0f, 0.0f}, point, parameters,
                parameter_count, OL_Precision::none});
    return texel;
}

OL_Texture fixed_texture(OL_RGBA texel, bool blend, bool modulate) {
    // The handle comes first: if its constructor throws, no texture exists yet that would have to
    // be deleted.
    OL_Texture handle;
    OL_Texture_Data* texture = new Fixed_Texture(texel, blend, modulate);
    if (texture == nullptr) {
        throw std::bad_alloc();
    }
    hold(handle, texture);
    return handle;
}

// ---- Lights -------------------------------------------------------------------

Fixed_Light::Fixed_Light(OL_Light_Sample s) : sample(s) {}

OL_Light_Sample Fixed_Light::illuminate(OL_Rendition const* rendition, OL_Vector const* normal,
                                        OL_Point const* point,
                                        OL_Parameter const* parameters) const {
    record(Call{Call::Kind::illuminate, this, rendition, normal,
                normal != nullptr ? *normal : OL_Vector{0.0f, 0.0f, 0.0f}, point, parameters, 0,
                OL_Precision::none});
    return sample;
}

OL_Light_Sample ambient(OL_Color color) { return {color, {0.0f, 0.0f, 0.0f}, 0.0f}; }

OL_Light_Sample directional(OL_Color color, OL_Vector direction) {
    return {color, direction, 0.0f};
}

Light_List::~Light_List() {
    for (OL_Light_Node* node : nodes_) {
        EnterCriticalSection(&VARUV.lock);
        // Gives back the one reference that add took for this node; a light still held elsewhere
        // survives the list.
        if (--node->light.data->reference_count == 0) {
            delete node->light.data;
        }
        LeaveCriticalSection(&VARUV.lock);
        delete node;
    }
}

OL_Light_Data* Light_List::add(OL_Light_Data* light) {
    if (light == nullptr) {
        throw std::bad_alloc();
    }
    // The list takes its reference first, so that a light it cannot make
    // room for is released again rather than lost.
    OL_Light holder{light};
    EnterCriticalSection(&VARUV.lock);
    ++light->reference_count;
    LeaveCriticalSection(&VARUV.lock);
    OL_Light_Node* node = nullptr;
    try {
        // Room for the new node before the node exists, so that push_back
        // below cannot fail; growing by half again keeps n adds linear.
        if (nodes_.size() == nodes_.capacity()) {
            // The requested capacity goes from 0 to 4, then to 10 (4 + 2 + 4), then to 19 (10 + 5
            // + 4).
            nodes_.reserve(nodes_.size() + nodes_.size() / 2 + 4);
        }
        node = new OL_Light_Node{nullptr, holder};
    } catch (...) {
        EnterCriticalSection(&VARUV.lock);
        // Undoes the reference taken above: a new light returns to 0 and is deleted, while one
        // with other holders lives on.
        if (--light->reference_count == 0) {
            delete light;
        }
        LeaveCriticalSection(&VARUV.lock);
        throw;
    }
    if (nodes_.empty()) {
        list_.head = node;
    } else {
        nodes_.back()->next = node;
    }
    nodes_.push_back(node);
    return light;
}

Fixed_Light* Light_List::add(OL_Light_Sample sample) {
    return static_cast<Fixed_Light*>(add(new Fixed_Light(sample)));
}

// ---- Material data ------------------------------------------------------------

Probe_Material_Data::Probe_Material_Data(bool* d) : destroyed(d) {}

Probe_Material_Data::~Probe_Material_Data() {
    if (destroyed != nullptr) {
        *destroyed = true;
    }
}

// The copy gets no flag, so only the original's destruction is reported.
OL_Counted* Probe_Material_Data::copy() const { return new Probe_Material_Data(nullptr); }
OL_Texture Probe_Material_Data::diffuse_texture() const { return OL_Texture(); }
OL_RGBA Probe_Material_Data::shade(OL_Rendition const*, OL_Vector const*, OL_Point const*,
                                   OL_RGBA const*, OL_Parameter const*, int,
                                   OL_Vector const*) const {
    return {0.0f, 0.0f, 0.0f, 0.0f};
}

// ---- Scene --------------------------------------------------------------------

Scene::Scene() = default;

void Scene::set_camera(OL_Precision precision, OL_Vector v, OL_Point_D v_d) {
    // Pending first, so the vectors outlast the present data: if the camera later allocates anew,
    // give_camera_data fills the new data from them.
    set_pending_camera(v, v_d);
    if (view_.camera.data == nullptr) {
        give_camera_data(view_.camera, precision);
    }
    view_.camera.data->precision = precision;
    view_.camera.data->camera_vector = v;
    view_.camera.data->camera_vector_d = v_d;
}

void Scene::set_camera(OL_Vector v) {
    set_camera(
        OL_Precision::single_precision, v,
        OL_Point_D{static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
}

void Scene::set_pending_camera(OL_Vector v, OL_Point_D v_d) {
    // Leaves existing camera data as it is; the vectors show up only when the camera next creates
    // data.
    set_pending_vectors(view_.camera, v, v_d);
}

void Scene::set_lights(Light_List const* lights) {
    lighting_.light_list =
        lights != nullptr ? const_cast<OL_Light_List*>(&lights->list()) : nullptr;
}

}  // namespace stand_in
