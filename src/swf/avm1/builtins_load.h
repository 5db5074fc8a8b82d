// Helpers of the loaders: which names may be loaded, and the URL-encoded
// variables format of LoadVars and loadVariables.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace swf::avm1 {

class Interp;
struct Value;

// The load path rule: whether a movie may read the file url names, a
// relative path inside the movie's folder or its subfolders ('/' or '\\'
// between steps). URLs of any scheme, drive letters, absolute and UNC paths,
// ".." steps that leave the folder and Windows device names (CON, COM1.txt,
// aux ...) as any step are refused. path (when given) gets
// the file's path in the folder, its steps joined by '/'. A url of a file in
// a subfolder is relative to that file (from: its path, as path gives it).
bool local_file_name(const std::string& url, std::string* path = nullptr, const std::string& from = "");
// Every byte but letters and digits as %XX (as escape() does).
std::string url_escape(const std::string& s);
// A form field (application/x-www-form-urlencoded): letters, digits and
// "*-._" stay, a space is '+', every other byte %XX.
std::string form_escape(const std::string& s);
// %XX and '+' back to bytes.
std::string url_unescape(const std::string& s);
// A loaded file's bytes as text: by its byte order mark (UTF-8, UTF-16 LE
// or BE), else UTF-8 when the bytes are valid UTF-8, else code page 1252.
std::string loaded_text(const std::string& bytes);
// "a=1&b=two" to its name/value pairs in order, decoded.
std::vector<std::pair<std::string, std::string>> decode_variables(const std::string& text);
// A value as it arrives after travelling between movies: dates and XML
// rebuilt, clips gone, objects and functions as their enumerable properties.
Value amf_copy(Interp& I, const Value& v);

}  // namespace swf::avm1
