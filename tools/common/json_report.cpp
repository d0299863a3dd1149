/*
 * Writes a shaded sample as one line of JSON: the result colour as bits and as decimals, then the
 * logged calls in order, then the camera's precision. The text is joined by hand, so each helper
 * returns a finished JSON fragment with any quotes it needs. Pointers in the log are not printed;
 * they are compared with the sample's own and shown as a word or an index, so the report does not
 * depend on addresses.
 */
#include "core/camera.h"
#include "tools/common/report.h"

namespace zoz7::tools {
namespace {

// An indent of -1 keeps the text on one line, and the replace handler turns invalid UTF-8 into
// U+FFFD where the default handler would throw.
std::string quoted(std::string const& s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Null is tested first, so a null received for a null argument reads "null", not "argument".
std::string which(void const* received, void const* argument) {
    if (received == nullptr) return "\"null\"";
    return received == argument ? "\"argument\"" : "\"other\"";
}

std::string vector_bits(OL_Vector const& v) {
    return "[" + quoted(bits_text(v.x)) + ", " + quoted(bits_text(v.y)) + ", " +
           quoted(bits_text(v.z)) + "]";
}

std::string element(Sample const& sample, OL_Parameter const* received) {
    OL_Parameter const* base = sample.parameters();
    if (base == nullptr || received == nullptr) return "null";
    std::int32_t const n = sample.description().parameters.value_or(0);
    // At least 1, so a pointer to the first element still gets index 0 when both counts are 0.
    std::int32_t const room = std::max({n, sample.description().parameter_count, 1});
    // Subtracted as integers, since subtracting pointers into unrelated arrays is undefined. An
    // address below base wraps to a huge offset, which the next test rejects.
    auto const offset =
        reinterpret_cast<std::uintptr_t>(received) - reinterpret_cast<std::uintptr_t>(base);
    // With room 3, a pointer two elements past base gives 2; one three past, or one between two
    // elements, gives null.
    if (received < base || offset % sizeof(OL_Parameter) != 0 ||
        offset / sizeof(OL_Parameter) >= static_cast<std::uintptr_t>(room)) {
        return "null";
    }
    return std::to_string(offset / sizeof(OL_Parameter));
}

}  // namespace

std::string json_report(Sample& sample, OL_RGBA result, stand_in::Call_Log const& log) {
    // Must stay a reference: the addresses of its normal and point are compared with those in the
    // log, and a copy's would match none.
    Description const& d = sample.description();
    void const* normal = d.normal ? &*d.normal : nullptr;
    void const* rendition = sample.scene().rendition();

    std::string out = "{\"rgba\": [";
    float const channels[4] = {result.r, result.g, result.b, result.a};
    for (int i = 0; i < 4; ++i) out += (i ? ", " : "") + quoted(bits_text(channels[i]));
    out += "], \"rgba_float\": [";
    for (int i = 0; i < 4; ++i) {
        // The channels are clamped, so always finite.
        out += (i ? ", " : "") + shortest_text(channels[i]);
    }
    out += "], \"calls\": [";
    bool first = true;
    for (stand_in::Call const& call : log.calls) {
        out += first ? "" : ", ";
        first = false;
        switch (call.kind) {
            case stand_in::Call::Kind::lookup: {
                // A callee that belongs to no slot gives null here and is written as "unknown".
                Texture_Slot const* slot = sample.slot_of(call.callee);
                out += "{\"call\": \"lookup\", \"texture\": " +
                       quoted(slot ? std::string(slot->name) : "unknown") +
                       ", \"element\": " + element(sample, call.parameters) +
                       ", \"count\": " + std::to_string(call.parameter_count) +
                       ", \"normal\": " + which(call.normal, normal) +
                       ", \"point\": " + which(call.point, &d.point) +
                       ", \"rendition\": " + which(call.rendition, rendition) + "}";
                break;
            }
            case stand_in::Call::Kind::allocate:
                out += "{\"call\": \"allocate\", \"precision\": " +
                       std::to_string(static_cast<int>(call.precision)) + "}";
                break;
            case stand_in::Call::Kind::illuminate:
                // The bits come from the value held in the log, not through the logged pointer,
                // which only decides between a vector and null.
                out += "{\"call\": \"illuminate\", \"light\": " +
                       std::to_string(sample.light_index(call.callee)) +
                       ", \"normal\": " + (call.normal ? vector_bits(call.normal_value) : "null") +
                       ", \"point\": " + which(call.point, &d.point) +
                       ", \"rendition\": " + which(call.rendition, rendition) +
                       ", \"parameters\": " + which(call.parameters, sample.parameters()) + "}";
                break;
        }
    }
    out += "], \"camera_precision\": " +
           std::to_string(static_cast<int>(sample.scene().camera().precision())) + "}";
    return out;
}

}  // namespace zoz7::tools
