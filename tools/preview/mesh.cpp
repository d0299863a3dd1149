/*
 * Turns OBJ text into triangles and then puts them where the scene wants them. parse_obj first
 * runs Obj_Check over the text, which refuses faulty lines and lists the faces with their lines
 * and groups; tinyobjloader then parses the same text, and its faces are paired with that list by
 * position. place_mesh works on the result in place, moving corners and deriving normals. The two
 * share one convention: a NaN in the first normal's x marks a triangle without a full set of
 * normals, until place_mesh replaces it.
 */
#include "tools/preview/scene/mesh.h"

#include <tiny_obj_loader.h>

#include <charconv>
#include <cmath>
#include <string_view>

#include "tools/preview/scene/obj_text.h"

namespace zoz7::preview {

namespace {

constexpr double pi = 3.14159265358979323846;

using obj_text::fail_at;
using obj_text::for_lines;
using obj_text::read_number;

// The whole word must be one integer: "12a" stops from_chars before the end and is refused, as is
// a value too large for long. A leading minus is read, a leading plus is not.
bool read_index(std::string_view word, long& i) {
    auto const [end, ec] = std::from_chars(word.data(), word.data() + word.size(), i);
    return ec == std::errc() && end == word.data() + word.size() && !word.empty();
}

// What tinyobjloader's result is matched against: group is a position in Obj_Model::groups, and
// corners counts the polygon's corners before it is cut into triangles.
struct Face_Line {
    int line;
    std::size_t group;
    std::size_t corners;
};

// Every line of the file checked, in two passes (a face may name a vertex
// given after it): the faces in order, with their lines and groups.
class Obj_Check {
public:
    // The constructor does all the work and throws at the first fault. The first pass counts the
    // v, vt and vn lines of the whole file, which the second needs to judge positive indices; it
    // also adds the mtllib names to the model.
    Obj_Check(std::string const& text, std::string const& shown, std::uint64_t budget,
              Obj_Model& model)
        : shown_(shown), model_(model) {
        for_lines(text, [&](int line, std::vector<std::string_view> const& w) {
            if (w[0] == "v") {
                numbers(w, line, 3, 7, "vertex");
                ++counts_[0];
            } else if (w[0] == "vt") {
                numbers(w, line, 1, 3, "texture coordinate");
                ++counts_[1];
            } else if (w[0] == "vn") {
                numbers(w, line, 3, 3, "normal");
                ++counts_[2];
            } else if (w[0] == "f") {
                if (w.size() < 4) fail_at(shown_, line, "a face needs 3 corners or more");
                // A fan over c corners has c - 2 triangles, and w also holds the "f": a quad has 5
                // words and adds 2.
                triangles_ += w.size() - 3;
                // Tested at each face, so reading stops at the first one past the budget, before
                // tinyobjloader sees the text.
                if (triangles_ > budget) {
                    fail_at(shown_, line,
                            "the scene's meshes have more than " + std::to_string(budget) +
                                " triangles, the mesh budget (--mesh-budget raises it)");
                }
            } else if (w[0] == "mtllib") {
                if (w.size() < 2) fail_at(shown_, line, "mtllib names no file");
                model_.material_libraries.insert(model_.material_libraries.end(), w.begin() + 1,
                                                 w.end());
            }
        });
        // Groups in the order their first faces come: one without faces
        // needs no material.
        std::string group;
        std::array<std::size_t, 3> seen{};  // what a negative index counts back from
        for_lines(text, [&](int line, std::vector<std::string_view> const& w) {
            if (w[0] == "v" || w[0] == "vt" || w[0] == "vn") {
                ++seen[w[0] == "v" ? 0 : w[0] == "vt" ? 1 : 2];
            } else if (w[0] == "usemtl") {
                // tinyobjloader takes the name as the word after usemtl.
                group = w.size() > 1 ? std::string(w[1]) : std::string();
            } else if (w[0] == "f") {
                // seen holds the counts up to this line, so a negative index reaches back from
                // this face and not from the end of the file.
                for (std::size_t k = 1; k < w.size(); ++k) corner(w[k], line, seen);
                faces.push_back({line, group_of(group), w.size() - 1});
            }
        });
    }

