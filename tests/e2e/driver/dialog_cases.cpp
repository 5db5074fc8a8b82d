// The settings dialog seen from outside: its owner, its heights and links,
// the preview, the error box of a short Data.dat, the slider and the mixer
// inside the saver's process, OK and the close box, the links' addresses.
#include "bench.h"
#include "sound_monitor.h"
#include "settings/errors.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // Options{.field = ...}
#include "swf/player.h"
#include "swfwriter.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <map>

namespace e2e {
namespace {

const char* const kDialogCaption = "Settings...";

// The dialog's control ids (as the dialog gives them to its controls).
enum ControlId : int {
    kPanel1 = 1,
    kBackPanel,
    kShockwaveFlash1,
    kShockwaveFlash2,
    kPanNoMovie,
    kPanContacts,
    kLblEmailAddress,
    kLblWebAddress,
    kPanel2,
    kLabel1,
    kTrackBar1,
    kBtnOk,
    kMemo1,
};

// 24 lines of Data.dat as the dialog reads them: no links, the movie's own
// background, the dialog's own movie, sound mode 2 (slider shown). Cases
// change single lines by number (1-based).
std::vector<std::string> DataLines(const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> lines = {
        "", "", "", "", "", "", "", "",  // 1-8
        "TRUE", "", "", "", "",          // 9-13
        "0", "0", "0", "0", "0", "0", "0",  // 14-20
        "False", "False", "3", "2",      // 21-24
    };
    for (const auto& [line, text] : changes) lines.at(size_t(line - 1)) = text;
    return lines;
}

bool IsDialog(const WindowInfo& w) { return w.Caption == kDialogCaption; }

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchControl(HWND child, LPARAM lp) {
    auto* s = reinterpret_cast<ControlSearch*>(lp);
    if (GetDlgCtrlID(child) != s->id) return TRUE;
    s->found = child;
    return FALSE;
}

// Any descendant of the dialog by its control id.
HWND FindControl(HWND dialog, int id) {
    ControlSearch search{id, nullptr};
    EnumChildWindows(dialog, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// WM_GETTEXT itself: GetWindowText of another process's window gives only
// the caption the system keeps, which an edit control does not fill.
std::string TextOf(HWND window) {
    char text[1024] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        5000, &length);
    return text;
}

RECT ScreenRectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

POINT CentreOf(HWND window) {
    const RECT r = ScreenRectOf(window);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickAt(POINT p, Button button = Button::Left) {
    MoveMouseTo(p.x, p.y);
    PumpMessages(100);
    Click(button);
}

// A key with Alt held.
void PressWithAlt(WORD key) {
    INPUT in[4] = {};
    for (auto& i : in) i.type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_MENU;
    in[1].ki.wVk = key;
    in[2].ki.wVk = key;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = VK_MENU;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
}

// Alt+F4: the system menu's Close, as the close box gives it.
void PressAltF4() { PressWithAlt(VK_F4); }

// One dialog run: a show folder, the ini file pointing at it (and holding
// `volume` when given), the process and its window once it is up.
class Dialog {
public:
    struct Options {
        std::optional<std::vector<std::string>> data;  // Data.dat lines; none: no file
        std::optional<std::string> notes;              // Settings.txt; none: no file
        bool movie = false;                            // the sample show's Movie.swf
        std::optional<std::string> volume;             // "Volume" in the ini file
        std::string arguments = "/c";
        std::string program;                           // empty: the installed saver
    };

    Dialog(const std::string& name, const Options& options) {
        folder_ = MakeShowFolder("dialog-" + name, options.data.value_or(std::vector<std::string>{}),
                                 options.movie);
        if (options.notes) WriteTextFile(folder_ + "Settings.txt", *options.notes);
        ini_.Delete();
        ini_.Write("Path", folder_);
        if (options.volume) ini_.Write("Volume", *options.volume);
        arguments_ = options.arguments;
        program_ = options.program;
    }
    ~Dialog() { ini_.Delete(); }

    void Start() { saver_ = std::make_unique<Saver>(arguments_, program_); }

    // Starts the saver and waits for the dialog, activated (its hook is on
    // from the first activation) and painted, its preview included.
    ::testing::AssertionResult Up() {
        if (!saver_) Start();
        return WaitForDialog();
    }
    ::testing::AssertionResult WaitForDialog() {
        if (!saver_->Started()) return ::testing::AssertionFailure() << "not started";
        window_ = saver_->WaitForWindow(kWindowAppearsMs, IsDialog);
        if (!window_) {
            return ::testing::AssertionFailure() << "no dialog; seen: " << saver_->DescribeWindowsSeen();
        }
        const HWND w = window_->Handle;
        if (!saver_->WaitUntil(kWindowAppearsMs, [w] { return GetForegroundWindow() == w && Painted(w); }))
            return ::testing::AssertionFailure() << "the dialog was not activated and painted";
        return ::testing::AssertionSuccess();
    }

    Saver& saver() { return *saver_; }
    HWND hwnd() const { return window_ ? window_->Handle : nullptr; }
    const std::string& folder() const { return folder_; }
    SaverIni& ini() { return ini_; }
    HWND Control(int id) const { return FindControl(hwnd(), id); }
    bool Shows(int id) const {
        HWND c = Control(id);
        return c && IsWindowVisible(c);
    }
    SIZE ClientSize() const {
        RECT r{};
        GetClientRect(hwnd(), &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    int TrackBarPosition() const { return int(SendMessageA(Control(kTrackBar1), TBM_GETPOS, 0, 0)); }
    std::optional<DWORD> EndsWithin(DWORD ms) { return saver_->WaitForExit(ms); }

private:
    std::string folder_;
    std::string arguments_;
    std::string program_;
    SaverIni ini_;
    std::unique_ptr<Saver> saver_;
    std::optional<WindowInfo> window_;
};

// ---- the owner window -----------------------------------------------------------

// With /c the window in front owns the dialog and takes no input while it is
// open; on close it is enabled and brought to the front. Without parameters
// nothing is disabled. The close box stores no volume; showing marks the ini.
TEST(Dialog, OwnedByTheWindowInFrontWhichItDisablesUntilItCloses) {
    struct Case {
        const char* arguments;
        bool owned;
    } cases[] = {{"/c", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("arguments '") + c.arguments + "'");
        TestWindow owner("Display Properties", RECT{40, 40, 440, 440});
        ASSERT_TRUE(owner.BringToFront());
        Dialog dialog("owner", {.arguments = c.arguments});
        ASSERT_TRUE(dialog.Up());
        const WindowInfo w = *Describe(dialog.hwnd());
        EXPECT_EQ(w.ClassName, "TfrmConfig");
        EXPECT_EQ(w.Owner == owner.Handle(), c.owned) << ToString(w);
        EXPECT_EQ(IsWindowEnabled(owner.Handle()) != 0, !c.owned);
        const LONG style = GetWindowLongA(w.Handle, GWL_STYLE);
        EXPECT_TRUE(style & WS_SYSMENU);
        EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) << "fixed dialog border";
        EXPECT_EQ(dialog.ClientSize().cx, 327);
        EXPECT_EQ(dialog.ClientSize().cy, 286);
        EXPECT_NEAR((w.Rect.left + w.Rect.right) / 2, ScreenWidth() / 2, 1) << "centred";
        EXPECT_NEAR((w.Rect.top + w.Rect.bottom) / 2, ScreenHeight() / 2, 1) << "centred";
        EXPECT_EQ(dialog.ini().Read("Path2"), std::optional<std::string>("THIS FILE"));

        const DWORD closed = GetTickCount();
        PressAltF4();
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
        EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
        if (c.owned) {
            EXPECT_TRUE(WaitUntilActivated(owner.Handle(), closed, kEndsAfterInputMs)) << "owner not brought to the front";
        }
        EXPECT_EQ(dialog.ini().Read("Volume"), std::nullopt) << "the close box stores nothing";
    }
}

// ---- heights, links, notes ------------------------------------------------------------

// The client height and the links follow Data.dat and Settings.txt; Enter
// presses the focused OK button.
TEST(Dialog, HeightLinksAndNotesFollowTheShowFiles) {
    const auto links = DataLines({{4, "http://example.com"}, {5, "Web"}, {6, "a@example.com"}, {7, "Mail"}});
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> data;
        bool notes;
        const char* web;    // the web link's caption when shown, null: hidden
        const char* email;  // the same for the e-mail link
        int height;
        int notesHeight;    // Memo1, when it shows
        const char* screenshot;
    } cases[] = {
        {"no-files", std::nullopt, false, nullptr, nullptr, 286, 0, "dialog-286"},
        {"notes-only", std::nullopt, true, nullptr, nullptr, 433, 147, nullptr},
        {"links", links, false, "Web : http://example.com", "Mail : a@example.com", 330, 0, "dialog-330"},
        {"links-notes", links, true, "Web : http://example.com", "Mail : a@example.com", 433, 103,
         "dialog-433"},
        {"address-abc", DataLines({{4, "abc"}}), false, " : abc", nullptr, 330, 0, nullptr},
        {"address-ab", DataLines({{4, "ab"}}), false, nullptr, nullptr, 286, 0, nullptr},
        {"email-caption-only", DataLines({{7, "Mail"}}), false, nullptr, "Mail : ", 330, 0, nullptr},
    };
    const std::string notes = "First line\r\nsecond line\nthird line";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog::Options options{.data = c.data, .volume = "1234"};
        if (c.notes) options.notes = notes;
        Dialog dialog(c.name, options);
        ASSERT_TRUE(dialog.Up());
        EXPECT_EQ(dialog.ClientSize().cx, 327);
        EXPECT_EQ(dialog.ClientSize().cy, c.height);
        EXPECT_EQ(dialog.Shows(kLblWebAddress), c.web != nullptr);
        EXPECT_EQ(dialog.Shows(kLblEmailAddress), c.email != nullptr);
        if (c.web) EXPECT_EQ(TextOf(dialog.Control(kLblWebAddress)), c.web);
        if (c.email) EXPECT_EQ(TextOf(dialog.Control(kLblEmailAddress)), c.email);
        EXPECT_EQ(dialog.Shows(kPanContacts), c.web || c.email);
        const RECT panel2 = ScreenRectOf(dialog.Control(kPanel2));
        const RECT dialogClient = [&] {
            RECT r{};
            GetClientRect(dialog.hwnd(), &r);
            MapWindowPoints(dialog.hwnd(), nullptr, reinterpret_cast<POINT*>(&r), 2);
            return r;
        }();
        EXPECT_EQ(dialogClient.bottom - panel2.bottom, 1) << "the volume bar sits on the bevel";
        EXPECT_EQ(panel2.bottom - panel2.top, 38);
        if (c.notes) {
            const RECT memo = ScreenRectOf(dialog.Control(kMemo1));
            EXPECT_EQ(memo.bottom - memo.top, c.notesHeight);
            EXPECT_EQ(TextOf(dialog.Control(kMemo1)), "First line\r\nsecond line\r\nthird line");
        }
        if (c.screenshot) SavePng(CaptureWindow(dialog.hwnd()), c.screenshot);
        PressKey(VK_RETURN);
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
        EXPECT_EQ(dialog.ini().Read("Volume"), std::optional<std::string>("1234")) << "OK stores the slider";
    }
}

// ---- places, sizes, colours -------------------------------------------------------

RECT InParent(HWND control) {
    RECT r = ScreenRectOf(control);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Every control at its place within its parent, at the tallest height with
// both links; the links in navy, the form and its panels silver.
TEST(Dialog, ControlsSitAtTheirPlaces) {
    Dialog dialog("places", {.data = DataLines({{4, "http://example.com"}, {5, "Web"}, {6, "a@example.com"},
                                                {7, "Mail"}, {22, "True"}}),
                             .notes = "Notes", .movie = true});
    ASSERT_TRUE(dialog.Up());
    struct Place {
        int id;
        int parent;  // 0: the form
        RECT rect;   // left, top, right, bottom within the parent's client area
    } places[] = {
        {kPanel1, 0, {0, 0, 327, 433}},
        {kBackPanel, kPanel1, {1, 1, 326, 247}},
        {kShockwaveFlash1, kBackPanel, {3, 3, 323, 243}},
        {kShockwaveFlash2, kBackPanel, {3, 3, 323, 243}},
        {kPanNoMovie, kBackPanel, {3, 3, 323, 243}},
        {kPanContacts, kPanel1, {1, 247, 326, 291}},
        {kLblEmailAddress, kPanContacts, {2, 4, 324, 19}},
        {kLblWebAddress, kPanContacts, {2, 22, 324, 37}},
        {kMemo1, kPanel1, {1, 291, 326, 394}},
        {kPanel2, kPanel1, {1, 394, 326, 432}},
        {kTrackBar1, kPanel2, {80, 6, 235, 31}},
        {kBtnOk, kPanel2, {245, 6, 320, 31}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(testing::Message() << "control " << p.id);
        HWND control = dialog.Control(p.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetParent(control), p.parent ? dialog.Control(p.parent) : dialog.hwnd());
        const RECT r = InParent(control);
        EXPECT_EQ(r.left, p.rect.left);
        EXPECT_EQ(r.top, p.rect.top);
        EXPECT_EQ(r.right, p.rect.right);
        EXPECT_EQ(r.bottom, p.rect.bottom);
    }
    const RECT label = InParent(dialog.Control(kLabel1));
    EXPECT_EQ(label.left, 8);
    EXPECT_EQ(label.top, 12);
    EXPECT_EQ(TextOf(dialog.Control(kLabel1)), "Sound Volume");
    EXPECT_EQ(TextOf(dialog.Control(kBtnOk)), "&Ok");
    EXPECT_GT(CaptureWindow(dialog.Control(kLblWebAddress)).Count(0x000080), 30u) << "navy text";
    EXPECT_GT(CaptureWindow(dialog.Control(kPanContacts)).Count(0xC0C0C0), 1000u) << "silver";
    PressAltF4();
    EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
}

// The dialog's own movie comes from beside the program file, else from the
// show folder; found nowhere, its control stays still.
TEST(Dialog, OwnMovieBesideTheProgramElseInTheShowFolder) {
    const std::string installed = Bench().Saver;
    const std::string installedBox = installed.substr(0, installed.find_last_of('\\') + 1) + "settingsbox.swf";
    ASSERT_TRUE(FileExists(installedBox)) << "the bench did not install settingsbox.swf";
    CreateDirectoryA("C:\\e2e", nullptr);
    CreateDirectoryA("C:\\e2e\\bare", nullptr);
    const std::string bare = "C:\\e2e\\bare\\SwfSaver.scr";
    ASSERT_TRUE(CopyFileA(installed.c_str(), bare.c_str(), FALSE));
    struct Case {
        const char* name;
        std::string program;
        bool inShowFolder;
        bool plays;
    } cases[] = {
        {"beside-the-program", "", false, true},
        {"in-the-show-folder", bare, true, true},
        {"nowhere", bare, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(std::string("own-movie-") + c.name, {.data = DataLines(), .program = c.program});
        if (c.inShowFolder)
            ASSERT_TRUE(CopyFileA(installedBox.c_str(), (dialog.folder() + "settingsbox.swf").c_str(), FALSE));
        ASSERT_TRUE(dialog.Up());
        ASSERT_TRUE(dialog.Shows(kShockwaveFlash2));
        const RECT r = ScreenRectOf(dialog.Control(kShockwaveFlash2));
        const Picture first = CaptureScreen(r);
        // A playing movie changes the picture soon; an empty control never does.
        const bool moved = dialog.saver().WaitUntil(c.plays ? kWindowAppearsMs : 700, [&] {
            return CaptureScreen(r).Pixels != first.Pixels;
        });
        EXPECT_EQ(moved, c.plays);
        if (!c.plays) EXPECT_EQ(first.Count(first.At(0, 0) & 0xFFFFFF), size_t(320 * 240)) << "an empty control";
        PressAltF4();
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
        DeleteFileA((dialog.folder() + "settingsbox.swf").c_str());
    }
    DeleteFileA(bare.c_str());
}

// ---- the preview ------------------------------------------------------------------

namespace sw = swfwriter;

// A still movie: red background, a green block over its left half.
sw::Bytes HalfGreenMovie() {
    sw::Movie m;
    m.frameSize = {0, 320 * 20, 0, 240 * 20};
    m.frameRate = 12;
    m.tags.push_back(sw::setBackgroundColor({200, 30, 30}));
    m.tags.push_back(sw::defineShape(1, sw::filledRect(0, 0, 160 * 20, 240 * 20, sw::FillStyle::solid({30, 200, 30}))));
    m.tags.push_back(sw::placeObject(1, 1, sw::Matrix{}));
    m.tags.push_back(sw::showFrame());
    return sw::encodeMovie(m);
}

uint32_t PixelAt(POINT p) { return CaptureScreen(RECT{p.x, p.y, p.x + 1, p.y + 1}).At(0, 0) & 0xFFFFFF; }

// Line 22 exactly "True" previews Movie.swf (with the background of lines
// 11-13 unless line 9 is TRUE), or the black panel without one; any other
// text plays the dialog's own movie.
TEST(Dialog, PreviewFollowsLine22) {
    enum Shown { kMovie, kNoMovie, kOwnMovie };
    struct Case {
        const char* name;
        const char* line22;
        const char* line9;
        bool movie;
        Shown shown;
        uint32_t right;  // the preview's right half, for kMovie
    } cases[] = {
        {"movie", "True", "TRUE", true, kMovie, 0xC81E1E},
        {"movie-background", "True", "no", true, kMovie, 0x0A141E},
        {"no-movie", "True", "TRUE", false, kNoMovie, 0},
        {"true-lower", "true", "TRUE", true, kOwnMovie, 0},
        {"TRUE-upper", "TRUE", "TRUE", true, kOwnMovie, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(std::string("preview-") + c.name,
                      {.data = DataLines({{9, c.line9}, {11, "10"}, {12, "20"}, {13, "30"}, {22, c.line22}})});
        if (c.movie) {
            const sw::Bytes movie = HalfGreenMovie();
            ASSERT_TRUE(WriteTextFile(dialog.folder() + "Movie.swf", std::string(movie.begin(), movie.end())));
        }
        ASSERT_TRUE(dialog.Up());
        EXPECT_EQ(dialog.Shows(kShockwaveFlash1), c.shown == kMovie);
        EXPECT_EQ(dialog.Shows(kPanNoMovie), c.shown == kNoMovie);
        EXPECT_EQ(dialog.Shows(kShockwaveFlash2), c.shown == kOwnMovie);
        const int id = c.shown == kMovie ? kShockwaveFlash1 : c.shown == kNoMovie ? kPanNoMovie : kShockwaveFlash2;
        const RECT r = ScreenRectOf(dialog.Control(id));
        EXPECT_EQ(r.right - r.left, 320);
        EXPECT_EQ(r.bottom - r.top, 240);
        const RECT back = ScreenRectOf(dialog.Control(kBackPanel));
        EXPECT_EQ(r.left - back.left, 3);
        EXPECT_EQ(r.top - back.top, 3);
        const POINT left{r.left + 80, r.top + 120}, right{r.left + 240, r.top + 120};
        SavePng(CaptureScreen(r), std::string("dialog-preview-") + c.name);
        switch (c.shown) {
            case kMovie:
                EXPECT_EQ(PixelAt(left), 0x1EC81Eu);
                EXPECT_EQ(PixelAt(right), c.right);
                break;
            case kNoMovie:
                EXPECT_EQ(CaptureScreen(r).Count(0), size_t(320 * 240)) << "the black panel";
                break;
            case kOwnMovie: {
                // It plays, and it is not Movie.swf.
                const Picture first = CaptureScreen(r);
                EXPECT_TRUE(dialog.saver().WaitUntil(kWindowAppearsMs, [&] { return CaptureScreen(r).Pixels != first.Pixels; }))
                    << "the dialog's own movie does not move";
                EXPECT_LT(first.Count(0x1EC81E), size_t(320 * 240 / 10)) << "Movie.swf was loaded";
                break;
            }
        }
        PressAltF4();
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
    }
}

// A Movie.swf the player cannot run says why in the preview's place.
TEST(Dialog, PreviewOfAnUnplayableMovieSaysWhy) {
    const std::string text = "Movie notes, not a movie\r\n";
    std::string reason;
    ASSERT_EQ(swf::Player::load(std::vector<uint8_t>(text.begin(), text.end()), reason), nullptr);
    Dialog dialog("preview-unplayable", {.data = DataLines({{22, "True"}})});
    ASSERT_TRUE(WriteTextFile(dialog.folder() + "Movie.swf", text));
    ASSERT_TRUE(dialog.Up());
    ASSERT_TRUE(dialog.Shows(kShockwaveFlash1));
    const RECT r = ScreenRectOf(dialog.Control(kShockwaveFlash1));
    const Picture expected = DrawnMessage(reason, 320, 240, 0x000000);
    Picture preview;
    dialog.saver().WaitUntil(kWindowAppearsMs, [&] {
        preview = CaptureScreen(r);
        return DifferentPixels(preview, expected) == 0;
    });
    SavePng(preview, "dialog-preview-unplayable");
    EXPECT_GT(expected.Count(0xFFFFFF), 50u) << "the bench drew no text";
    EXPECT_EQ(DifferentPixels(preview, expected), 0u);
    PressAltF4();
    EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
}

// The dialog's hook turns a right press into a left one: the preview's
// button takes it.
TEST(Dialog, RightPressOnThePreviewActsAsALeftPress) {
    Dialog dialog("right-press", {.data = DataLines({{22, "True"}})});
    const sw::Bytes movie = ButtonMovie(320, 240);
    ASSERT_TRUE(WriteTextFile(dialog.folder() + "Movie.swf", std::string(movie.begin(), movie.end())));
    ASSERT_TRUE(dialog.Up());
    const POINT centre = CentreOf(dialog.Control(kShockwaveFlash1));
    MoveWatch moves(dialog.hwnd());
    ASSERT_TRUE(moves.MoveSeen(dialog.saver(), centre.x, centre.y, kEndsAfterInputMs));
    ASSERT_TRUE(moves.MoveSeen(dialog.saver(), centre.x + 2, centre.y + 2, kEndsAfterInputMs));
    EXPECT_TRUE(dialog.saver().WaitUntil(kWindowAppearsMs, [&] { return PixelAt(centre) == 0xC81E1Eu; })) << "frame 1";
    Click(Button::Right);
    EXPECT_TRUE(dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return PixelAt(centre) == 0x1EC81Eu; }))
        << "the button did not take the right press";
    PressAltF4();
    EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
}

// ---- the error box of a short or bad Data.dat ------------------------------------------

bool IsErrorBox(const WindowInfo& w) { return w.ClassName == "#32770" && w.Caption == "SwfSaver"; }

// The message text of a message box.
std::string BoxText(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[64] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (_stricmp(cls, "Static") != 0 || (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
        if (!TextOf(child).empty()) return TextOf(child);
    }
    return {};
}

// Whether the box shows the stop icon (Wine's is a red disc) once it has
// painted it.
bool ShowsStopIcon(HWND box) {
    HWND icon = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon = child;
    }
    if (!icon) return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const Picture picture = CaptureWindow(icon);
        size_t red = 0;
        for (uint32_t px : picture.Pixels)
            red += (px >> 16 & 0xFF) > 150 && (px >> 8 & 0xFF) < 80 && (px & 0xFF) < 80;
        if (red > 40) return true;
        PumpMessages(100);
    }
    return false;
}

// A line that does not convert shows the application's error box with the
// failure's text and a full stop; what came before stays; the dialog then
// shows at 286 without links and works (Enter presses OK, which stores).
TEST(Dialog, BadDataDatShowsTheErrorBoxAndTheDialogWorks) {
    std::vector<std::string> eightLines = DataLines({{4, "http://example.com"}, {5, "Web"}});
    eightLines.resize(8);
    std::vector<std::string> twentyThree = DataLines({{22, "True"}});
    twentyThree.resize(23);
    struct Case {
        const char* name;
        std::vector<std::string> data;
        const char* text;
        bool moviePlays;  // line 22 was reached
    } cases[] = {
        {"eight-lines", eightLines, "'' is not a valid integer value.", false},
        {"twenty-three-lines", twentyThree, "'' is not a valid integer value.", true},
        {"sound-mode-word", DataLines({{24, "loud"}}), "'loud' is not a valid integer value.", false},
        {"trailing-blank", DataLines({{9, "no"}, {11, "1 "}}), "'1 ' is not a valid integer value.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(std::string("error-") + c.name, {.data = c.data, .movie = true, .volume = "777"});
        dialog.Start();
        auto box = dialog.saver().WaitForWindow(kWindowAppearsMs, IsErrorBox);
        ASSERT_TRUE(box) << "no error box; seen: " << dialog.saver().DescribeWindowsSeen();
        EXPECT_EQ(BoxText(box->Handle), c.text);
        EXPECT_TRUE(ShowsStopIcon(box->Handle)) << "no stop icon";
        SavePng(CaptureWindow(box->Handle), std::string("dialog-error-") + c.name);
        SetForegroundWindow(box->Handle);
        dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return GetForegroundWindow() == box->Handle; });
        PressKey(VK_RETURN);
        ASSERT_TRUE(dialog.WaitForDialog());
        EXPECT_EQ(dialog.ClientSize().cy, 286);
        EXPECT_FALSE(dialog.Shows(kLblWebAddress));
        EXPECT_FALSE(dialog.Shows(kLblEmailAddress));
        EXPECT_EQ(dialog.Shows(kShockwaveFlash1), c.moviePlays);
        PressKey(VK_RETURN);
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
        EXPECT_EQ(dialog.ini().Read("Volume"), std::optional<std::string>("777"));
    }
}

// A show file held open without sharing by the bench cannot be opened.
class LockedFile {
public:
    explicit LockedFile(const std::string& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~LockedFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    bool Locked() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The ini file refusing "Path2" (held open: the bench runs as root, so a
// read-only file would still be written), Data.dat or Settings.txt that
// cannot be opened: the error box with the failure's text, then the dialog
// at the height reached so far. A refused "Volume" on OK keeps the dialog
// open.
TEST(Dialog, RefusedWritesAndLockedFilesShowTheErrorBox) {
    const std::string sharing = settings::FileErrorText(ERROR_SHARING_VIOLATION) + ".";
    const auto links = DataLines({{4, "http://example.com"}, {5, "Web"}});
    struct Case {
        const char* name;
        const char* locked;  // a show file held open, or null
        bool lockedIni;
        std::string text;
        int height;
        bool webShown;
    } cases[] = {
        {"locked-ini", nullptr, true, "Unable to write to SwfSaver.ini.", 286, false},
        {"locked-data", "Data.dat", false, sharing, 286, false},
        {"locked-notes", "Settings.txt", false, sharing, 330, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(std::string("refused-") + c.name, {.data = links, .notes = "Notes"});
        std::optional<LockedFile> lock;
        if (c.locked) {
            lock.emplace(dialog.folder() + c.locked);
            ASSERT_TRUE(lock->Locked());
        }
        std::optional<LockedFile> iniLock;
        if (c.lockedIni) {
            iniLock.emplace(dialog.ini().FullPath());
            ASSERT_TRUE(iniLock->Locked());
        }
        dialog.Start();
        auto box = dialog.saver().WaitForWindow(kWindowAppearsMs, IsErrorBox);
        ASSERT_TRUE(box) << "no error box; seen: " << dialog.saver().DescribeWindowsSeen();
        EXPECT_EQ(BoxText(box->Handle), c.text);
        SetForegroundWindow(box->Handle);
        dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return GetForegroundWindow() == box->Handle; });
        PressKey(VK_RETURN);
        ASSERT_TRUE(dialog.WaitForDialog());
        EXPECT_EQ(dialog.ClientSize().cy, c.height);
        EXPECT_EQ(dialog.Shows(kLblWebAddress), c.webShown);
        if (c.lockedIni) {
            // OK cannot store either: the box again, and the dialog stays.
            PressKey(VK_RETURN);
            auto again = dialog.saver().WaitForWindow(kWindowAppearsMs, IsErrorBox);
            ASSERT_TRUE(again) << "no error box on OK";
            EXPECT_EQ(BoxText(again->Handle), "Unable to write to SwfSaver.ini.");
            SetForegroundWindow(again->Handle);
            dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return GetForegroundWindow() == again->Handle; });
            PressKey(VK_RETURN);
            EXPECT_TRUE(dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return !IsWindow(again->Handle); }))
                << "the error box stays";
            EXPECT_TRUE(dialog.saver().Running()) << "the dialog must stay open";
            iniLock.reset();
            SetForegroundWindow(dialog.hwnd());
            dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return GetForegroundWindow() == dialog.hwnd(); });
        }
        PressAltF4();
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
    }
}

