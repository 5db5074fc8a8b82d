// mkshow --show DIR --settingsbox FILE
// mkshow --bench-movie NAME FILE
// mkshow --bench-shows DIR
// mkshow --device-text FILE
// mkshow --music-pcm FILE, then --show DIR --music FILE.mp3
// Writes the sample show folder and the settings dialog's own movie, or one
// of the bench's movies (typical, still, empty, crowd), or a show folder for
// each of them (DIR/typical/, ...: the sample show with that movie), or the
// Wine bench's movie of device text (1280 x 720). --music-pcm writes the
// show's music as raw 44.1 kHz 16-bit mono PCM for lame to encode; --music
// puts lame's MP3 of it into the show's movie.
#include "bench_movies.h"
#include "device_text_movie.h"
#include "sample_music.h"
#include "sample_show_files.h"
#include "sound.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

bool writeFile(const std::string& path, const swfwriter::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) std::fprintf(stderr, "mkshow: cannot write %s\n", path.c_str());
    return bool(out);
}

int usage() {
    std::fprintf(stderr, "usage: mkshow [--show DIR] [--settingsbox FILE]\n"
                         "       mkshow --bench-movie typical|still|empty|crowd FILE\n"
                         "       mkshow --bench-shows DIR\n"
                         "       mkshow --device-text FILE\n"
                         "       mkshow --music-pcm FILE | --show DIR --music FILE.mp3\n");
    return 2;
}

swfwriter::Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return swfwriter::Bytes(std::istreambuf_iterator<char>(f), {});
}


}  // namespace

int main(int argc, char** argv) {
    std::string showDir, settingsBox, music, musicPcm;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--bench-movie" && i + 2 < argc) {
            mkshow::BenchMovie kind;
            if (!mkshow::benchMovieNamed(argv[i + 1], kind)) return usage();
            if (!writeFile(argv[i + 2], mkshow::benchMovie(kind))) return 1;
            i += 2;
        } else if (arg == "--bench-shows" && i + 1 < argc) {
            const std::string dir = argv[++i];
            try {
                for (const char* name : {"typical", "still", "empty", "crowd"}) {
                    mkshow::BenchMovie kind;
                    mkshow::benchMovieNamed(name, kind);
                    const std::string show = dir + "/" + name;
                    std::filesystem::create_directories(show);
                    mkshow::writeSampleShow(show);
                    if (!writeFile(show + "/Movie.swf", mkshow::benchMovie(kind))) return 1;
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "mkshow: %s\n", e.what());
                return 1;
            }
        } else if ((arg == "--show" || arg == "--settingsbox") && i + 1 < argc) {
            (arg == "--show" ? showDir : settingsBox) = argv[++i];
        } else if ((arg == "--music" || arg == "--music-pcm") && i + 1 < argc) {
            (arg == "--music" ? music : musicPcm) = argv[++i];
        } else if (arg == "--device-text" && i + 1 < argc) {
            if (!writeFile(argv[++i], mkshow::deviceTextMovie(1280, 720))) return 1;
        } else {
            return usage();
        }
    }
    if (!musicPcm.empty() && !writeFile(musicPcm, swfwriter::pcmBytes(mkshow::sampleMusic()))) return 1;
    if (showDir.empty() && settingsBox.empty()) return argc > 1 ? 0 : usage();
    try {
        if (!showDir.empty()) mkshow::writeSampleShow(showDir, music.empty() ? swfwriter::Bytes{} : readFile(music));
        if (!settingsBox.empty()) mkshow::writeSettingsBox(settingsBox);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkshow: %s\n", e.what());
        return 1;
    }
    return 0;
}
