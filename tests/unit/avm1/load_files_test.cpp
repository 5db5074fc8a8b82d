// Loads of whole movies on the player: data files come from the movie's own
// folder and from nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
namespace fs = std::filesystem;

struct Folder {
    fs::path root = fs::temp_directory_path() / ("swf_load_test_" + std::to_string(::getpid()));
    Folder() {
        fs::create_directories(root / "show" / "sub");
        write("show/doc.xml", "<r a=\"1\">hi</r>");
        write("show/sub/vars.txt", "v=sub");
        write("secret.txt", "v=outside");
    }
    ~Folder() { fs::remove_all(root); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(root / rel, std::ios::binary) << text; }
    std::string movie() const { return (root / "show" / "movie.swf").string(); }
};

TEST(LoadFiles, ReaderStaysInTheMovieFolder) {
    Folder f;
    swf::FileReader read = swf::Player::files_beside(f.movie());
    struct Case {
        const char* name;
        const char* content;  // null: refused or missing
    } cases[] = {
        {"doc.xml", "<r a=\"1\">hi</r>"},
        {"sub/vars.txt", "v=sub"},
        {"sub\\vars.txt", "v=sub"},
        {"sub/../doc.xml", "<r a=\"1\">hi</r>"},
        {"../secret.txt", nullptr},
        {"..\\secret.txt", nullptr},
        {"sub/../../secret.txt", nullptr},
        {"missing.txt", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        bool ok = read(c.name, out);
        EXPECT_EQ(ok, c.content != nullptr) << c.name;
        if (c.content && ok) EXPECT_EQ(std::string(out.begin(), out.end()), c.content) << c.name;
    }
    std::vector<uint8_t> out;
    EXPECT_FALSE(read((f.root / "secret.txt").string(), out));  // absolute
}

// trace(arguments[0] + " " + this[.field]) as an onLoad handler.
w::Actions on_load_tracer(const std::string& field = "") {
    w::Actions body;
    body.push(S("arguments")).op("GetVariable").push(I(0)).op("GetMember").push(S(" ")).op("Add2");
    body.push(S("this")).op("GetVariable");
    if (!field.empty()) body.push(S(field)).op("GetMember");
    body.op("Add2").op("Trace");
    return body;
}

// x = new XML(); x.onLoad = tracer; x.load(file);
w::Actions xml_load_of(const std::string& file) {
    w::Actions a;
    a.push(S("x")).push(I(0)).push(S("XML")).op("NewObject").op("SetVariable");
    a.push(S("x")).op("GetVariable").push(S("onLoad")).defineFunction("", {}, on_load_tracer()).op("SetMember");
    a.push(S(file)).push(I(1)).push(S("x")).op("GetVariable").push(S("load")).op("CallMethod").op("Pop");
    return a;
}

TEST(LoadFiles, ScriptsLoadThroughThePlayer) {
    Folder f;
    // XML "doc.xml", then v = new LoadVars(); v.onLoad = tracer-of-v; v.load("../secret.txt")
    w::Actions a = xml_load_of("doc.xml");
    a.push(S("v")).push(I(0)).push(S("LoadVars")).op("NewObject").op("SetVariable");
    a.push(S("v")).op("GetVariable").push(S("onLoad")).defineFunction("", {}, on_load_tracer("v")).op("SetMember");
    a.push(S("../secret.txt")).push(I(1)).push(S("v")).op("GetVariable").push(S("load")).op("CallMethod").op("Pop");
    w::Movie m;
    m.version = 8;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = 10;
    m.tags = {w::doAction(a), w::showFrame(), w::showFrame(), w::showFrame()};
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(m), error, swf::Player::files_beside(f.movie()));
    ASSERT_TRUE(p) << error;
    for (int i = 0; i < 2; ++i) p->advance();
    std::vector<std::string> lines = p->take_trace_output();
    EXPECT_EQ(lines, (std::vector<std::string>{"true <r a=\"1\">hi</r>", "false undefined"}));
}

TEST(LoadFiles, AFirstFrameLoadCompletesAtTheEndOfThatFrame) {
    Folder f;
    // An XML load, then trace("asked"), in a one-frame movie.
    w::Actions a = xml_load_of("doc.xml");
    a.push(S("asked")).op("Trace");
    w::Movie m;
    m.version = 8;
    m.frameSize = {0, 2000, 0, 2000};
    m.tags = {w::doAction(a), w::showFrame()};
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(m), error, swf::Player::files_beside(f.movie()));
    ASSERT_TRUE(p) << error;
    // No advance: frame 1 alone has run.
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"asked", "true <r a=\"1\">hi</r>"}));
}

