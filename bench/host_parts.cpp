/*
 * Hands out heap-allocated lights and textures that answer with the value they were built with,
 * and replaces the global operator new and delete so that allocations can be counted. Throwing and
 * nothrow requests add to one process-wide atomic, which heap_allocations reads, so the difference
 * of two readings covers what was requested between them on every thread.
 */
#include "bench/host_parts.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace zoz7::bench {
namespace {

class Stored_Light : public OL_Light_Data {
public:
    explicit Stored_Light(OL_Light_Sample s) : sample_(s) {}
    OL_Light_Sample illuminate(OL_Rendition const*, OL_Vector const*, OL_Point const*,
                               OL_Parameter const*) const override {
        return sample_;
    }

private:
    OL_Light_Sample sample_;
};

class Stored_Texture : public OL_Texture_Data {
public:
    // The flags are members of the base class, which an initializer list here cannot name, so the
    // body assigns them.
    Stored_Texture(OL_RGBA texel, bool b, bool m) : texel_(texel) {
        blend = b;
        modulate = m;
    }
    OL_RGBA lookup(OL_Parameter const*, int, OL_Point const*, OL_Vector const*,
                   OL_Rendition const*) const override {
        return texel_;
    }

private:
    OL_RGBA texel_;
};

// Constant-initialized, so it is ready for allocations made by static initializers before main.
std::atomic<long> allocations{0};

}  // namespace

OL_Light_Data* make_light(OL_Light_Sample sample) {
    OL_Light_Data* light = new Stored_Light(sample);
    if (light == nullptr) {
        throw std::bad_alloc();
    }
    return light;
}

OL_Texture_Data* make_texture(OL_RGBA texel, bool blend, bool modulate) {
    OL_Texture_Data* texture = new Stored_Texture(texel, blend, modulate);
    if (texture == nullptr) {
        throw std::bad_alloc();
    }
    return texture;
}

// Relaxed order is enough for a bare total: no other data is published through it.
long heap_allocations() { return allocations.load(std::memory_order_relaxed); }

}  // namespace zoz7::bench

// Every global allocation in the process is counted, the library's and the
// host's included; a shade call must make none.
void* operator new(std::size_t size) {
    zoz7::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhaustion here, so a request for 0 bytes
    // asks for 1.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The scalar form does the counting; adding here too would count one array twice.
void* operator new[](std::size_t size) { return ::operator new(size); }
// Counts the attempt even when malloc fails, and hands the null back instead of throwing.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
    zoz7::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, std::nothrow_t const& tag) noexcept {
    return ::operator new(size, tag);
}
// Every form uses free because the operators above take their memory from malloc; change both
// sides together.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::nothrow_t const&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::nothrow_t const&) noexcept { std::free(memory); }
