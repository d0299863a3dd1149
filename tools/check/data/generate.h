// A fixed set of generated samples, each written twice: as a zoz7-shade
// description (JSON), which the tools shade on this machine, and as
// whitespace-separated hex words that a Windows program reads with plain C
// stdio (tools/check/sample_file.h). The Microsoft ABI build's test and
// zoz7-check's data are both made from it.
//
// The samples cover all three materials, 0 to 20 lights (ambient,
// directional, point), textures that replace, modulate and blend, cameras of
// either precision or none yet, face normals, and NaNs with payloads, -0,
// subnormals and infinities among the numbers.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/types.h"
#include "tools/common/numbers.h"

namespace zoz7::samples {

// One sample: its description for zoz7-shade and its words.
struct Sample_Text {
    zoz7::tools::json description;
    std::string words;
};

// The samples of one seed, always the same ones in the same order.
class Sample_Maker {
public:
    explicit Sample_Maker(std::uint64_t seed = 0x7a6f7a37) : engine_(seed) {}

    // A camera without data is created by the host's allocate in shade. With
    // fresh_camera the sample expects that data to hold zero vectors, as a
    // new camera's data does before anyone sets it; otherwise it has the
    // vectors the sample draws, which the stand-in can give data made later.
    Sample_Text next(bool fresh_camera);

private:
    std::mt19937_64 engine_;
    int index_ = 0;
};

// Every pow the library calls while on, with its arguments and this C
// library's result.
struct Pow_Call {
    double x, y, result;
};
void record_pows(bool on);
std::vector<Pow_Call>& recorded_pows();

// Lower-case hex of the bits, without a prefix.
std::string hex(float x);
std::string hex(double x);
std::string hex_words(OL_RGBA const& c);

}  // namespace zoz7::samples