w::Movie movie_of(w::Actions first, w::Actions later = {}) {
    w::Movie m;
    m.version = 8;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = 10;
    m.tags = {w::doAction(first), w::showFrame(), w::showFrame(), w::doAction(later), w::showFrame(), w::showFrame()};
    return m;
}

TEST(LoadFiles, LoadVariablesSetsTheTargetsVariablesAFrameLater) {
    Folder f;
    f.write("show/vars.txt", "greeting=hello+there&n=5");
    struct Case {
        const char* what;
        w::Actions load;
        const char* path;  // where the variables should land
    } cases[] = {
        // loadVariables("vars.txt", "_root") / loadVariablesNum("vars.txt", 0) / _root.loadVariables("vars.txt")
        {"clip path", w::Actions().push({S("vars.txt"), S("_root")}).getURL2(0xC0), "_root"},
        {"level", w::Actions().push({S("vars.txt"), S("_level0")}).getURL2(0x80), "_level0"},
        {"method", w::Actions().push({S("vars.txt"), I(1), S("_root")}).op("GetVariable").push(S("loadVariables"))
                       .op("CallMethod").op("Pop"), "_root"},
    };
    for (const auto& c : cases) {
        // Frame 1 asks and traces at once; frame 3 traces again.
        w::Actions now = c.load;
        now.push(S(std::string(c.path) + ".greeting")).op("GetVariable").op("Trace");
        w::Actions next;
        next.push(S(std::string(c.path) + ".greeting")).op("GetVariable").op("Trace");
        next.push(S(std::string(c.path) + ".n")).op("GetVariable").op("Trace");
        std::string error;
        auto p = swf::Player::load(w::encodeMovie(movie_of(now, next)), error, swf::Player::files_beside(f.movie()));
        ASSERT_TRUE(p) << error;
        p->advance();
        p->advance();
        EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"undefined", "hello there", "5"})) << c.what;
    }
}

TEST(LoadFiles, LoadVariablesSendsTheClipsVariablesAsAsked) {
    Folder f;
    f.write("show/vars.txt", "got=yes");
    struct Case {
        uint8_t flags;  // GetURL2: 0xC0 loadVariables, + 1 GET, + 2 POST
        const char* url;
        const char* method;
        const char* body;
    } cases[] = {
        {0xC0, "vars.txt", "GET", ""},
        {0xC1, "vars.txt?b=two+words&a=%5B1%5D", "GET", ""},
        {0xC2, "vars.txt", "POST", "b=two+words&a=%5B1%5D"},
    };
    for (const auto& c : cases) {
        // a = "[1]"; b = "two words"; loadVariables("vars.txt", "_root", method)
        w::Actions a;
        a.push({S("a"), S("[1]")}).op("SetVariable").push({S("b"), S("two words")}).op("SetVariable");
        a.push({S("vars.txt"), S("_root")}).getURL2(c.flags);
        w::Actions next;
        next.push(S("got")).op("GetVariable").op("Trace");
        std::string error;
        auto p = swf::Player::load(w::encodeMovie(movie_of(a, next)), error, swf::Player::files_beside(f.movie()));
        ASSERT_TRUE(p) << error;
        p->advance();
        p->advance();
        // The request is only told to the host; the file still arrives.
        auto requests = p->take_url_requests();
        ASSERT_EQ(requests.size(), 1u) << int(c.flags);
        EXPECT_TRUE(requests[0].fetch);
        EXPECT_EQ(requests[0].url, c.url);
        EXPECT_EQ(requests[0].method, c.method);
        EXPECT_EQ(requests[0].body, c.body);
        EXPECT_EQ(requests[0].mime, *c.body ? "application/x-www-form-urlencoded" : "");
        EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"yes"})) << int(c.flags);
    }
}

TEST(LoadFiles, MovieClipLoaderReportsTheErrorToEveryListener) {
    Folder f;
    // l = new MovieClipLoader(); l.onLoadError = tracer; o = {}; o.onLoadError = tracer; l.addListener(o);
    // trace(l.loadClip("missing.swf", _root)); trace(l.loadClip("x.swf", "no_such_clip"))
    w::Actions tracer;
    tracer.push(S("arguments")).op("GetVariable").push(I(1)).op("GetMember").op("Trace");
    w::Actions a;
    a.push(S("l")).push(I(0)).push(S("MovieClipLoader")).op("NewObject").op("SetVariable");
    a.push(S("l")).op("GetVariable").push(S("onLoadError")).defineFunction("", {}, tracer).op("SetMember");
    a.push(S("o")).push(I(0)).op("InitObject").op("SetVariable");
    a.push(S("o")).op("GetVariable").push(S("onLoadError")).defineFunction("", {}, tracer).op("SetMember");
    a.push(S("o")).op("GetVariable").push(I(1)).push(S("l")).op("GetVariable").push(S("addListener")).op("CallMethod").op("Pop");
    a.push(S("_root")).op("GetVariable").push(S("missing.swf")).push(I(2)).push(S("l")).op("GetVariable");
    a.push(S("loadClip")).op("CallMethod").op("Trace");
    a.push({S("no_such_clip"), S("x.swf"), I(2)}).push(S("l")).op("GetVariable");
    a.push(S("loadClip")).op("CallMethod").op("Trace");
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(movie_of(a)), error, swf::Player::files_beside(f.movie()));
    ASSERT_TRUE(p) << error;
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"true", "false", "URLNotFound", "URLNotFound"}));
}

