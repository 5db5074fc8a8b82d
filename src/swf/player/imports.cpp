#include "swf/player/imports.h"

#include <algorithm>
#include <span>

#include "swf/format/parse.h"

namespace swf::player {

namespace {

// Libraries that import libraries: deeper ones are not read, nor more than
// so many files for one movie.
constexpr int kMaxImportNesting = 8;
constexpr int kMaxLibraryReads = 64;

// name resolved against the folder of `from` (both relative, '/' or '\').
std::string beside(const std::string& from, const std::string& name) {
    size_t slash = from.find_last_of("/\\");
    return slash == std::string::npos ? name : from.substr(0, slash + 1) + name;
}

struct Binding {
    const ReadFile& files;
    std::vector<std::string> chain;  // the importers on the way to this movie
    int reads = 0;
};

void bind(format::Movie& movie, const std::string& url, Binding& b) {
    std::vector<std::string>& chain = b.chain;
    if (!b.files || static_cast<int>(chain.size()) > kMaxImportNesting) return;
    chain.push_back(url);
    for (format::Import& im : movie.imports) {
        const std::string name = beside(url, im.url);
        if (std::find(chain.begin(), chain.end(), name) != chain.end()) continue;
        std::vector<uint8_t> bytes;
        if (++b.reads > kMaxLibraryReads || !b.files(name, bytes)) continue;
        std::string error;
        std::unique_ptr<format::Movie> library = format::parse_movie(std::span<const uint8_t>(bytes), error);
        if (!library) continue;
        bind(*library, name, b);
        im.library = std::shared_ptr<const format::Movie>(std::move(library));
        const format::Movie& lib = *im.library;
        for (const auto& [id, symbol] : im.assets) {
            auto exported = lib.exports.find(symbol);
            if (exported == lib.exports.end()) continue;
            const uint16_t there = exported->second;
            // A library's character may itself be one it imported.
            auto from = lib.imported.find(there);
            const format::Movie* home = from != lib.imported.end() ? from->second : &lib;
            auto ch = lib.dictionary.find(there);
            if (ch == lib.dictionary.end() || !movie.dictionary.emplace(id, ch->second).second) continue;
            movie.imported[id] = home;
            if (auto s = lib.sounds.find(there); s != lib.sounds.end()) movie.sounds.emplace(id, s->second);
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

void bind_imports(format::Movie& movie, const std::string& url, const ReadFile& files) {
    Binding b{files, {}, 0};
    bind(movie, url, b);
}

std::vector<const format::Movie*> libraries_of(const format::Movie& movie) {
    std::vector<const format::Movie*> out;
    collect(movie, out);
    return out;
}

}  // namespace swf::player
