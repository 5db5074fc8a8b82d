// Just enough TOML for the corpus's test.toml files: tables, arrays of
// tables, dotted and quoted keys, inline tables, scalars. Every value is kept
// as text under its full key path, parts joined with '|' because quoted parts
// may hold dots; arrays of tables get an index part
// ("image_comparisons|output.01|checks|0|tolerance"). A table header is a key
// of its own with an empty value, so that a table without keys is seen.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace conformance {

using Toml = std::map<std::string, std::string>;

Toml parse_toml(const std::string& text);

std::optional<long long> toml_int(const Toml& t, const std::string& key);
std::optional<std::string> toml_string(const Toml& t, const std::string& key);
bool toml_bool(const Toml& t, const std::string& key);

}  // namespace conformance
