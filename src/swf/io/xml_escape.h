// Text written into XML and HTML: the five characters with meaning there
// become their entities; everything else is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace swf::io {

void append_xml_escaped(std::string& out, std::string_view text);

inline std::string escape_xml(std::string_view text) {
    std::string out;
    append_xml_escaped(out, text);
    return out;
}

}  // namespace swf::io
