// Everything a material takes from the host. The handles' copying and
// destruction are not the host's but the library's counting, in
// core/counted.h.
#pragma once

#include "host/camera.h"
#include "host/light.h"
#include "host/object.h"
#include "host/rendition.h"
#include "host/shader.h"
#include "host/texture.h"
#include "host/types.h"
