// The sample generator (generate.h), and the pow interposed to learn which
// powers the library takes.
#include "tools/check/data/generate.h"

#include <dlfcn.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/color.h"
#include "host/stand_in/scene_parts.h"

namespace {

// While this is false, pow only forwards. Neither the flag nor the list is synchronised, so
// recording suits one thread at a time.
bool recording = false;

// Built on first use, so it does not depend on the order in which source files initialise their
// statics.
std::vector<zoz7::samples::Pow_Call>& pow_calls() {
    static std::vector<zoz7::samples::Pow_Call> calls;
    return calls;
}

}  // namespace

// Interposes the library's calls of pow: the program's definition comes
// first in the lookup, so libzoz7.so's pow is this one, which forwards to
// the C library's.
extern "C" __attribute__((visibility("default"))) double pow(double x, double y) noexcept {
    using Pow = double (*)(double, double);
    // RTLD_NEXT starts the search after this object; a plain lookup could find this very function
    // and recurse without end. The static makes the search happen once, at the first call.
    static Pow const next = reinterpret_cast<Pow>(dlsym(RTLD_NEXT, "pow"));
    double const result = next(x, y);
    // The function is noexcept, so a push_back that runs out of memory ends the program instead of
    // unwinding through the library.
    if (recording) {
        pow_calls().push_back({x, y, result});
    }
    return result;
}

namespace zoz7::samples {

// Switching does not empty the list: calls pile up over several recordings until the caller clears
// the vector that recorded_pows hands out by reference.
void record_pows(bool on) { recording = on; }
std::vector<Pow_Call>& recorded_pows() { return pow_calls(); }

namespace {

using zoz7::tools::json;

// Copies the pattern where a cast would convert the value: 1.0f gives 0x3f800000, not 1.
std::uint32_t bits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
float from_bits(std::uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
double from_bits64(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

}  // namespace

// Fixed width, padded with zeros: 1.0f becomes 3f800000. The sign of a zero and the payload of a
// NaN survive, which decimal text would lose.
std::string hex(float x) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, bits(x));
    return text;
}
std::string hex(double x) {
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits(x));
    return text;
}

namespace {

// A prefixed string, since JSON numbers have no NaN or infinity.
std::string json_bits(float x) { return "bits:" + hex(x); }
std::string json_bits(double x) { return "bits:" + hex(x); }

// Numbers that take the paths of their own: NaNs quiet and signalling, of
// either sign and with payloads, zeros of both signs, subnormals,
// infinities and the extremes.
std::uint32_t const special_floats[] = {
    0x7fc00000, 0x7fc12345, 0xffc00001, 0x7fa00001, 0xff800001, 0x80000000, 0x00000000,
    0x00000001, 0x007fffff, 0x80000010, 0x7f800000, 0xff800000, 0x7f7fffff, 0x00800000,
};
std::uint64_t const special_doubles[] = {
    0x7ff8000000000000, 0x7ff8000000012345, 0xfff8000000000001, 0x7ff4000000000001,
    0x8000000000000000, 0x0000000000000001, 0x7ff0000000000000, 0xfff0000000000000,
};

// Draws from the maker's engine, whose output the standard specifies fully.
class Generator {
public:
    explicit Generator(std::mt19937_64& engine) : engine_(engine) {}

    // An integer in [0, n), from the engine's fully specified output.
    unsigned below(unsigned n) { return static_cast<unsigned>(engine_() % n); }
    // Uses up one draw whatever the percentage; 0 is never true and 100 always is.
    bool chance(unsigned percent) { return below(100) < percent; }

