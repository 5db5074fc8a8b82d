// swfrender --info run as a program: a file it cannot play gives the player's
// own sentence and a non-zero exit; a movie it can play lists its tags.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "swfwriter.h"

namespace {

namespace w = swfwriter;

struct ProgramRun {
    int exit_code = -1;
    std::string output;  // stdout and stderr
};

ProgramRun run_info(const std::string& file) {
    ProgramRun r;
    const std::string command = std::string("'") + SWFRENDER_PATH + "' --info '" + file + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

w::Bytes movie(std::vector<w::Tag> tags, uint8_t version) {
    w::Movie m;
    m.version = version;
    m.tags = std::move(tags);
    return w::encodeMovie(m);
}

TEST(SwfrenderInfo, SaysWhyAMovieCannotPlay) {
    const std::string text = "not a movie at all\n";
    const w::Tag abc = w::rawTag(82, {1, 0, 0, 0, 'm', 0, 0x10, 0x00, 0x2E, 0x00});
    struct Case {
        const char* what;
        w::Bytes bytes;
        int exit_code;
        const char* says;
    } cases[] = {
        {"AVM1 movie", movie({w::showFrame()}, 10), 0, "ShowFrame"},
        {"AVM1 movie with DoABC", movie({w::fileAttributes(0), abc, w::showFrame()}, 10), 0, "DoABC"},
        {"ActionScript 3 movie", movie({w::fileAttributes(0x08), abc, w::showFrame()}, 10), 2,
         "needs ActionScript 3"},
        {"text file", w::Bytes(text.begin(), text.end()), 2, "not a Flash movie"},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("swfrender-info-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "Movie.swf").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        ProgramRun r = run_info(path);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
