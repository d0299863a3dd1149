// Everything a material takes from the host.
#pragma once

#include "host/camera.h"
#include "host/light.h"
#include "host/object.h"
#include "host/rendition.h"
#include "host/shader.h"
#include "host/texture.h"
#include "host/types.h"

// The handles' copying and destruction, which the host leaves to the
// library's counting.
#include "core/counted.h"
