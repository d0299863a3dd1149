// What the preview's test files share: the host around every test, the
// scenes folder, and a folder of files for a test to write in.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace zoz7::preview::tests {

inline std::string const scenes = ZOZ7_PREVIEW_SCENES;

class Preview : public zoz7::test::Host_Test {};

class Png_Files : public Preview {
protected:
    Png_Files()
        : dir(std::filesystem::path(::testing::TempDir()) /
              ("zoz7_preview_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~Png_Files() override { std::filesystem::remove_all(dir); }

    // Nothing in dir but what the test put there.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir;
};

}  // namespace zoz7::preview::tests
