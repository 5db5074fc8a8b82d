// mkshow [--show DIR [--music FILE.mp3]] [--settingsbox FILE] [--music-pcm FILE]
// Writes the sample show folder and the settings dialog's own movie.
// --music-pcm writes the show's music as raw 44.1 kHz 16-bit mono PCM for
// lame to encode; --music puts lame's MP3 of it into the show's movie.
#include "sample_music.h"
#include "sample_show_files.h"
#include "sound.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: mkshow [--show DIR [--music FILE.mp3]] [--settingsbox FILE] [--music-pcm FILE]\n");
    return 2;
}

swfwriter::Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return swfwriter::Bytes(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const std::string& path, const swfwriter::Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    std::string showDir, settingsBox, music, musicPcm;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--show") showDir = argv[++i];
        else if (arg == "--settingsbox") settingsBox = argv[++i];
        else if (arg == "--music") music = argv[++i];
        else if (arg == "--music-pcm") musicPcm = argv[++i];
        else return usage();
    }
    if (showDir.empty() && settingsBox.empty() && musicPcm.empty()) return usage();
    try {
        if (!musicPcm.empty()) writeFile(musicPcm, swfwriter::pcmBytes(mkshow::sampleMusic()));
        if (!showDir.empty()) mkshow::writeSampleShow(showDir, music.empty() ? swfwriter::Bytes{} : readFile(music));
        if (!settingsBox.empty()) mkshow::writeSettingsBox(settingsBox);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkshow: %s\n", e.what());
        return 1;
    }
    return 0;
}
