// ImportAssets: characters taken from a library movie of the same folder.
// An imported sprite plays as one of the importer's own would, but places
// the library's characters; the library's init actions run once, in the
// importer's movie, and nothing else of its timeline runs.
#include <gtest/gtest.h>

#include "engine.h"
#include "folder.h"
#include "sound.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

// A sprite that traces `text` on its first frame.
w::Tag saying_sprite(uint16_t id, const std::string& text) {
    return sprite_of(id, {w::doAction(w::Actions().push(S(text)).op("Trace"))});
}

// The box sprite: its own sprite 2 at depth 1 as "inner", then where it is.
w::Tag box_sprite(uint16_t id, uint16_t inner_id) {
    w::Actions where;
    trace_vars(where, "box", {"this", "_root", "_root.marker", "_parent", "inner._name"});
    return sprite_of(id, {place_named(1, inner_id, "inner"), w::doAction(where)});
}

// The library: sprite 2 and the box (5), exported as "box"; an init action
// that leaves a variable where it runs; a frame script that must not run.
std::vector<uint8_t> library(uint8_t version, const std::string& export_name = "box") {
    w::Actions init, frame;
    init.push(S("fromInit")).push(S("set by the library")).op("SetVariable");
    trace_vars(init, "init", {"this"});
    frame.push(S("library frame")).op("Trace");
    return movie_bytes({saying_sprite(2, "library's 2"), box_sprite(5, 2), w::exportAssets({{5, export_name}}),
                        w::doInitAction(5, init), w::doAction(frame), w::showFrame()},
                       version);
}

// The importer's frame: its own sprite 2, then marker = "m" and the box
// placed as "b" (imported as id 1, or the given tag instead).
std::vector<w::Tag> importer(w::Tag box) {
    w::Actions a;
    a.push(S("marker")).push(S("m")).op("SetVariable");
    trace_vars(a, "root", {"fromInit"});
    return {std::move(box), saying_sprite(2, "importer's 2"), w::doAction(a), place_named(1, 1, "b"), w::showFrame()};
}

TEST(Imports, AnImportedSpritePlaysAsTheImportersOwnWithTheLibrarysCharacters) {
    struct Case {
        uint8_t importer_version, library_version;
        bool import2;
    } cases[] = {
        {5, 5, false}, {6, 5, false}, {7, 5, false}, {8, 5, false}, {8, 8, true}, {6, 8, false}, {9, 6, true},
    };
    for (const Case& c : cases) {
        const std::string what = "importer " + std::to_string(c.importer_version) + " library " +
                                 std::to_string(c.library_version) + (c.import2 ? " ImportAssets2" : "");
        Folder folder;
        folder.files["lib.swf"] = library(c.library_version);
        auto p = play(folder, importer(w::importAssets("lib.swf", {{1, "box"}}, c.import2)), c.importer_version);
        // The init action ran first, on the importer's root; the box's inner
        // sprite is the library's 2; _root is the importer's.
        Lines got = p->take_trace_output();
        EXPECT_EQ(got, (Lines{"init _level0", "root set by the library", "library's 2", "box _level0.b _level0 m _level0 inner"}))
            << what;
        // The same box defined by the importer itself runs in the same order.
        Folder none;
        w::Actions same_init;
        same_init.push(S("fromInit")).push(S("set by the library")).op("SetVariable");
        trace_vars(same_init, "init", {"this"});
        std::vector<w::Tag> own = importer(saying_sprite(7, "library's 2"));
        own.insert(own.begin() + 1, {box_sprite(1, 7), w::doInitAction(1, same_init)});
        auto q = play(none, own, c.importer_version);
        EXPECT_EQ(q->take_trace_output(), got) << what;
        EXPECT_EQ(folder.asked, (Lines{"lib.swf"})) << what;
        // Later frames run nothing of the library again.
        p->advance();
        EXPECT_EQ(p->take_trace_output(), Lines{}) << what;
    }
}

TEST(Imports, WithoutTheLibraryOrTheNameTheImporterPlaysOn) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;  // lib.swf; empty: none
        const char* url;
        Lines asked;  // of the folder
        bool refused;  // the host hears of the url
        bool library_read;  // its init action ran
    } cases[] = {
        {"no such file", {}, "lib.swf", {"lib.swf"}, false, false},
        {"not a movie", {'h', 'i'}, "lib.swf", {"lib.swf"}, false, false},
        {"the name not exported", library(6, "other"), "lib.swf", {"lib.swf"}, false, true},
        {"outside the folder", library(6), "../lib.swf", {}, true, false},
        {"an address", library(6), "http://example.com/lib.swf", {}, true, false},
        {"a drive", library(6), "C:\\lib.swf", {}, true, false},
    };
    for (const Case& c : cases) {
        Folder folder;
        if (!c.file.empty()) {
            folder.files["lib.swf"] = c.file;
            folder.files["../lib.swf"] = c.file;
        }
        w::Actions after;
        trace_vars(after, "after", {"b", "fromInit"});
        std::vector<w::Tag> tags = importer(w::importAssets(c.url, {{1, "box"}}));
        tags.insert(tags.end() - 1, w::doAction(after));
        auto p = play(folder, tags);
        const Lines traced = c.library_read
                                 ? Lines{"init _level0", "root set by the library", "after undefined set by the library"}
                                 : Lines{"root undefined", "after undefined undefined"};
        EXPECT_EQ(p->take_trace_output(), traced) << c.what;
        EXPECT_EQ(folder.asked, c.asked) << c.what;
        EXPECT_EQ(p->take_refused_loads(), c.refused ? Lines{c.url} : Lines{}) << c.what;
    }
}