// ---- the slider and the mixer ------------------------------------------------------

// Looks inside another process: Wine keeps the master volume per process,
// and a cursor handle means something only to the process that loaded it.
// The bench's MIXPROBE.DLL (beside the driver) is loaded there and its
// functions run as remote threads whose exit codes are the answers.
class RemoteProbe {
public:
    explicit RemoteProbe(DWORD processId) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string path = self;
        path = path.substr(0, path.find_last_of('\\') + 1) + "MIXPROBE.DLL";
        local_ = LoadLibraryA(path.c_str());
        process_ = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
        if (!local_ || !process_) return;
        void* remotePath = VirtualAllocEx(process_, nullptr, path.size() + 1, MEM_COMMIT, PAGE_READWRITE);
        if (!remotePath || !WriteProcessMemory(process_, remotePath, path.c_str(), path.size() + 1, nullptr)) return;
        // kernel32 lies at the same address in every process.
        auto* loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
        const std::optional<DWORD> base = RunRemote(loadLibrary, remotePath);
        VirtualFreeEx(process_, remotePath, 0, MEM_RELEASE);
        if (base) remoteBase_ = reinterpret_cast<BYTE*>(uintptr_t(*base));
    }
    ~RemoteProbe() {
        if (process_) CloseHandle(process_);
    }
    bool Loaded() const { return remoteBase_ != nullptr; }

    // The master volume now, nothing when it cannot be read.
    std::optional<DWORD> Volume() {
        auto v = Call("ReadMasterVolume", nullptr);
        if (v == std::optional<DWORD>(0xFFFFFFFF)) return std::nullopt;
        return v;
    }
    // Whether the cursor on the screen now is the saver's hand cursor.
    bool ShowsHandCursor() {
        CURSORINFO cursor{};
        cursor.cbSize = sizeof cursor;
        if (!GetCursorInfo(&cursor)) return false;
        return Call("IsHandCursor", cursor.hCursor) == std::optional<DWORD>(1);
    }

