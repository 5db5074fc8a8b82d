// Characters a movie takes from other movies (ImportAssets): the exporting
// movie is read from the importer's folder and its exported characters are
// bound under the importer's ids.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "swf/format/movie.h"

namespace swf::player {

// A file of the movie's folder by its relative name; false when there is none.
using ReadFile = std::function<bool(const std::string& name, std::vector<uint8_t>& out)>;

// Binds every import of movie, whose own file is `url` (a path in the
// folder that files reads; library names are taken from its folder, by the
// load path rule, and those it refuses are added to refused). A library's own imports are bound first, a few levels deep;
// a library that imports a movie already on the way there binds nothing of
// it. An unreadable or damaged library leaves the import unbound and the
// movie plays without it. The movie's own definitions keep their ids.
void bind_imports(format::Movie& movie, const std::string& url, const ReadFile& files,
                  std::vector<std::string>& refused);

// The library movies movie took characters from, movie's own imports first,
// then theirs.
std::vector<const format::Movie*> libraries_of(const format::Movie& movie);

}  // namespace swf::player
