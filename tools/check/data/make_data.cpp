// zoz7-check-data FILE [COUNT]: the data zoz7-check carries, made by this
// machine's build and never edited by hand: each material's field defaults
// as its field table gives them, and a fixed set of generated samples
// (generate.h) with what shading each here gave: the result's bits, every
// host call with its arguments, every pow with its arguments and this C
// library's result, and the camera's precision afterwards. Each sample is
// shaded through the description zoz7-shade reads, on the stand-in host.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/camera.h"
#include "tools/check/data/generate.h"
#include "tools/common/description.h"

namespace {

using namespace zoz7::samples;

std::string which(void const* received, void const* argument) {
    if (received == nullptr) return "null";
    return received == argument ? "argument" : "other";
}

std::string words(OL_Vector const& v) { return hex(v.x) + " " + hex(v.y) + " " + hex(v.z); }

// The parameters element a lookup received, as zoz7-shade reports it.
std::string element(zoz7::tools::Sample const& sample, OL_Parameter const* received) {
    OL_Parameter const* const base = sample.parameters();
    if (base == nullptr || received == nullptr || received < base) return "null";
    std::int32_t const n = sample.description().parameters.value_or(0);
    std::int32_t const room = std::max({n, sample.description().parameter_count, 1});
    auto const offset = static_cast<std::size_t>(received - base);
    return offset < static_cast<std::size_t>(room) ? std::to_string(offset) : "null";
}

std::string call_words(zoz7::tools::Sample& sample, stand_in::Call const& call) {
    zoz7::tools::Description const& d = sample.description();
    void const* const normal = d.normal ? &*d.normal : nullptr;
    void const* const rendition = sample.scene().rendition();
    switch (call.kind) {
        case stand_in::Call::Kind::lookup: {
            zoz7::tools::Texture_Slot const* slot = sample.slot_of(call.callee);
            return "call lookup " + std::string(slot ? slot->name : "unknown") + " " +
                   element(sample, call.parameters) + " " + std::to_string(call.parameter_count) +
                   " " + which(call.normal, normal) + " " + which(call.point, &d.point) + " " +
                   which(call.rendition, rendition);
        }
        case stand_in::Call::Kind::allocate:
            return "call allocate " + std::to_string(static_cast<int>(call.precision));
        case stand_in::Call::Kind::illuminate:
            break;
    }
    return "call illuminate " + std::to_string(sample.light_index(call.callee)) + " " +
           (call.normal ? words(call.normal_value) : "null") + " " + which(call.point, &d.point) +
           " " + which(call.rendition, rendition) + " " +
           which(call.parameters, sample.parameters());
}

// Samples whose N·L changes with the grouping of its sum: of the three
// products one is small and two are large and cancel, in each of the three
// places, so that only the sum that adds the two large ones first is exact
// and any other grouping gives another diffuse term. With one light and
// with eight, which the library takes in SSE2 lanes.
std::vector<Sample_Text> grouping_samples(int first_index) {
    std::vector<Sample_Text> samples;
    float const big = 1048576.0f;         // a product of 2^40
    float const small = 1.0f + 0x1p-23f;  // 1 + 2^-23, lost beside 2^40 in a double
    OL_Vector const normals[3] = {{big, big, small}, {big, small, big}, {small, big, big}};
    OL_Vector const lights[3] = {{big, -big, 1.0f}, {big, 1.0f, -big}, {1.0f, big, -big}};
    char const* const names[3] = {"basic_textured", "complex", "complex_textured"};
    auto const triple = [](OL_Vector v) {
        return zoz7::tools::json::array(
            {"bits:" + hex(v.x), "bits:" + hex(v.y), "bits:" + hex(v.z)});
    };
    int index = first_index;
    for (int m = 0; m < 3; ++m) {
        for (int light_count : {1, 8}) {
            // Eight terms of 1/16 (1 + 2^-23) add up exactly, unclamped.
            float const diffuse = light_count == 1 ? 0.5f : 0.0625f;
            for (int p = 0; p < 3; ++p) {
                OL_Vector const n = normals[p];
                OL_Vector const l = lights[p];
                zoz7::tools::json d;
                d["material"] = names[m];
                d["fields"] = {{"diffuse_color", {diffuse, diffuse, diffuse}},
                               {"specular_color", {0, 0, 0}},
                               {"specular_exponent", 1}};
                d["lights"] = zoz7::tools::json::array();
                for (int k = 0; k < light_count; ++k) {
                    d["lights"].push_back({{"color", {1, 1, 1}}, {"direction", triple(l)}});
                }
                d["camera"] = {{"precision", 0}, {"vector", {0, 0, 1}}, {"vector_d", {0, 0, 1}}};
                d["normal"] = triple(n);
                d["point"] = {0, 0, 0};
                std::string const c = hex(diffuse);
                std::string w = "sample " + std::to_string(index++) + " " + names[m] + "\n";
                w += "field diffuse_color " + c + " " + c + " " + c + "\n";
                w += "field specular_color 00000000 00000000 00000000\n";
                w += "field specular_exponent 3f800000\n";
                w += "point 00000000 00000000 00000000\nlights " + std::to_string(light_count) +
                     "\n";
                for (int k = 0; k < light_count; ++k) {
                    w += "light fixed 3f800000 3f800000 3f800000 " + words(l) + " 00000000\n";
                }
                w += "camera 0 00000000 00000000 3f800000 0000000000000000 0000000000000000 "
                     "3ff0000000000000\n";
                w += "normal " + words(n) + "\nface_normal none\ncolor none\n";
                w += "parameters none\nparameter_count 0\n";
                samples.push_back({d, w});
            }
        }
    }
    return samples;
}

void write_defaults(std::ofstream& out) {
    for (zoz7::tools::Material_Info const* material : zoz7::tools::all_materials()) {
        for (zoz7::tools::Field_Info const& field : material->fields) {
            out << "default " << material->name << " " << field.name;
            switch (field.kind) {
                case zoz7::tools::Field_Kind::color:
                    out << " " << hex(field.start.color.r) << " " << hex(field.start.color.g) << " "
                        << hex(field.start.color.b);
                    break;
                case zoz7::tools::Field_Kind::scalar:
                    out << " " << hex(field.start.scalar);
                    break;
                case zoz7::tools::Field_Kind::index:
                    out << " " << field.start.index;
                    break;
            }
            out << "\n";
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zoz7-check-data FILE [COUNT]\n");
        return 2;
    }
    int const count = argc == 3 ? std::atoi(argv[2]) : 1200;
    std::ofstream out(argv[1]);
    if (count <= 0 || !out) {
        std::fprintf(stderr, "zoz7-check-data: bad count or cannot write %s\n", argv[1]);
        return 1;
    }
    write_defaults(out);
    Sample_Maker maker;
    std::vector<Sample_Text> const grouping = grouping_samples(count);
    int const total = count + static_cast<int>(grouping.size());
    long pows = 0;
    for (int i = 0; i < total; ++i) {
        Sample_Text const text =
            i < count ? maker.next(true) : grouping[static_cast<std::size_t>(i - count)];
        zoz7::tools::Sample sample(zoz7::tools::parse_description(text.description));
        stand_in::Call_Log log;
        recorded_pows().clear();
        record_pows(true);
        OL_RGBA const result = sample.shade(log);
        record_pows(false);
        out << text.words;
        for (Pow_Call const& call : recorded_pows()) {
            out << "pow " << hex(call.x) << " " << hex(call.y) << " " << hex(call.result) << "\n";
        }
        pows += static_cast<long>(recorded_pows().size());
        out << "result " << hex_words(result) << "\n";
        for (stand_in::Call const& call : log.calls) {
            out << call_words(sample, call) << "\n";
        }
        out << "camera_after " << static_cast<int>(sample.scene().camera().precision())
            << "\nend\n";
    }
    if (pows == 0) {
        std::fprintf(stderr, "zoz7-check-data: no pow call was seen; is pow interposed?\n");
        return 1;
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "zoz7-check-data: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d samples, %ld pow calls\n", argv[1], total, pows);
    return 0;
}
