// Walking a rendition's lights.
//
// The cursor is the address of the link that leads to the current node, so
// the walk keeps its state in the caller's variables, takes no reference and
// changes nothing.
#pragma once

#include "host/light.h"

namespace zoz7 {

using Light_Cursor = OL_Light_Node* const*;

// Call with cursor set to &list.head.
inline OL_Light const* first(OL_Light_List const& list, Light_Cursor& cursor) {
    OL_Light_Node* node = *cursor;
    return node == nullptr ? &list.end : &node->light;
}

// The node the cursor leads to is the one handed out last.
inline OL_Light const* next(OL_Light_List const& list, Light_Cursor& cursor) {
    cursor = &(*cursor)->next;
    OL_Light_Node* node = *cursor;
    return node == nullptr ? &list.end : &node->light;
}

// Neither below nor above zero: -0.0 and NaN count as zero.
inline bool is_zero_or_nan(float x) { return !(x < 0.0f) && !(x > 0.0f); }

// An ambient light gives no direction.
inline bool is_ambient(OL_Light_Sample const& sample) {
    OL_Vector const& l = sample.light_direction;
    return is_zero_or_nan(l.x) && is_zero_or_nan(l.y) && is_zero_or_nan(l.z);
}

}  // namespace zoz7
