// The generated samples as the Windows test reads them (the words file of
// zoz7_msvc_samples, read by tools/check/sample_file.h, and zoz7-shade's
// results for the same samples), and what it builds of each to shade it on
// the stand-in host.
#pragma once

#include <stdint.h>

#include "core/counted.h"
#include "host/ruvoz7.h"
#include "platform/windows/msvc/host/stand_in.h"
#include "tools/check/sample_file.h"

namespace zoz7::msvc_test {

using zoz7::samples::Light_Setting;
using zoz7::samples::Pow_Call;
using zoz7::samples::read_samples;
using zoz7::samples::Sample;

// Reads the rgba bits of zoz7-shade's result lines; false when there are
// not count of them.
bool read_expected(char const* path, uint32_t (*expected)[4], int count);

// One sample built on the stand-in host.
class Built_Sample {
public:
    explicit Built_Sample(Sample const& sample);
    Built_Sample(Built_Sample const&) = delete;
    Built_Sample& operator=(Built_Sample const&) = delete;

    // The library's shade, through the record's vtable.
    OL_RGBA shade() const;
    bool complete() const { return complete_; }

private:
    Sample const& sample_;
    OL_Material material_;
    stand_in::Light_List lights_;
    stand_in::Scene scene_;
    bool complete_;
};

// The handle of material k (0, 1, 2), built by the library.
OL_Material make_material(int material);

}  // namespace zoz7::msvc_test
