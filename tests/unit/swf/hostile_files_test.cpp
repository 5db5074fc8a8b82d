// What a movie reads from outside: the names its loads may use, files that
// are not files, and pictures whose decoder tables lie.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

#include "movies.h"
#include "swf/avm1/builtins_load.h"
#include "swf/io/file.h"

namespace {

using namespace swftest;

TEST(LoadNames, WindowsDevicesAreRefusedInEverySpelling) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"COM1", false},        {"com9", false},          {"Aux", false},          {"NUL", false},
        {"con", false},         {"PRN", false},           {"LPT3", false},         {"CON.txt", false},
        {"aux.data.xml", false}, {"COM1 ", false},        {"nul.", false},         {"LPT1 . txt", false},
        {"CONIN$", false},      {"conout$", false},       {"CLOCK$", false},       {"COM\xC2\xB9", false},
        {"sub/COM2.dat", false}, {"con\\data.xml", false}, {"a/b/PRN", false},     {".. ", false},
        {"sub/.../x", false},   {"COM10", true},          {"COM0", true},          {"LPT", true},
        {"console.txt", true},  {"auxiliary", true},      {"com1x.txt", true},     {"nul_data.txt", true},
        {"sub/data.txt", true}, {"x.con", true},          {"a..b.txt", true},      {"CONIN", true},
    };
    for (const auto& c : cases) EXPECT_EQ(swf::avm1::local_file_name(c.name), c.ok) << c.name;
}

class TempFolder {
public:
    TempFolder() {
        char tmpl[] = "/tmp/swf-files-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TEST(ReadRegularFile, OnlyRegularFilesAreReadAndNothingWaits) {
    TempFolder dir;
    std::ofstream(dir / "data.txt") << "a=1";
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {dir / "data.txt", true}, {dir / "folder", false}, {dir / "pipe.txt", false},
        {"/dev/null", false},     {"/dev/zero", false},    {dir / "missing.txt", false},
    };
    for (const auto& c : cases) {
        // A pipe with no writer would block an ordinary open for good.
        auto read = std::async(std::launch::async, [&] {
            std::vector<uint8_t> out{1, 2, 3};
            bool ok = swf::io::read_regular_file(c.path, 1 << 20, out);
            return std::make_pair(ok, out);
        });
        ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.path;
        auto [ok, out] = read.get();
        EXPECT_EQ(ok, c.ok) << c.path;
        EXPECT_EQ(out.size(), c.ok ? 3u : 0u) << c.path;
    }
    std::vector<uint8_t> out;
    EXPECT_FALSE(swf::io::read_regular_file(dir / "data.txt", 2, out)) << "larger than allowed";
}

TEST(ReadRegularFile, AMovieLoadingAPipeGoesOn) {
    // LoadVars.load("pipe.txt") where pipe.txt is a FIFO beside the movie.
    TempFolder dir;
    ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    namespace w = swfwriter;
    w::Actions a;
    a.push({w::PushValue::str("lv"), w::PushValue::integer32(0), w::PushValue::str("LoadVars")})
        .op("NewObject").op("SetVariable");
    a.pushString("pipe.txt").pushInt(1).pushString("lv").op("GetVariable").pushString("load").op("CallMethod")
        .op("Pop");
    a.pushString("asked").op("Trace");
    w::Actions next;
    next.pushString("next frame").op("Trace");
    w::Bytes movie = movie_bytes({w::doAction(a), w::showFrame(), w::doAction(next), w::showFrame()});
    auto run = std::async(std::launch::async, [&] {
        std::string error;
        auto p = swf::Player::load(std::vector<uint8_t>(movie.begin(), movie.end()), error,
                                   swf::Player::files_beside(dir / "movie.swf"));
        for (int i = 0; p && i < 3; ++i) p->advance();
        return p ? p->take_trace_output() : std::vector<std::string>{};
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    std::vector<std::string> lines = run.get();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "asked");
    EXPECT_EQ(lines[1], "next frame");
}

// A baseline 8 x 8 grey JPEG with one DC and one AC table of one code each;
// `dc_counts` replaces the DC table's 16 code counts (and its symbols follow).
std::vector<uint8_t> grey_jpeg(const std::vector<uint8_t>& dc_counts = {}) {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    j.insert(j.end(), 64, 1);
    j.insert(j.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
    auto table = [&](uint8_t cls_id, std::vector<uint8_t> counts) {
        size_t symbols = 0;
        for (uint8_t c : counts) symbols += c;
        size_t len = 2 + 1 + 16 + symbols;
        j.insert(j.end(), {0xFF, 0xC4, uint8_t(len >> 8), uint8_t(len), cls_id});
        j.insert(j.end(), counts.begin(), counts.end());
        j.insert(j.end(), symbols, 0);
    };
    std::vector<uint8_t> one_code(16, 0);
    one_code[0] = 1;
    table(0x00, dc_counts.empty() ? one_code : dc_counts);
    table(0x10, one_code);
    j.insert(j.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    j.push_back(0x3F);  // DC difference 0, then end of block: bits 00, padded with ones
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

TEST(JpegTables, TablesThatDefineTooManyCodesAreRefusedBeforeDecoding) {
    std::vector<uint8_t> over_256(16, 0), overfull(16, 0);
    over_256[14] = 200;  // lengths 15 and 16 have room for these, but 300 codes in all
    over_256[15] = 100;
    overfull[0] = 3;  // three codes of one bit
    struct Case {
        const char* what;
        std::vector<uint8_t> jpeg;
        bool defined;
    } cases[] = {
        {"sound tables", grey_jpeg(), true},
        {"more than 256 codes", grey_jpeg(over_256), false},
        {"more codes than their lengths allow", grey_jpeg(overfull), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto m = parse(movie_bytes({w::defineBitsJPEG2(1, c.jpeg), w::showFrame()}), error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->dictionary.count(1), c.defined ? 1u : 0u);
        if (!c.defined) continue;
        auto bitmap = std::get<std::shared_ptr<const swf::format::Bitmap>>(m->dictionary.at(1));
        ASSERT_EQ(bitmap->width, 8);
        EXPECT_EQ(bitmap->pixels[0], 0xFF808080u);
    }
}

TEST(ShapeFloods, AShapeOfMillionsOfEdgesIsRefusedAndTheMovieGoesOn) {
    // A few kilobytes of compressed file stand for 1.5 million edges, more
    // than a movie may keep; a shape of 100 000 edges is still drawn.
    for (int edges : {100000, 1500000}) {
        SCOPED_TRACE(edges);
        w::Shape s;
        s.styles.fills.push_back(w::FillStyle::solid({200, 0, 0}));
        s.fill1(1).moveTo(0, 0);
        for (int i = 0; i < edges; ++i) s.lineTo((i * 37) % 2000, (i * 91) % 2000);
        w::Bytes bytes = movie_bytes({w::defineShape(1, s, 3), place(1, 1), w::showFrame()}, 8, true);
        std::string error;
        auto m = parse(bytes, error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->dictionary.count(1), edges < 1000000 ? 1u : 0u);
        auto p = swf::Player::load(std::vector<uint8_t>(bytes.begin(), bytes.end()), error);
        ASSERT_TRUE(p) << error;
        std::vector<uint32_t> pixels(16 * 16);
        p->render(pixels.data(), 16, 16, 64, swf::Quality::Low);
        p->advance();
    }
}

}  // namespace
