// zoz7_msvc_samples COUNT JSONL WORDS: a fixed set of generated samples for
// the Microsoft ABI build's shading test (tools/check/data/generate.h),
// written twice: as zoz7-shade descriptions (JSONL), whose results on this
// machine are the expected ones, and as the words the Windows test reads.
// Each sample's WORDS record also lists every pow the library called while
// shading it here, with the arguments and this C library's result: where the
// Windows runtime's pow gives another result for those very arguments, that
// explains a mismatch.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tools/check/data/generate.h"
#include "tools/common/description.h"

int main(int argc, char** argv) {
    using namespace zoz7::samples;
    if (argc != 4) {
        std::fprintf(stderr, "usage: zoz7_msvc_samples COUNT JSONL WORDS\n");
        return 2;
    }
    int const count = std::atoi(argv[1]);
    std::ofstream jsonl(argv[2]);
    std::ofstream words_out(argv[3]);
    if (count <= 0 || !jsonl || !words_out) {
        std::fprintf(stderr, "zoz7_msvc_samples: bad count or cannot write the files\n");
        return 1;
    }
    Sample_Maker maker;
    long total_pows = 0;
    for (int i = 0; i < count; ++i) {
        Sample_Text const text = maker.next(false);
        // Shaded here, through the description zoz7-shade reads, to learn
        // which powers the library takes.
        zoz7::tools::Sample sample(zoz7::tools::parse_description(text.description));
        stand_in::Call_Log log;
        recorded_pows().clear();
        record_pows(true);
        sample.shade(log);
        record_pows(false);
        jsonl << text.description.dump() << "\n";
        words_out << text.words;
        for (Pow_Call const& call : recorded_pows()) {
            words_out << "pow " << hex(call.x) << " " << hex(call.y) << " " << hex(call.result)
                      << "\n";
        }
        words_out << "end\n";
        total_pows += static_cast<long>(recorded_pows().size());
    }
    if (total_pows == 0) {
        std::fprintf(stderr, "zoz7_msvc_samples: no pow call was seen; is pow interposed?\n");
        return 1;
    }
    std::printf("%d samples, %ld pow calls\n", count, total_pows);
    return jsonl && words_out ? 0 : 1;
}
