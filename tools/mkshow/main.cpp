// mkshow --show DIR --settingsbox FILE --device-text FILE
// Writes the sample show folder, the settings dialog's own movie and the
// Wine bench's movie of device text (1280 x 720).
#include "device_text_movie.h"
#include "sample_show_files.h"

#include <fstream>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: mkshow [--show DIR] [--settingsbox FILE] [--device-text FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string showDir, settingsBox, deviceText;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--show" || arg == "--settingsbox") && i + 1 < argc) {
            (arg == "--show" ? showDir : settingsBox) = argv[++i];
        } else if (arg == "--device-text" && i + 1 < argc) {
            deviceText = argv[++i];
        } else {
            return usage();
        }
    }
    if (showDir.empty() && settingsBox.empty() && deviceText.empty()) return usage();
    try {
        if (!showDir.empty()) mkshow::writeSampleShow(showDir);
        if (!settingsBox.empty()) mkshow::writeSettingsBox(settingsBox);
        if (!deviceText.empty()) {
            const swfwriter::Bytes movie = mkshow::deviceTextMovie(1280, 720);
            std::ofstream out(deviceText, std::ios::binary);
            out.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
            if (!out) throw std::runtime_error("cannot write " + deviceText);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkshow: %s\n", e.what());
        return 1;
    }
    return 0;
}