    // A float in [lo, hi) on a grid of 2^-20, or now and then a special one.
    float number(float lo, float hi, unsigned special_percent = 3) {
        // Both paths take two draws from the engine, one here and one for the value, so a special
        // number does not shift the draws that follow it.
        if (chance(special_percent)) {
            return from_bits(special_floats[below(std::size(special_floats))]);
        }
        // The grid is that of the fraction t, so the step scales with the range: from -4 to 4 it
        // is 8 / 2^20 = 2^-17, and a draw of 524288 gives t = 0.5 and the result 0.
        double const t = static_cast<double>(below(1u << 20)) / static_cast<double>(1u << 20);
        return static_cast<float>(static_cast<double>(lo) + static_cast<double>(hi - lo) * t);
    }
    double number_d(double lo, double hi) {
        if (chance(3)) {
            return from_bits64(special_doubles[below(std::size(special_doubles))]);
        }
        // More bits than a float holds.
        double const t = static_cast<double>(engine_() >> 11) / 9007199254740992.0;
        // The shift left 53 of the 64 bits, and the divisor is 2^53, so t is exact and below 1.
        return lo + (hi - lo) * t;
    }
    // Braces evaluate their elements from left to right, so the draws go to r, g and b in that
    // order with any compiler. Arguments of a function call would have no such guarantee.
    OL_Color color(float hi = 1.0f) { return {number(0, hi), number(0, hi), number(0, hi)}; }
    OL_RGBA rgba() { return {number(0, 1), number(0, 1), number(0, 1), number(0, 1.2f)}; }
    OL_Vector vector() { return {number(-1, 1), number(-1, 1), number(-1, 1)}; }
    // One exponent in ten comes from [-1, 1) or, half of those times, from the special floats:
    // about 5% of exponents are special. The rest come from the table.
    float exponent() {
        static float const exponents[] = {0.0f, 1.0f, 2.0f, 5.0f, 20.0f, 0.5f, 128.0f, 7.25f, 1e3f};
        if (chance(10)) {
            return number(-1, 1, 50);
        }
        return exponents[below(std::size(exponents))];
    }

private:
    // A reference, so that a Generator made anew for each sample carries on the same stream. The
    // engine must outlive it.
    std::mt19937_64& engine_;
};

json triple(float x, float y, float z) {
    return json::array({json_bits(x), json_bits(y), json_bits(z)});
}
json triple(OL_Color c) { return triple(c.r, c.g, c.b); }
json triple(OL_Vector v) { return triple(v.x, v.y, v.z); }
json quad(OL_RGBA c) {
    return json::array({json_bits(c.r), json_bits(c.g), json_bits(c.b), json_bits(c.a)});
}

std::string words(OL_Color c) { return hex(c.r) + " " + hex(c.g) + " " + hex(c.b); }
std::string words(OL_Vector v) { return hex(v.x) + " " + hex(v.y) + " " + hex(v.z); }
std::string words(OL_RGBA c) { return hex(c.r) + " " + hex(c.g) + " " + hex(c.b) + " " + hex(c.a); }

// The position is the number make_sample branches on: 0 goes without the ambient, emission and
// opacity fields, and 2 alone gets texture indices. Reordering the names would pair them with the
// wrong fields.
char const* const materials[] = {"basic_textured", "complex", "complex_textured"};

// Draws one sample and writes it twice as it goes, into d as JSON and into w as lines of text, so
// that both hold the same numbers. Adding, removing or moving a single draw changes what comes
// after it, in this sample and in later ones.
Sample_Text make_sample(Generator& g, int index, bool fresh_camera) {
    json d;
    std::string w;
    int const material = index % 3;
    d["material"] = materials[material];
    w += "sample " + std::to_string(index) + " " + materials[material] + "\n";

    // Fields: the colours and scalars shading reads, and now and then one
    // it does not.
    json fields = json::object();
    auto color_field = [&](char const* name, float hi) {
        OL_Color const c = g.color(hi);
        fields[name] = triple(c);
        w += std::string("field ") + name + " " + words(c) + "\n";
    };
    auto scalar_field = [&](char const* name, float value) {
        fields[name] = json_bits(value);
        w += std::string("field ") + name + " " + hex(value) + "\n";
    };
    auto index_field = [&](char const* name, int value) {
        fields[name] = value;
        w += std::string("field ") + name + " " + std::to_string(value) + "\n";
    };
    // Drawn for each material, although material 0 does not write it. One in five is not simply 1
    // and may lie outside 0 to 1.
    float const opacity = g.chance(80) ? 1.0f : g.number(-0.5f, 1.5f, 20);
    color_field("diffuse_color", 1.0f);
    color_field("specular_color", 1.0f);
    scalar_field("specular_exponent", g.exponent());
    if (material != 0) {
        color_field("ambient_color", 1.0f);
        color_field("emission_color", 0.5f);
        scalar_field("opacity", opacity);
        if (g.chance(10)) color_field("color_4", 1.0f);
    }
    if (material == 2) {
        // The repeated zeros are weights: 0 comes up in three draws of eight, each other value in
        // one.
        int const indices[] = {0, 0, 0, 1, 2, 3, -1, 7};
        for (char const* name :
             {"texture_index", "specular_texture_index", "emission_texture_index"}) {
            index_field(name, indices[g.below(std::size(indices))]);
        }
    }
    d["fields"] = fields;

    // Textures: replace, modulate, blend or both.
    json textures = json::object();
    // The two flags are drawn independently: 16% of textures have both (0.4 × 0.4) and 36% have
    // neither.
    auto texture = [&](char const* slot) {
        OL_RGBA const texel = g.rgba();
        bool const blend = g.chance(40);
        bool const modulate = g.chance(40);
        textures[slot] = {{"texel", quad(texel)}, {"blend", blend}, {"modulate", modulate}};
        w += std::string("texture ") + slot + " " + words(texel) + " " + (blend ? "1" : "0") + " " +
             (modulate ? "1" : "0") + "\n";
    };
    if (material == 0 && g.chance(70)) texture("texture");
    if (material == 2) {
        // Slots are filled without regard to the index fields drawn above.
        for (char const* slot : {"texture", "specular_texture", "emission_texture"}) {
            if (g.chance(55)) texture(slot);
        }
        if (g.chance(10)) texture("texture_4");
    }
    d["textures"] = textures;

    OL_Point const point{g.number(-4, 4), g.number(-4, 4), g.number(-4, 4)};
    // Most lights and cameras near the normal, so that most lit samples
    // have highlights, and so powers.
    OL_Vector normal = g.vector();
    if (g.chance(60)) normal.z = std::abs(normal.z);
    // Captures normal by reference, after its z may have been made positive. Each component moves
    // by at most spread unless a special number is drawn, and the result is not normalised: z =
    // 0.5 with spread 0.4 and r.z = -1 gives 0.1.
    auto near_normal = [&](float spread) {
        OL_Vector const r = g.vector();
        return OL_Vector{normal.x + spread * r.x, normal.y + spread * r.y, normal.z + spread * r.z};
    };
    d["point"] = triple(point.x, point.y, point.z);
    w += "point " + hex(point.x) + " " + hex(point.y) + " " + hex(point.z) + "\n";

    // Lights: none at all now and then, otherwise 0 to 20.
    if (g.chance(8)) {
        // d gets no lights key here, whereas a count of 0 below stores an empty array, which keeps
        // a missing list and an empty one apart.
        w += "lights none\n";
    } else {
        int const count = static_cast<int>(g.below(21));
        json lights = json::array();
        w += "lights " + std::to_string(count) + "\n";
        for (int k = 0; k < count; ++k) {
            unsigned const kind = g.below(10);
            // Value-initialised because the first kind writes out reserved without ever setting
            // it.
            OL_Light_Sample sample{};
            if (kind < 2) {
                sample.light_color = g.color(0.6f);
                sample.light_direction = {0.0f, 0.0f, 0.0f};
                w += "light fixed " + words(sample.light_color) + " " +
                     words(sample.light_direction) + " " + hex(sample.reserved) + "\n";
            } else if (kind < 7) {
                sample.light_color = g.color(1.0f);
                sample.light_direction = g.chance(60) ? near_normal(0.4f) : g.vector();
                sample.reserved = g.number(0, 1);
                w += "light fixed " + words(sample.light_color) + " " +
                     words(sample.light_direction) + " " + hex(sample.reserved) + "\n";
            } else {
                OL_Color const c = g.color(4.0f);
                OL_Point const at{g.number(-8, 8), g.number(-8, 8), g.number(0, 12)};
                double const constant = g.chance(80) ? 1.0 : g.number_d(0, 2);
                double const linear = g.chance(50) ? 0.0 : g.number_d(0, 0.5);
                double const quadratic = g.chance(50) ? 0.0 : g.number_d(0, 0.1);
                stand_in::Point_Light const light(c, at, constant, linear, quadratic);
                // Needs the sample's point, which is why the point is drawn before the lights.
                sample = light.illuminate(nullptr, nullptr, &point, nullptr);
                // The light and, for a host that has no such light, what it gives.
                w += "light point " + words(c) + " " + hex(at.x) + " " + hex(at.y) + " " +
                     hex(at.z) + " " + hex(constant) + " " + hex(linear) + " " + hex(quadratic) +
                     " " + words(sample.light_color) + " " + words(sample.light_direction) + " " +
                     hex(sample.reserved) + "\n";
            }
            // A point light is stored here only as the sample it gives, like a fixed one; its
            // position and attenuation are in the text alone.
            lights.push_back({{"color", triple(sample.light_color)},
                              {"direction", triple(sample.light_direction)},
                              {"seventh", json_bits(sample.reserved)}});
        }
        d["lights"] = lights;
    }

    // The camera: data of either precision, or none yet (the query then
    // creates it, in the precision it asks for).
    OL_Vector v = g.chance(60) ? near_normal(0.3f) : g.vector();
    OL_Point_D v_d = zoz7::widen(v);
    // Without the offset both precisions describe the same vector, and reading the wrong one would
    // go unnoticed. With it they differ by up to about 0.01 in each component.
    if (g.chance(60)) {
        v_d = {static_cast<double>(v.x) + g.number_d(-0.01, 0.01),
               static_cast<double>(v.y) + g.number_d(-0.01, 0.01),
               static_cast<double>(v.z) + g.number_d(-0.01, 0.01)};
    }
    unsigned const precision = g.below(5);  // 0: no data, 1-2: single, 3-4: double
    // Zeroes the vectors only after they and the precision have been drawn, so fresh_camera
    // changes this camera's numbers but not the stream: the samples that follow are the same with
    // either setting.
    if (precision == 0 && fresh_camera) {
        v = {0.0f, 0.0f, 0.0f};
        v_d = {0.0, 0.0, 0.0};
    }
    json camera = {
        {"vector", triple(v)},
        {"vector_d", json::array({json_bits(v_d.x), json_bits(v_d.y), json_bits(v_d.z)})}};
    // Folds the five draws into the stored value: 2 becomes 0, 3 becomes 1, and 0 becomes null,
    // written as none in the text.
    camera["precision"] = precision == 0 ? json(nullptr) : json(precision <= 2 ? 0 : 1);
    d["camera"] = camera;
    w += std::string("camera ") +
         (precision == 0   ? "none"
          : precision <= 2 ? "0"
                           : "1") +
         " " + words(v) + " " + hex(v_d.x) + " " + hex(v_d.y) + " " + hex(v_d.z) + "\n";

    auto optional_vector = [&](char const* key, unsigned present_percent, OL_Vector value) {
        if (g.chance(present_percent)) {
            d[key] = triple(value);
            w += std::string(key) + " " + words(value) + "\n";
        } else {
            d[key] = nullptr;
            w += std::string(key) + " none\n";
        }
    };
    optional_vector("normal", 92, normal);
    // The argument is evaluated before the lambda runs, so the vector's draws are spent even when
    // the sample ends up without a face normal.
    optional_vector("face_normal", 50, g.vector());

    if (g.chance(30)) {
        OL_RGBA const c = g.rgba();
        d["color"] = quad(c);
        w += "color " + words(c) + "\n";
    } else {
        // Unlike the two normals, a missing colour leaves no key in d rather than a null, so a
        // reader has to test for the key.
        w += "color none\n";
    }

    if (g.chance(30)) {
        d["parameters"] = nullptr;
        w += "parameters none\n";
    } else {
        int const n = static_cast<int>(g.below(5));
        d["parameters"] = n;
        w += "parameters " + std::to_string(n) + "\n";
    }
    int count = d["parameters"].is_null() ? 0 : d["parameters"].get<int>();
    // Now and then the count is drawn without regard to the array: below(7) - 1 runs from -1 to 5,
    // while there are at most 4 parameters, and a sample with none can still have a count of 3.
    if (g.chance(15)) {
        count = static_cast<int>(g.below(7)) - 1;
    }
    d["parameter_count"] = count;
    w += "parameter_count " + std::to_string(count) + "\n";
    return {d, w};
}

}  // namespace

std::string hex_words(OL_RGBA const& c) { return words(c); }

Sample_Text Sample_Maker::next(bool fresh_camera) {
    Generator g(engine_);
    // The index advances with each sample, so successive calls cycle through the three materials:
    // index 7 gives 7 % 3 = 1, complex.
    return make_sample(g, index_++, fresh_camera);
}

}  // namespace zoz7::samples
