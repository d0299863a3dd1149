#include "tools/preview/serve/presets_api.h"

#include <httplib.h>

#include "tools/preview/scene/presets.h"

namespace zoz7::preview {

void serve_presets(httplib::Request const&, httplib::Response& res) {
    // The library is built in, so its JSON is made once.
    static std::string const text = presets_json();
    res.set_content(text, "application/json");
}

}  // namespace zoz7::preview
