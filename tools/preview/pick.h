// zoz7-preview --pick: the readable account of one pixel's centre sample.
#pragma once

#include <string>

#include "tools/common/command_line.h"
#include "tools/preview/render/world.h"

namespace zoz7::preview {

// What the sample at the centre of pixel (x, y) of the whole picture hit,
// the texture coordinates and light samples it got, and zoz7-shade's
// --explain account of its shade call. The account comes from a zoz7-shade
// description of the very call, with each texture replaced by the texel it
// returned and each light by the sample it gave; that description is shaded
// again and must give the same bits, which the account says.
// (x, y) must be on a panel (see check_pick_on_panel).
std::string pick_report(World const& world, int x, int y);

// With sweeps, a pixel of the picture may be a label or the background
// between panels, where no shade call was made: refused with Usage_Error,
// which says what is there and where the nearest panel is.
void check_pick_on_panel(World const& world, int x, int y);

}  // namespace zoz7::preview
