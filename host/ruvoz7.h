// Everything a material takes from the host.
#pragma once

#include "host/camera.h"
#include "host/light.h"
#include "host/object.h"
#include "host/rendition.h"
#include "host/shader.h"
#include "host/texture.h"
#include "host/types.h"
