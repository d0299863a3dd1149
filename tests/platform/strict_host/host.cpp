// A host that offers the library nothing beyond its interface: the allocator,
// the material and shader bases, the two handle constructors, the camera's
// allocate and the global object with its lock. Its exports are listed in
// exports.map (ELF) and exports.def (Windows), so that a library that needs
// anything more does not load against it.
#include <cstdlib>
#include <new>

#include "host/camera.h"
#include "host/object.h"
#include "host/shader.h"
#include "host/texture.h"

void* OL_Object::operator new(std::size_t size) noexcept { return std::malloc(size); }
void OL_Object::operator delete(void* memory) noexcept { std::free(memory); }

OL_Counted::OL_Counted() : reference_count(0) {}
OL_Counted::~OL_Counted() = default;

// The shader and material bases: host/stand_in/shader_data.cpp.

OL_Material::OL_Material() : data(nullptr) {}
OL_Texture::OL_Texture() : data(nullptr) {}

OL_Camera_Data::OL_Camera_Data(OL_Precision p)
    : precision(p), camera_vector{0.0f, 0.0f, 1.0f}, camera_vector_d{0.0, 0.0, 1.0} {}

void OL_Camera::allocate(OL_Precision const& precision) {
    data = new OL_Camera_Data(precision);
    data->reference_count = 1;
}

#if defined(_WIN32)

Varuv_Global VARUV;

namespace {
struct Lock_Setup {
    Lock_Setup() { InitializeCriticalSection(&VARUV.lock); }
    ~Lock_Setup() { DeleteCriticalSection(&VARUV.lock); }
} lock_setup;
}  // namespace

#else

Varuv_Global VARUV;

extern "C" {
void EnterCriticalSection(CRITICAL_SECTION* section) {
    auto const me = std::this_thread::get_id();
    if (section->owner.load() == me) {
        ++section->recursion;
        return;
    }
    section->mutex.lock();
    section->owner.store(me);
    section->recursion = 1;
}
void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (--section->recursion == 0) {
        section->owner.store(std::thread::id{});
        section->mutex.unlock();
    }
}
int DisableThreadLibraryCalls(HMODULE) { return 1; }
}

#endif
