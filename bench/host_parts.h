// Lights and textures for timing, and a count of heap allocations.
//
// Each light and texture hands back a value it was given and does nothing
// else, so that a benchmark measures the shading around the calls. They are
// built in their own file: no caller sees their class, so every call to them
// stays a virtual call into code the compiler cannot inline, as a host's
// would be.
#pragma once

#include "host/ruvoz7.h"

namespace zoz7::bench {

// A light with a count of 0, allocated by the host allocator.
OL_Light_Data* make_light(OL_Light_Sample sample);

// Texture data with a count of 0; store it in a handle to keep it.
OL_Texture_Data* make_texture(OL_RGBA texel, bool blend, bool modulate);

// Calls of the global operator new so far, on every thread.
long heap_allocations();

}  // namespace zoz7::bench
