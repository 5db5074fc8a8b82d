// mkshow --show DIR --settingsbox FILE
// Writes the sample show folder and the settings dialog's own movie.
#include "sample_artwork.h"
#include "sample_show_files.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const void* data, size_t size) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const fs::path& path, const swfwriter::Bytes& b) { writeFile(path, b.data(), b.size()); }
void writeFile(const fs::path& path, const std::string& s) { writeFile(path, s.data(), s.size()); }

int usage() {
    std::fprintf(stderr, "usage: mkshow [--show DIR] [--settingsbox FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string showDir, settingsBox;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--show" || arg == "--settingsbox") && i + 1 < argc) {
            (arg == "--show" ? showDir : settingsBox) = argv[++i];
        } else {
            return usage();
        }
    }
    if (showDir.empty() && settingsBox.empty()) return usage();
    try {
        if (!showDir.empty()) {
            fs::path dir = showDir;
            writeFile(dir / "Movie.swf", mkshow::showMovie());
            writeFile(dir / "Data.dat", mkshow::dataDat());
            writeFile(dir / "Settings.txt", mkshow::settingsTxt());
            writeFile(dir / "Preview.bmp", mkshow::previewBmp());
            writeFile(dir / "Icon.ico", mkshow::iconIco());
        }
        if (!settingsBox.empty()) writeFile(settingsBox, mkshow::settingsBoxMovie());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkshow: %s\n", e.what());
        return 1;
    }
    return 0;
}