    std::vector<Face_Line> faces;

private:
    // Takes the words after the keyword: between least and most of them, each a finite number.
    // When the two limits are equal the message gives one count instead of a range.
    void numbers(std::vector<std::string_view> const& w, int line, std::size_t least,
                 std::size_t most, char const* what) {
        if (w.size() - 1 < least || w.size() - 1 > most) {
            fail_at(shown_, line,
                    std::string("a ") + what + " takes " + std::to_string(least) +
                        (least == most ? "" : " to " + std::to_string(most)) + " numbers");
        }
        for (std::size_t k = 1; k < w.size(); ++k) {
            double x = 0.0;
            if (!read_number(w[k], x)) {
                fail_at(shown_, line, "\"" + std::string(w[k]) + "\" is not a number");
            }
            if (!std::isfinite(x)) {
                fail_at(shown_, line,
                        std::string("a ") + what + " must be finite, not " + std::string(w[k]));
            }
        }
    }

    // "v", "v/t", "v//n" or "v/t/n": each index in range, counted from 1,
    // or back from the last given when negative.
    void corner(std::string_view word, int line, std::array<std::size_t, 3> const& seen) {
        static char const* const names[3] = {"vertex", "texture coordinate", "normal"};
        static char const* const plurals[3] = {"vertices", "texture coordinates", "normals"};
        std::string_view const whole = word;
        std::size_t part = 0;
        // Each turn takes the text up to the next slash. For "1//3", part 0 checks 1 against the
        // vertices, part 1 is empty and passed over, and part 2 checks 3 against the normals.
        while (true) {
            std::size_t const slash = word.find('/');
            std::string_view const index = word.substr(0, slash);
            // This has to come before part is used below, since seen, counts_ and the name tables
            // have three entries each.
            if (part >= 3) fail_at(shown_, line, "a face corner has at most 3 indices");
            // An index left out, as in "1//3"; one at the end, as in "2/", is no corner.
            if (index.empty() && part > 0 && slash == std::string_view::npos) {
                fail_at(shown_, line, "\"" + std::string(whole) + "\" is not a face corner");
            }
            if (!(index.empty() && part > 0)) {
                long i = 0;
                if (!read_index(index, i) || i == 0) {
                    fail_at(shown_, line, "\"" + std::string(whole) + "\" is not a face corner");
                }
                // With 8 vertices in the file and 5 above this line, 8 is accepted and 9 refused,
                // while -5 is accepted and -6 refused.
                long const count = static_cast<long>(i < 0 ? seen[part] : counts_[part]);
                if ((i < 0 && -i > count) || i > count) {
                    fail_at(shown_, line,
                            std::string(names[part]) + " index " + std::to_string(i) +
                                " is out of range: " + std::to_string(count) + " " +
                                (count == 1 ? names[part] : plurals[part]) +
                                (i < 0 ? " before it" : " in the file"));
                }
            } else if (part == 0) {
                fail_at(shown_, line, "a face corner needs a vertex index");
            }
            if (slash == std::string_view::npos) break;
            word.remove_prefix(slash + 1);
            ++part;
        }
    }

    // Gives the position of the name, adding it when it is new. It is called for faces, not for
    // usemtl lines, which is what keeps groups in first-face order and leaves out those without
    // faces.
    std::size_t group_of(std::string const& name) {
        for (std::size_t k = 0; k < model_.groups.size(); ++k) {
            if (model_.groups[k] == name) return k;
        }
        model_.groups.push_back(name);
        return model_.groups.size() - 1;
    }

    // A reference to the caller's string, which must outlive this object; parse_obj keeps both
    // within one call.
    std::string const& shown_;
    Obj_Model& model_;
    std::array<std::size_t, 3> counts_{};  // v, vt, vn
    std::uint64_t triangles_ = 0;
};

// values counts single numbers, not items: 9 coordinates at 3 per item are 3 vertices, so indices
// 0 to 2 pass.
bool within(int index, std::size_t values, std::size_t per_item) {
    return index >= 0 && static_cast<std::size_t>(index) < values / per_item;
}

// The normal is returned unscaled, by the corners' counter-clockwise order, with its length, twice
// the triangle's area, in length. Corners in a line give 0, which callers must refuse before
// dividing by it.
Vec3 triangle_normal(std::array<Vec3, 3> const& c, double& length) {
    Vec3 const n = cross(c[1] - c[0], c[2] - c[0]);
    length = std::sqrt(dot(n, n));
    return n;
}

// Rotations about x, y and z by the angles in degrees, in that order: their
// sines and cosines worked out once for every corner and normal.
class Rotation {
public:
    explicit Rotation(Vec3 degrees)
        : cx_(std::cos(degrees.x * (pi / 180.0))),
          sx_(std::sin(degrees.x * (pi / 180.0))),
          cy_(std::cos(degrees.y * (pi / 180.0))),
          sy_(std::sin(degrees.y * (pi / 180.0))),
          cz_(std::cos(degrees.z * (pi / 180.0))),
          sz_(std::sin(degrees.z * (pi / 180.0))) {}

