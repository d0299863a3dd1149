// Reference counting of material and texture data, and the handle pattern.
//
// The counts are plain integers owned by the host's objects; what makes them
// safe to share between threads is that every change is made inside the
// host's global lock, one lock entry per change. The lock is re-entrant
// because a deletion inside it releases the deleted object's own references.
#pragma once

#include "core/lock.h"
#include "host/object.h"
#include "host/shader.h"
#include "host/texture.h"

namespace zoz7 {

// One more reference to object, which may be null.
inline void acquire(OL_Counted* object) noexcept {
    if (object == nullptr) {
        return;
    }
    Global_Lock lock;
    ++object->reference_count;
}

// Gives up the reference a handle holds and leaves the handle null. The
// release that takes a count to 0 deletes the object, still inside the lock:
// this is the only place the library deletes a counted object.
template <class Handle>
void release(Handle& handle) noexcept {
    if (handle.data == nullptr) {
        return;
    }
    {
        Global_Lock lock;
        if (--handle.data->reference_count == 0) {
            delete handle.data;
        }
    }
    handle.data = nullptr;
}

// Stores data, which may be null, in a handle: acquire the new object first,
// so that storing what the handle already holds cannot delete it.
template <class Handle, class Data>
void store(Handle& handle, Data* data) noexcept {
    acquire(data);
    release(handle);
    handle.data = data;
}

// A new handle sharing source's texture data: the host builds the handle,
// which may throw before any count has changed, then it takes its reference.
inline OL_Texture share(OL_Texture const& source) {
    OL_Texture handle;
    acquire(source.data);
    handle.data = source.data;
    return handle;
}

}  // namespace zoz7

// The handles' copying and destruction. The host declares them inline and
// leaves them to the library: they are nothing but the counting above.

inline OL_Texture::OL_Texture(OL_Texture const& other) noexcept : data(other.data) {
    zoz7::acquire(data);
}
inline OL_Texture& OL_Texture::operator=(OL_Texture const& other) noexcept {
    zoz7::store(*this, other.data);
    return *this;
}
inline OL_Texture::~OL_Texture() { zoz7::release(*this); }

inline OL_Material::OL_Material(OL_Material const& other) noexcept : data(other.data) {
    zoz7::acquire(data);
}
inline OL_Material& OL_Material::operator=(OL_Material const& other) noexcept {
    zoz7::store(*this, other.data);
    return *this;
}
inline OL_Material::~OL_Material() { zoz7::release(*this); }