TEST(LoadFiles, EveryKindOfLoadReadsInsideTheFolderOnlyAndTellsTheHostOfTheRest) {
    Folder f;
    f.write("show/sub/vars.txt", "v=sub");
    f.write("show/sub/doc.xml", "<r>sub</r>");
    f.write("secret.txt", "v=outside");
    // The child says so on its first frame; the library exports a sprite that does.
    auto saying = [](const std::string& text) { return w::doAction(w::Actions().push(S(text)).op("Trace")); };
    auto write_movie = [&f](const std::string& rel, const w::Movie& m) {
        const w::Bytes bytes = w::encodeMovie(m);
        f.write(rel, std::string(bytes.begin(), bytes.end()));
    };
    write_movie("show/sub/child.swf", movie_of(w::Actions().push(S("child here")).op("Trace").op("Stop")));
    w::Sprite box;
    box.id = 3;
    box.tags = {saying("box here"), w::showFrame()};
    w::Movie library = movie_of(w::Actions());
    library.tags = {w::defineSprite(box), w::exportAssets({{3, "box"}}), w::showFrame()};
    write_movie("show/sub/lib.swf", library);
    fs::copy(f.root / "show/sub", f.root / "outside", fs::copy_options::recursive);

    struct Kind {
        const char* what;
        const char* file;
        std::function<std::vector<w::Tag>(const std::string& url)> movie;
        const char* loaded;  // a line traced once it came
    } kinds[] = {
        {"XML.load", "doc.xml", [](const std::string& url) {
             return std::vector<w::Tag>{w::doAction(xml_load_of(url)), w::showFrame()}; }, "true <r>sub</r>"},
        {"loadVariables", "vars.txt", [](const std::string& url) {
             w::Actions later;
             later.push(S("v")).op("GetVariable").op("Trace");
             return movie_of(w::Actions().push({S(url), S("_root")}).getURL2(0xC0), later).tags; }, "sub"},
        {"loadMovieNum", "child.swf", [](const std::string& url) {
             return std::vector<w::Tag>{w::doAction(w::Actions().push({S(url), S("_level1")}).getURL2(0)), w::showFrame()}; },
         "child here"},
        {"ImportAssets", "lib.swf", [](const std::string& url) {
             w::Place p;
             p.depth = 1;
             p.character = 9;
             return std::vector<w::Tag>{w::importAssets(url, {{9, "box"}}), w::placeObject2(p), w::showFrame()}; },
         "box here"},
    };
    struct Case {
        const char* folder;  // put before the file's name
        bool read;
    } cases[] = {
        {"sub/", true}, {"sub\\", true}, {"./sub//", true}, {"sub/../sub/", true}, {"sub\\..\\sub\\", true},
        {"../outside/", false}, {"sub/../../outside/", false}, {"..\\outside\\", false},
        {"/outside/", false}, {"\\outside\\", false}, {"\\\\server\\share\\", false}, {"C:\\", false},
        {"c:", false}, {"http://example.com/sub/", false}, {"file:///sub/", false}, {"FTP://host/", false},
    };
    for (const Kind& k : kinds) {
        for (const Case& c : cases) {
            const std::string url = std::string(c.folder) + k.file, what = std::string(k.what) + " " + url;
            w::Movie m = movie_of(w::Actions());
            m.tags = k.movie(url);
            std::string error;
            auto p = swf::Player::load(w::encodeMovie(m), error, swf::Player::files_beside(f.movie()));
            ASSERT_TRUE(p) << error;
            for (int i = 0; i < 3; ++i) p->advance();
            std::vector<std::string> lines = p->take_trace_output();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), k.loaded), c.read ? 1 : 0) << what;
            EXPECT_EQ(p->take_refused_loads(), c.read ? std::vector<std::string>{} : std::vector<std::string>{url}) << what;
        }
    }
}

}  // namespace
