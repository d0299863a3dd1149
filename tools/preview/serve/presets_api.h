// GET /api/presets: the presets library for the page, behind the same
// token and checks as every other request of the editor's API.
#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace zoz7::preview {

// {"presets": [{"name", "kind", "title", "material"}, ...]}: each material
// as a scene writes it under "materials" (presets.h).
void serve_presets(httplib::Request const& req, httplib::Response& res);

}  // namespace zoz7::preview
