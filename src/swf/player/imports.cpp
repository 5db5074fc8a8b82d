#include "swf/player/imports.h"

#include <algorithm>
#include <span>

#include "swf/avm1/builtins_load.h"
#include "swf/format/parse.h"

namespace swf::player {

namespace {

// Libraries that import libraries: deeper ones are not read, nor more than
// so many files for one movie.
constexpr int kMaxImportNesting = 8;
constexpr int kMaxLibraryReads = 64;

struct Binding {
    const ReadFile& files;
    std::vector<std::string>& refused;
    std::vector<std::string> chain;  // the importers on the way to this movie
    int reads = 0;
};

void bind_library_imports(format::Movie& movie, const std::string& url, Binding& b) {
    std::vector<std::string>& chain = b.chain;
    if (!b.files || static_cast<int>(chain.size()) > kMaxImportNesting) return;
    chain.push_back(url);
    for (format::Import& im : movie.imports) {
        std::string name;
        if (!avm1::local_file_name(im.url, &name, url)) {
            b.refused.push_back(im.url);
            continue;
        }
        if (std::find(chain.begin(), chain.end(), name) != chain.end()) continue;
        std::vector<uint8_t> bytes;
        if (++b.reads > kMaxLibraryReads || !b.files(name, bytes)) continue;
        std::string error;
        std::unique_ptr<format::Movie> library = format::parse_movie(std::span<const uint8_t>(bytes), error);
        if (!library) continue;
        bind_library_imports(*library, name, b);
        im.library = std::shared_ptr<const format::Movie>(std::move(library));
        const format::Movie& lib = *im.library;
        for (const auto& [id, symbol] : im.assets) {
            auto exported = lib.exports.find(symbol);
            if (exported == lib.exports.end()) continue;
            const uint16_t there = exported->second;
            // A library's character may itself be one it imported.
            auto from = lib.imported.find(there);
            const format::Movie* home = from != lib.imported.end() ? from->second : &lib;
            // A sound is no character of the dictionary: it is the importer's
            // under the id it asked for, as its own DefineSound would be.
            if (auto s = lib.sounds.find(there); s != lib.sounds.end()) {
                if (!movie.sounds.emplace(id, s->second).second) continue;
            } else {
                auto ch = lib.dictionary.find(there);
                if (ch == lib.dictionary.end() || !movie.dictionary.emplace(id, ch->second).second) continue;
                movie.imported[id] = home;
            }
            // Scripts of the importer reach it by the name it was exported under.
            movie.exports.emplace(symbol, id);
            movie.export_frames.emplace(symbol, im.frame);
        }
    }
    chain.pop_back();
}

void collect(const format::Movie& movie, std::vector<const format::Movie*>& out) {
    for (const format::Import& im : movie.imports)
        if (im.library && std::find(out.begin(), out.end(), im.library.get()) == out.end()) out.push_back(im.library.get());
    for (const format::Import& im : movie.imports)
        if (im.library) collect(*im.library, out);
}

}  // namespace

void bind_imports(format::Movie& movie, const std::string& url, const ReadFile& files,
                  std::vector<std::string>& refused) {
    Binding b{files, refused, {}, 0};
    bind_library_imports(movie, url, b);
}

std::vector<const format::Movie*> libraries_of(const format::Movie& movie) {
    std::vector<const format::Movie*> out;
    collect(movie, out);
    return out;
}

}  // namespace swf::player
