// The fixtures a sample is shaded with: constant textures, ambient,
// directional and point lights, light lists and scenes.
#include "core/counted.h"
#include "host/stand_in/point_light.h"
#include "platform/windows/msvc/host/bookkeeping.h"
#include "platform/windows/msvc/host/stand_in.h"

namespace stand_in {
namespace {

constexpr OL_Vector zero_vector{0.0f, 0.0f, 0.0f};

}  // namespace

// ---- Textures -----------------------------------------------------------------

Fixed_Texture::Fixed_Texture(OL_RGBA t, bool b, bool m) : texel(t) {
    blend = b;
    modulate = m;
}

Fixed_Texture::~Fixed_Texture() = default;

// Ignores where and how it is looked up, so a sample's expected result can be worked out from the
// one texel.
OL_RGBA Fixed_Texture::lookup(OL_Parameter const*, int, OL_Point const*, OL_Vector const*,
                              OL_Rendition const*) const {
    return texel;
}

OL_Texture fixed_texture(OL_RGBA texel, bool blend, bool modulate) {
    // Made before the texture: if an injected fault throws here, there is no texture to leak.
    OL_Texture handle;
    OL_Texture_Data* texture = new Fixed_Texture(texel, blend, modulate);
    // A failed allocation gives back an empty handle.
    if (texture != nullptr) {
        enter_global_lock();
        // The pointer is stored directly, so its reference is taken by hand: 0 becomes 1.
        ++texture->reference_count;
        handle.data = texture;
        leave_global_lock();
    }
    return handle;
}

// ---- Lights -------------------------------------------------------------------

Fixed_Light::Fixed_Light(OL_Light_Sample s) : sample(s) {}

OL_Light_Sample Fixed_Light::illuminate(OL_Rendition const*, OL_Vector const*, OL_Point const*,
                                        OL_Parameter const*) const {
    return sample;
}

OL_Light_Sample ambient(OL_Color color) { return {color, zero_vector, 0.0f}; }

// The direction is passed on as given, without normalizing.
OL_Light_Sample directional(OL_Color color, OL_Vector direction) {
    return {color, direction, 0.0f};
}

Point_Light::Point_Light(OL_Color c, OL_Point p, double k, double l, double q)
    : color(c), position(p), constant(k), linear(l), quadratic(q) {}

OL_Light_Sample Point_Light::illuminate(OL_Rendition const*, OL_Vector const*,
                                        OL_Point const* point, OL_Parameter const*) const {
    return point_light_sample(color, position, constant, linear, quadratic, point);
}

Light_List::Light_List() : list_{nullptr, {nullptr}}, nodes_{}, size_(0) {}

Light_List::~Light_List() { clear(); }

// Takes one reference on success. On false the count is untouched and the light remains the
// caller's to deal with.
bool Light_List::add(OL_Light_Data* light) {
    if (light == nullptr || size_ == capacity) {
        return false;
    }
    enter_global_lock();
    ++light->reference_count;
    leave_global_lock();
    nodes_[size_] = OL_Light_Node{nullptr, OL_Light{light}};
    if (size_ == 0) {
        list_.head = &nodes_[0];
    } else {
        // Nodes link by address within nodes_, in the order added: the third light sets
        // nodes_[1].next to &nodes_[2].
        nodes_[size_ - 1].next = &nodes_[size_];
    }
    ++size_;
    return true;
}

// The list holds the only reference to the new light, so the returned pointer is good until
// clear() unless the caller takes a reference too.
Fixed_Light* Light_List::add(OL_Light_Sample sample) {
    // Room first, so that a light made is always taken.
    if (size_ == capacity) {
        return nullptr;
    }
    Fixed_Light* light = new Fixed_Light(sample);
    if (light == nullptr) {
        return nullptr;
    }
    add(light);
    return light;
}

void Light_List::clear() {
    for (int i = 0; i < size_; ++i) {
        OL_Light_Data* light = nodes_[i].light.data;
        enter_global_lock();
        // A light someone else still holds survives; the last release deletes it under the lock,
        // as the audit expects.
        if (--light->reference_count == 0) {
            delete light;
        }
        leave_global_lock();
    }
    // The list can be filled again: add() rewrites each node whole, its next included.
    size_ = 0;
    list_.head = nullptr;
}

// ---- Scene --------------------------------------------------------------------

Scene::Scene() : view_{}, lighting_{nullptr}, data_{&view_, &lighting_}, rendition_{&data_} {}

Scene::~Scene() = default;

void Scene::set_camera(OL_Precision precision, OL_Vector v, OL_Point_D v_d) {
    // Set first, so that give_camera_data finds the vectors, and so that a later allocate() on
    // this camera gives the same ones.
    set_pending_vectors(view_.camera, v, v_d);
    if (view_.camera.data == nullptr) {
        give_camera_data(view_.camera, precision);
    }
    // Written directly as well, for data that existed before this call and may have another
    // precision or other vectors.
    view_.camera.data->precision = precision;
    view_.camera.data->camera_vector = v;
    view_.camera.data->camera_vector_d = v_d;
}

void Scene::set_camera(OL_Vector v) {
    set_camera(
        OL_Precision::single_precision, v,
        OL_Point_D{static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
}

// Leaves the camera without data, so the vectors show up only once something calls allocate() on
// it.
void Scene::set_pending_camera(OL_Vector v, OL_Point_D v_d) {
    if (view_.camera.data != nullptr) {
        // Let go of the data the way its handle does.
        OL_Camera_Data* data = view_.camera.data;
        enter_global_lock();
        if (--data->reference_count == 0) {
            delete data;
        }
        view_.camera.data = nullptr;
        leave_global_lock();
    }
    set_pending_vectors(view_.camera, v, v_d);
}

// Keeps only a pointer to the list, so the Light_List must outlive its use here; null means no
// lights.
void Scene::set_lights(Light_List const* lights) {
    lighting_.light_list =
        lights != nullptr ? const_cast<OL_Light_List*>(&lights->list()) : nullptr;
}

}  // namespace stand_in
