// mkshow --show DIR --settingsbox FILE
// mkshow --bench-movie NAME FILE
// Writes the sample show folder and the settings dialog's own movie, or one
// of the bench's movies (typical, still, empty, crowd).
#include "bench_movies.h"
#include "sample_show_files.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: mkshow [--show DIR] [--settingsbox FILE]\n"
                         "       mkshow --bench-movie typical|still|empty|crowd FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string showDir, settingsBox;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--bench-movie" && i + 2 < argc) {
            mkshow::BenchMovie kind;
            if (!mkshow::benchMovieNamed(argv[i + 1], kind)) return usage();
            const swfwriter::Bytes bytes = mkshow::benchMovie(kind);
            std::ofstream out(argv[i + 2], std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "mkshow: cannot write %s\n", argv[i + 2]);
                return 1;
            }
            i += 2;
        } else if ((arg == "--show" || arg == "--settingsbox") && i + 1 < argc) {
            (arg == "--show" ? showDir : settingsBox) = argv[++i];
        } else {
            return usage();
        }
    }
    if (showDir.empty() && settingsBox.empty()) return argc > 1 ? 0 : usage();
    try {
        if (!showDir.empty()) mkshow::writeSampleShow(showDir);
        if (!settingsBox.empty()) mkshow::writeSettingsBox(settingsBox);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkshow: %s\n", e.what());
        return 1;
    }
    return 0;
}