private:
    // The same function in the remote copy: at the same offset from its base.
    std::optional<DWORD> Call(const char* name, void* argument) {
        auto* localProc = reinterpret_cast<BYTE*>(GetProcAddress(local_, name));
        if (!remoteBase_ || !localProc) return std::nullopt;
        auto* remote = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            remoteBase_ + (localProc - reinterpret_cast<BYTE*>(local_)));
        return RunRemote(remote, argument);
    }
    std::optional<DWORD> RunRemote(LPTHREAD_START_ROUTINE start, void* argument) {
        HANDLE thread = CreateRemoteThread(process_, nullptr, 0, start, argument, 0, nullptr);
        if (!thread) return std::nullopt;
        std::optional<DWORD> result;
        if (WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            if (GetExitCodeThread(thread, &code)) result = code;
        }
        CloseHandle(thread);
        return result;
    }

    HMODULE local_ = nullptr;
    HANDLE process_ = nullptr;
    BYTE* remoteBase_ = nullptr;
};

// Wine's mixer keeps a volume as a fraction and reads it back rounded down:
// 30000 set reads as 29999, 1 as 0 (0 and 65535 stay exact).
::testing::AssertionResult SameVolume(std::optional<DWORD> read, int set) {
    if (!read) return ::testing::AssertionFailure() << "no volume read";
    if (int(*read) == set || int(*read) == set - 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the mixer reads " << *read << ", the dialog set " << set;
}

// The stored volume moves the slider at the first activation (clamped to
// 65535) and the master volume follows; clicks and keys on the slider change
// the master volume at once; OK stores the position, the close box nothing.
TEST(Dialog, SliderDrivesTheMasterVolumeAndOkStoresIt) {
    Dialog dialog("slider", {.data = DataLines(), .volume = "30000"});
    ASSERT_TRUE(dialog.Up());
    RemoteProbe probe(dialog.saver().ProcessId());
    ASSERT_TRUE(probe.Loaded()) << "the mixer probe could not be loaded into the saver";
    EXPECT_EQ(dialog.TrackBarPosition(), 30000);
    EXPECT_TRUE(SameVolume(probe.Volume(), 30000));

    // A click on the channel right of the thumb (at 46 %) pages up.
    HWND slider = dialog.Control(kTrackBar1);
    const RECT r = ScreenRectOf(slider);
    ClickAt(POINT{r.left + (r.right - r.left) * 3 / 4, (r.top + r.bottom) / 2});
    dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return dialog.TrackBarPosition() > 30000; });
    const int paged = dialog.TrackBarPosition();
    EXPECT_GT(paged, 30000);
    EXPECT_TRUE(SameVolume(probe.Volume(), paged));
    struct Key {
        WORD key;
        int position;
    } keys[] = {{VK_END, 65535}, {VK_HOME, 0}, {VK_RIGHT, 1}};
    for (const Key& k : keys) {
        PressKey(k.key);
        dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return dialog.TrackBarPosition() == k.position; });
        EXPECT_EQ(dialog.TrackBarPosition(), k.position);
        EXPECT_TRUE(SameVolume(probe.Volume(), k.position)) << "key " << k.key;
    }
    ClickAt(CentreOf(dialog.Control(kBtnOk)));
    EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
    EXPECT_EQ(dialog.ini().Read("Volume"), std::optional<std::string>("1"));
}