TEST(Imports, TheImportersOwnDefinitionKeepsItsId) {
    Folder folder;
    folder.files["lib.swf"] = library(6);
    // Imported as id 2, which the importer defines itself: its own sprite shows.
    std::vector<w::Tag> tags = importer(w::importAssets("lib.swf", {{2, "box"}}));
    tags.insert(tags.end() - 1, place_named(2, 2, "two"));
    auto p = play(folder, tags);
    Lines got = p->take_trace_output();
    EXPECT_EQ(got, (Lines{"init _level0", "root set by the library", "importer's 2"}));
}

TEST(Imports, ScriptsAttachAnImportedSymbolByItsName) {
    Folder folder;
    folder.files["lib.swf"] = library(6);
    w::Actions a;
    call(a, "_root", "attachMovie", {S("box"), S("b"), I(5)});
    trace_vars(a, "attached", {"b._name"});
    auto p = play(folder, {w::importAssets("lib.swf", {{1, "box"}}), w::doAction(a), w::showFrame()}, 6);
    // As for an attached symbol of its own, the clip's first frame runs after the script.
    EXPECT_EQ(p->take_trace_output(),
              (Lines{"init _level0", "attached b", "library's 2", "box _level0.b _level0  _level0 inner"}));
}

TEST(Imports, ALibraryImportsFromItsOwnFolderAndACycleEnds) {
    // sub/lib.swf takes the box from sub/deep.swf (by its own relative name)
    // and exports it again; deep.swf also imports the top movie back.
    Folder folder;
    folder.files["sub/deep.swf"] = library(6);
    w::Actions init;
    trace_vars(init, "middle init", {"this"});
    folder.files["sub/lib.swf"] =
        movie_bytes({w::importAssets("deep.swf", {{9, "box"}}), w::importAssets("../main.swf", {{8, "x"}}),
                     w::exportAssets({{9, "box"}}), w::doInitAction(9, init), w::showFrame()},
                    6);
    folder.files["main.swf"] = movie_bytes({w::importAssets("sub/lib.swf", {{1, "box"}}), w::showFrame()});
    std::string error;
    auto p = swf::Player::load(folder.files["main.swf"], error, folder.reader());
    ASSERT_TRUE(p) << error;
    // The library's libraries run their init actions first, where they are imported.
    EXPECT_EQ(p->take_trace_output(), (Lines{"init _level0", "middle init _level0"}));
    EXPECT_EQ(folder.asked, (Lines{"sub/lib.swf", "sub/deep.swf", "main.swf"}));
}

TEST(Imports, ALoadedMovieImportsFromItsOwnFolder) {
    Folder folder;
    folder.files["levels/lib.swf"] = library(6);
    std::vector<w::Tag> child = importer(w::importAssets("lib.swf", {{1, "box"}}));
    child.push_back(w::doAction(w::Actions().op("Stop")));
    folder.files["levels/child.swf"] = movie_bytes(child, 6);
    w::Actions a;
    a.push(S("levels/child.swf")).push(S("_level3")).getURL2(0);
    auto p = play(folder, {w::doAction(a), w::showFrame()});
    p->advance();
    EXPECT_EQ(p->take_trace_output(),
              (Lines{"init _level3", "root set by the library", "library's 2", "box _level3.b _level3 m _level3 inner"}));
    EXPECT_EQ(folder.asked, (Lines{"levels/child.swf", "levels/lib.swf"}));
}

}  // namespace

// A library's exported sound: a Sound attaches it by its name, and the
// importer's StartSound plays it under the id it imported it as.
TEST(Imports, AnImportedSoundPlaysByItsNameAndItsId) {
    Folder folder;
    folder.files["lib.swf"] = movie_bytes(
        {w::definePcmSound(4, std::vector<int16_t>(4410, 700), false, w::sound_rate::k44),
         w::exportAssets({{4, "beep"}}), w::showFrame()},
        6);
    w::Actions a;
    a.push(S("s")).push(I(0)).push(S("Sound")).op("NewObject").op("SetVariable");
    call(a, "s", "attachSound", {S("beep")});
    call(a, "s", "start", {});
    a.push(I(0)).push(S("s")).op("GetVariable").push(S("getDuration")).op("CallMethod").op("Trace");
    struct Case {
        const char* name;
        w::Tag play;
        std::vector<std::string> trace;
    } cases[] = {
        {"attachSound", w::doAction(a), {"100"}},
        {"StartSound", w::startSound(1), {}},
    };
    for (auto& c : cases) {
        auto p = play(folder, {w::importAssets("lib.swf", {{1, "beep"}}), std::move(c.play), w::showFrame()}, 6);
        EXPECT_EQ(p->take_trace_output(), c.trace) << c.name;
        std::vector<int16_t> out(2 * 100);
        p->mix_audio(out.data(), 100);
        EXPECT_EQ(out[0], 700) << c.name;
        EXPECT_EQ(out[199], 700) << c.name;
    }
}
