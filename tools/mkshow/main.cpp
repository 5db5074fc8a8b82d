// mkshow --show DIR --settingsbox FILE
// Writes the sample show folder and the settings dialog's own movie.
#include "sample_show_files.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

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
        if (!showDir.empty()) mkshow::writeSampleShow(showDir);
        if (!settingsBox.empty()) mkshow::writeSettingsBox(settingsBox);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkshow: %s\n", e.what());
        return 1;
    }
    return 0;
}