// The preview plays the show's movie with its sound, and the slider moves
// the level heard at once: the volume it sets is the process's own, which
// the preview's waveOut stream plays through.
TEST(Dialog, SliderChangesThePreviewsSoundAtOnce) {
    SoundMonitor monitor;
    if (!monitor.Available()) GTEST_SKIP() << "no recording of the null sink (SWFSAVER_E2E_MONITOR)";
    Dialog dialog("slider-sound", {.data = DataLines({{22, "True"}}), .volume = "65535"});
    const auto movie = ToneMovie();
    ASSERT_TRUE(WriteTextFile(dialog.folder() + "Movie.swf", std::string(movie.begin(), movie.end())));
    ASSERT_TRUE(dialog.Up());
    const double loud = Rms(monitor.Left(monitor.Now(), SoundMonitor::FramesOf(500)));
    EXPECT_GT(loud, 5000) << "the preview's tone is not heard";
    // A click on the channel gives the slider the keys.
    const RECT r = ScreenRectOf(dialog.Control(kTrackBar1));
    ClickAt(POINT{r.left + (r.right - r.left) * 3 / 4, (r.top + r.bottom) / 2});
    dialog.saver().Pump(300);
    struct Step {
        WORD key;
        double from, to;  // of the full level, in the 400 ms that follow the key (after 150 ms)
    } steps[] = {{VK_HOME, 0, 0.01}, {VK_END, 0.9, 1.1}};
    for (const Step& s : steps) {
        PressKey(s.key);
        const uint64_t at = monitor.Now() + SoundMonitor::FramesOf(150);
        const double level = Rms(monitor.Left(at, SoundMonitor::FramesOf(400)));
        EXPECT_GE(level, s.from * loud) << "key " << s.key;
        EXPECT_LE(level, s.to * loud) << "key " << s.key;
        dialog.saver().Pump(200);
    }
    EXPECT_EQ(dialog.TrackBarPosition(), 65535);
    // Closing the dialog ends its sound (timed from the click itself).
    const POINT ok = CentreOf(dialog.Control(kBtnOk));
    MoveMouseTo(ok.x, ok.y);
    PumpMessages(100);
    const uint64_t closed = monitor.Now();
    Click(Button::Left);
    const auto after = monitor.Left(closed, SoundMonitor::FramesOf(1500));
    EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
    const double stopMs = EndOfSound(after, 500) * 1000.0 / SoundMonitor::kRate;
    std::printf("[ sound ] dialog: silent %.0f ms after the click on OK\n", stopMs);
    EXPECT_LT(stopMs, 100);
}

