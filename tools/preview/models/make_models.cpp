// Writes the sample models of examples/models: OBJ and MTL files made here
// rather than taken from elsewhere, so that every byte of them is ours.
//   zoz7_make_models FOLDER
// A test writes them again and compares them with the ones in the tree.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/preview/image/image.h"
#include "tools/preview/image/png_encode.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Six significant digits: the same text whichever libm gave the last bit.
std::string n(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", std::fabs(x) < 5e-7 ? 0.0 : x);
    return text;
}

bool write(std::string const& path, std::string const& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

// A cube two units across: quads with texture coordinates and no normals,
// so that it is shaded flat; its top is a group of its own.
std::string cube_obj() {
    std::ostringstream o;
    o << "# zoz7 sample: a cube of quads, no normals (shaded flat), two material groups\n"
         "mtllib cube.mtl\n";
    for (int i = 0; i < 8; ++i) {
        o << "v " << (i & 1 ? 1 : -1) << " " << (i & 2 ? 1 : -1) << " " << (i & 4 ? 1 : -1) << "\n";
    }
    o << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    o << "usemtl painted\n";
    // Counter-clockwise seen from outside.
    char const* const sides[] = {"1/1 5/2 7/3 3/4", "2/1 4/2 8/3 6/4", "1/1 2/2 6/3 5/4",
                                 "5/1 6/2 8/3 7/4", "1/1 3/2 4/3 2/4"};
    for (char const* s : sides) o << "f " << s << "\n";
    o << "usemtl lid\nf 3/1 7/2 8/3 4/4\n";
    return o.str();
}

std::string cube_mtl() {
    return "# zoz7 sample: the cube's materials\n"
           "newmtl painted\n"
           "Ka 0.05 0.05 0.05\n"
           "Kd 0.2 0.45 0.8\n"
           "Ks 0.3 0.3 0.3\n"
           "Ns 24\n"
           "d 1\n"
           "illum 2\n"
           "\n"
           "newmtl lid\n"
           "Ka 0.05 0.05 0.05\n"
           "Kd 1 1 1\n"
           "Ks 0.1 0.1 0.1\n"
           "Ns 8\n"
           "map_Kd -s 2 2 1 checker.png\n";
}

// A torus of radii 1 and 0.4 with smooth normals and texture coordinates
// around both circles.
std::string torus_obj() {
    int const around = 32, across = 16;
    double const big = 1.0, small = 0.4;
    std::ostringstream o;
    o << "# zoz7 sample: a torus with normals and texture coordinates\nmtllib torus.mtl\n";
    for (int i = 0; i <= around; ++i) {
        double const a = 2.0 * pi * i / around;
        for (int j = 0; j <= across; ++j) {
            double const b = 2.0 * pi * j / across;
            double const ring = big + small * std::cos(b);
            o << "v " << n(ring * std::cos(a)) << " " << n(small * std::sin(b)) << " "
              << n(-ring * std::sin(a)) << "\n";
            o << "vn " << n(std::cos(b) * std::cos(a)) << " " << n(std::sin(b)) << " "
              << n(-std::cos(b) * std::sin(a)) << "\n";
            o << "vt " << n(static_cast<double>(i) / around) << " "
              << n(static_cast<double>(j) / across) << "\n";
        }
    }
    o << "usemtl gold\n";
    auto const k = [&](int i, int j) { return std::to_string(i * (across + 1) + j + 1); };
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            std::string const c[4] = {k(i, j), k(i + 1, j), k(i + 1, j + 1), k(i, j + 1)};
            o << "f";
            for (int m : {0, 1, 2, 3}) o << " " << c[m] << "/" << c[m] << "/" << c[m];
            o << "\n";
        }
    }
    return o.str();
}

std::string torus_mtl() {
    return "# zoz7 sample: the torus's material\n"
           "newmtl gold\n"
           "Ka 0.1 0.08 0.02\n"
           "Kd 0.75 0.55 0.15\n"
           "Ks 0.9 0.8 0.5\n"
           "Ke 0 0 0\n"
           "Ns 64\n"
           "d 1\n";
}

// 8 x 8 texels, squares of 2.
zoz7::preview::Rgba8_Image checker() {
    zoz7::preview::Rgba8_Image image;
    image.width = image.height = 8;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t const v = ((x / 2 + y / 2) % 2) != 0 ? 230 : 40;
            image.pixels.insert(image.pixels.end(), {v, v, v, 255});
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zoz7_make_models FOLDER\n";
        return 2;
    }
    std::string const dir = argv[1];
    std::vector<std::uint8_t> const png = zoz7::preview::encode_png(checker(), {}, 1);
    bool ok = write(dir + "/cube.obj", cube_obj()) && write(dir + "/cube.mtl", cube_mtl()) &&
              write(dir + "/torus.obj", torus_obj()) && write(dir + "/torus.mtl", torus_mtl()) &&
              write(dir + "/checker.png", std::string(png.begin(), png.end()));
    if (!ok) {
        std::cerr << "zoz7_make_models: cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