    // Each line builds the new vector from the old one before assigning it, so no half-turned
    // component is used. With 90 degrees about x alone, (0, 1, 0) becomes (0, 0, 1).
    Vec3 operator()(Vec3 v) const {
        v = {v.x, v.y * cx_ - v.z * sx_, v.y * sx_ + v.z * cx_};
        v = {v.x * cy_ + v.z * sy_, v.y, -v.x * sy_ + v.z * cy_};
        return {v.x * cz_ - v.y * sz_, v.x * sz_ + v.y * cz_, v.z};
    }

private:
    double cx_, sx_, cy_, sy_, cz_, sz_;
};

}  // namespace

Obj_Model parse_obj(std::string const& text, std::string const& shown,
                    std::uint64_t triangle_budget) {
    Obj_Model model;
    model.file = shown;
    Obj_Check const check(text, shown, triangle_budget, model);
    if (check.faces.empty()) throw Description_Error(shown + ": no faces (f lines)");

    tinyobj::ObjReaderConfig config;
    config.triangulate = false;  // fans are made here, so that each triangle knows its line
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    // The materials are read apart (mtl.h); an empty library leaves every
    // usemtl unresolved, which is only a warning here.
    if (!reader.ParseFromString(text, "", config)) {
        throw Description_Error(shown + ": " + reader.Error());
    }
    tinyobj::attrib_t const& a = reader.GetAttrib();
    std::size_t faces = 0;
    for (tinyobj::shape_t const& s : reader.GetShapes()) faces += s.mesh.num_face_vertices.size();
    // The faces are paired by order alone, so the counts must agree: otherwise check.faces[face++]
    // could run past its end or give a triangle another face's line and group.
    if (faces != check.faces.size()) {
        throw Description_Error(shown + ": tinyobjloader read " + std::to_string(faces) +
                                " faces of the file's " + std::to_string(check.faces.size()));
    }

    std::size_t total = 0;
    for (Face_Line const& f : check.faces) total += f.corners - 2;
    model.triangles.reserve(total);
    std::size_t face = 0;
    for (tinyobj::shape_t const& s : reader.GetShapes()) {
        std::size_t first = 0;
        for (unsigned char const n : s.mesh.num_face_vertices) {
            Face_Line const& f = check.faces[face++];
            // n is an unsigned char, so a face of more than 255 corners cannot match and is
            // refused here too.
            if (n != f.corners) {
                fail_at(shown, f.line, "tinyobjloader read " + std::to_string(n) + " corners");
            }
            auto const position = [&](tinyobj::index_t i) {
                auto const k = static_cast<std::size_t>(i.vertex_index) * 3;
                return Vec3{a.vertices[k], a.vertices[k + 1], a.vertices[k + 2]};
            };
            // The fan keeps the first corner and steps along the rest: a quad with corners 0, 1,
            // 2, 3 gives (0, 1, 2) and (0, 2, 3), both in the polygon's own order.
            for (std::size_t k = 1; k + 1 < n; ++k) {
                tinyobj::index_t const corner[3] = {s.mesh.indices[first],
                                                    s.mesh.indices[first + k],
                                                    s.mesh.indices[first + k + 1]};
                Mesh_Triangle t;
                t.line = f.line;
                t.group = f.group;
                bool normals = true, uvs = true;
                for (std::size_t c = 0; c < 3; ++c) {
                    // What the check above let through, tinyobjloader may
                    // still read otherwise ("2/" say): its indices are
                    // held to its own arrays.
                    if (!within(corner[c].vertex_index, a.vertices.size(), 3) ||
                        !(corner[c].normal_index < 0 ||
                          within(corner[c].normal_index, a.normals.size(), 3)) ||
                        !(corner[c].texcoord_index < 0 ||
                          within(corner[c].texcoord_index, a.texcoords.size(), 2))) {
                        fail_at(shown, f.line, "tinyobjloader read an index out of range");
                    }
                    t.corners[c] = position(corner[c]);
                    normals = normals && corner[c].normal_index >= 0;
                    uvs = uvs && corner[c].texcoord_index >= 0;
                }
                // A second loop, because normals and uvs are settled only once all three corners
                // have been looked at: one corner lacking either drops it for the whole triangle.
                for (std::size_t c = 0; c < 3; ++c) {
                    if (normals) {
                        auto const j = static_cast<std::size_t>(corner[c].normal_index) * 3;
                        t.normals[c] = {a.normals[j], a.normals[j + 1], a.normals[j + 2]};
                    }
                    if (uvs) {
                        auto const j = static_cast<std::size_t>(corner[c].texcoord_index) * 2;
                        t.uv[c] = {a.texcoords[j], a.texcoords[j + 1]};
                    } else {
                        t.uv[c] = {c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0};
                    }
                }
                // A corner without a normal leaves the whole triangle flat.
                if (!normals) t.normals[0].x = std::nan("");
                double length = 0.0;
                triangle_normal(t.corners, length);
                // Written as a negation so that a NaN length is refused along with 0; isfinite
                // catches lengths that overflowed.
                if (!(length > 0.0) || !std::isfinite(length)) {
                    fail_at(shown, f.line, "a degenerate triangle (its corners are in a line)");
                }
                model.triangles.push_back(t);
            }
            // indices is one flat list for the shape, so the next polygon starts n entries further
            // on.
            first += n;
        }
    }
    return model;
}

std::vector<std::size_t> materials_of(Object_Setup const& o) {
    return o.mesh ? o.mesh->group_materials : std::vector<std::size_t>{o.material};
}

// Changes the model it is given, so placing the same one twice would apply the transform twice.
// When it throws, the triangles before the faulty one have already been moved.
void place_mesh(Obj_Model& model, Mesh_Transform const& m) {
    Rotation const rotate(m.rotation);
    auto const move = [&](Vec3 p) {
        return rotate({p.x * m.scale.x, p.y * m.scale.y, p.z * m.scale.z}) + m.translation;
    };
    // An odd number of negative scales mirrors: (-1, 1, 1) has product -1, while (-1, -1, 1) has
    // product 1 and is just a half turn about z.
    bool const mirrored = m.scale.x * m.scale.y * m.scale.z < 0.0;
    for (Mesh_Triangle& t : model.triangles) {
        for (Vec3& c : t.corners) {
            c = move(c);
            // The comparisons are negated as a whole so that a NaN coordinate, which fails each of
            // them, is refused as well.
            if (!(std::fabs(c.x) <= max_coordinate && std::fabs(c.y) <= max_coordinate &&
                  std::fabs(c.z) <= max_coordinate)) {
                fail_at(model.file, t.line,
                        "a corner more than 1e15 from the origin once placed, past what the "
                        "ray tracer's single precision holds");
            }
        }
        double length = 0.0;
        // Taken from the moved corners, since an uneven scale tilts the plane and can flatten a
        // triangle that was sound in the model.
        Vec3 const n = triangle_normal(t.corners, length);
        if (!(length > 0.0) || !std::isfinite(length)) {
            fail_at(model.file, t.line, "a triangle the mesh's scale makes degenerate");
        }
        // Mirroring reverses the corners' winding. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) face
        // +z; with x scaled by -1 their cross product points to -z, and the factor -1 turns it
        // back.
        t.face_normal = n * ((mirrored ? -1.0 : 1.0) / length);
        if (std::isnan(t.normals[0].x)) {
            t.normals = {t.face_normal, t.face_normal, t.face_normal};
            continue;
        }
        for (Vec3& v : t.normals) {
            // Normals are divided by the scale where corners are multiplied, so that they stay
            // perpendicular: under scale (2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0) before
            // rotation. This relies on no scale being 0.
            Vec3 const turned = rotate({v.x / m.scale.x, v.y / m.scale.y, v.z / m.scale.z});
            double const l = std::sqrt(dot(turned, turned));
            // A zero normal in the file: the face's own, rather than none.
            v = l > 0.0 && std::isfinite(l) ? turned * (1.0 / l) : t.face_normal;
        }
    }
}

}  // namespace zoz7::preview