// Sound modes 0 and 1 hide the slider; 0 silences the master volume and OK
// stores 0; 1 holds the master volume as it was. A stored 70000 shows as
// 65535. A stored 0 leaves the slider where it starts, so no change event
// touches the master volume (a fresh Wine process has it at 65535). The close
// box leaves the stored value alone; Enter and Alt+O press OK.
TEST(Dialog, SoundModesAndStoredVolumes) {
    enum Close { kEnter, kAltO, kCloseBox };
    struct Case {
        const char* name;
        const char* soundMode;
        const char* stored;
        bool sliderShown;
        std::optional<int> position;  // none: whatever the master volume is
        std::optional<int> volume;    // none: the slider's position
        Close close;
        const char* storedAfter;
    } cases[] = {
        {"mode-0", "0", "30000", false, 0, 0, kAltO, "0"},
        {"mode-1", "1", "30000", false, std::nullopt, std::nullopt, kCloseBox, "30000"},
        {"stored-70000", "2", "70000", true, 65535, 65535, kCloseBox, "70000"},
        {"stored-0", "2", "0", true, 0, 65535, kEnter, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(std::string("sound-") + c.name, {.data = DataLines({{24, c.soundMode}}), .volume = c.stored});
        ASSERT_TRUE(dialog.Up());
        RemoteProbe probe(dialog.saver().ProcessId());
        ASSERT_TRUE(probe.Loaded());
        EXPECT_EQ(dialog.Shows(kTrackBar1), c.sliderShown);
        EXPECT_EQ(dialog.Shows(kLabel1), c.sliderShown);
        EXPECT_TRUE(dialog.Shows(kBtnOk));
        const int position = dialog.TrackBarPosition();
        if (c.position) EXPECT_EQ(position, *c.position);
        EXPECT_TRUE(SameVolume(probe.Volume(), c.volume.value_or(position)));
        switch (c.close) {
            case kEnter: PressKey(VK_RETURN); break;
            case kAltO: PressWithAlt('O'); break;
            case kCloseBox: PressWithAlt(VK_F4); break;
        }
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
        EXPECT_EQ(dialog.ini().Read("Volume"), std::optional<std::string>(c.storedAfter));
    }
}

// ---- the links ----------------------------------------------------------------------

// The e-mail link opens "mailto:" and its address; the web link only a web
// address. The pointer over a link is the hand cursor.
TEST(Dialog, LinksOpenOnlyTheirAddress) {
    struct Case {
        const char* name;
        int line;  // 4: web address, 6: e-mail address
        const char* address;
        const char* opened;  // null: nothing
    } cases[] = {
        {"web", 4, "http://example.com/show", "http://example.com/show"},
        {"www", 4, "www.example.com", "http://www.example.com"},
        {"program", 4, "C:\\windows\\system32\\notepad.exe", nullptr},
        {"mail", 6, "someone@example.com", "mailto:someone@example.com"},
        {"mail-empty", 6, "", "mailto:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHandler browser("http", "C:\\e2e\\browser.txt");
        RecordingHandler mailer("mailto", "C:\\e2e\\mailer.txt");
        const bool web = c.line == 4;
        Dialog dialog(std::string("link-") + c.name,
                      {.data = DataLines({{c.line, c.address}, {c.line + 1, "Link"}})});
        ASSERT_TRUE(dialog.Up());
        HWND link = dialog.Control(web ? kLblWebAddress : kLblEmailAddress);
        ASSERT_TRUE(dialog.Shows(web ? kLblWebAddress : kLblEmailAddress));
        RemoteProbe probe(dialog.saver().ProcessId());
        ASSERT_TRUE(probe.Loaded());
        const POINT ok = CentreOf(dialog.Control(kBtnOk));
        MoveWatch moves(dialog.hwnd());
        ASSERT_TRUE(moves.MoveSeen(dialog.saver(), ok.x, ok.y, kEndsAfterInputMs));
        // The cursor is set as the move is handled: after the next one is taken, it stands.
        ASSERT_TRUE(moves.MoveSeen(dialog.saver(), ok.x + 1, ok.y, kEndsAfterInputMs));
        EXPECT_FALSE(probe.ShowsHandCursor()) << "a hand cursor over OK";
        const POINT centre = CentreOf(link);
        ASSERT_TRUE(moves.MoveSeen(dialog.saver(), centre.x, centre.y, kEndsAfterInputMs));
        EXPECT_TRUE(dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return probe.ShowsHandCursor(); }))
            << "no hand cursor over the link";
        Click(Button::Left);
        RecordingHandler& expected = web ? browser : mailer;
        RecordingHandler& other = web ? mailer : browser;
        EXPECT_EQ(expected.Opened(c.opened ? 8000 : 2000), c.opened ? std::optional<std::string>(c.opened) : std::nullopt);
        EXPECT_EQ(other.Opened(0), std::nullopt);
        EXPECT_TRUE(dialog.saver().Running()) << "a link click must not end the dialog";
        // What the link opened may have taken the foreground.
        SetForegroundWindow(dialog.hwnd());
        dialog.saver().WaitUntil(kEndsAfterInputMs, [&] { return GetForegroundWindow() == dialog.hwnd(); });
        PressAltF4();
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
    }
}

// Hostile movies in the dialog's preview: it comes up, shows no message box,
// stays within its memory and closes with exit code 0. (Scripts that never
// end are the show's to end: the dialog gives them their time limit.)
TEST(Dialog, HostileMoviesInThePreviewCannotHurtIt) {
    constexpr double kMaxDialogMegabytes = 600;
    for (const HostileMovie& c : HostileMovies()) {
        if (c.endless_scripts) continue;
        SCOPED_TRACE(c.name);
        Dialog dialog(std::string("hostile-") + c.name, {.data = DataLines({{22, "True"}})});
        ASSERT_TRUE(WriteTextFile(dialog.folder() + "Movie.swf", std::string(c.movie.begin(), c.movie.end())));
        ASSERT_TRUE(dialog.Up());
        dialog.saver().Pump(2000);
        const double peak = PrivateMegabytes(dialog.saver().ProcessId(), true);
        std::printf("[ figures  ] %s: the dialog peaked at %.0f MB\n", c.name, peak);
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, kMaxDialogMegabytes);
        EXPECT_TRUE(dialog.Shows(kShockwaveFlash1));
        PressAltF4();
        EXPECT_EQ(dialog.EndsWithin(kEndsAfterInputMs), std::optional<DWORD>(0));
        for (const WindowInfo& w : dialog.saver().VisibleWindowsSeen()) EXPECT_NE(w.ClassName, "#32770") << ToString(w);
    }
}

}  // namespace
}  // namespace e2e
