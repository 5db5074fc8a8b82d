// The settings dialog: what it reads, shows, sizes, stores and opens.
#include <gtest/gtest.h>

#include "dialog/savConf.h"
#include "settings/globals.h"
#include "show/test_fakes.h"

namespace {

class Label : public savConf::Label {
public:
    Label(fakes::Log& log, std::string name, std::string caption)
        : caption(std::move(caption)), log_(log), name_(std::move(name)) {}
    void SetVisible(bool v) override {
        visible = v;
        log_.push_back(name_ + (v ? " shown" : " hidden"));
    }
    bool IsVisible() const override { return visible; }
    void SetCaption(const std::string& c) override { caption = c; }
    bool visible = false;
    std::string caption;

private:
    fakes::Log& log_;
    std::string name_;
};

class TrackBar : public savConf::TrackBarView {
public:
    explicit TrackBar(fakes::Log& log) : log_(log) {}
    void SetVisible(bool v) override { visible = v; }
    bool IsVisible() const override { return visible; }
    void SetEnabled(bool e) override { enabled = e; }
    void ShowPosition(int p) override { shown = p; }
    bool visible = true;
    bool enabled = true;
    int shown = 0;

private:
    fakes::Log& log_;
};

class Notes : public savConf::NotesBox {
public:
    void SetLines(const std::vector<std::string>& l) override { lines = l; }
    void SetHeight(int h) override { height = h; }
    std::vector<std::string> lines;
    int height = 0;
};

class Window : public savConf::DialogWindow {
public:
    explicit Window(fakes::Log& log) : log_(log) {}
    void SetClientHeight(int h) override { clientHeight = h; }
    void InstallMessageHook() override { log_.push_back("hook installed"); }
    void FocusOkButton() override { log_.push_back("ok focused"); }
    void Close() override { log_.push_back("close"); }
    bool HasOwner() override { return hasOwner; }
    void EnableOwner(bool e) override { log_.push_back(e ? "owner enabled" : "owner disabled"); }
    void RaiseOwner() override { log_.push_back("owner raised"); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    int clientHeight = savConf::kDesignClientHeight;
    bool hasOwner = true;
    std::vector<std::string> errors;

private:
    fakes::Log& log_;
};

class DialogTest : public ::testing::Test {
protected:
    DialogTest() {
        savGlobal::StartVolume = 0;
        ini.values["Path"] = kFolder;
        ini.modulePath = "C:\\Savers\\Sea.scr";
    }

    void WriteData(std::map<int, std::string> changes, int count = 24) {
        std::map<int, std::string> lines{{4, "www.example.com"}, {5, "Web"},  {6, "me@example.com"},
                                         {7, "Mail"},            {9, "no"},   {11, "1"},
                                         {12, "2"},              {13, "3"},   {22, "False"},
                                         {24, "2"}};
        for (const auto& [n, t] : changes) lines[n] = t;
        files.files[kFolder + "Data.dat"] = fakes::DataFile(lines, count);
    }

    // Created, shown, activated.
    void Open() {
        dialog.FormCreate();
        dialog.FormShow();
        dialog.FormActivate();
    }

    const std::string kFolder = "D:\\Show\\";
    fakes::Log log;
    fakes::Mixer mixer{log};
    fakes::Shell shell{log};
    fakes::IniFiles ini{log};
    fakes::Files files;
    fakes::Movie movie{log, "ShockwaveFlash1"};
    fakes::Movie ownMovie{log, "ShockwaveFlash2"};
    fakes::Visible noMovie{log, "panNoMovie"};
    fakes::Visible contacts{log, "panContacts", true};
    Label webLink{log, "lblWebAddress", "web address"};
    Label emailLink{log, "lblEmailAddress", "email address"};
    fakes::Visible volumeLabel{log, "Label1", true};
    TrackBar trackBar{log};
    Notes notes;
    Window window{log};
    savConf::DialogPorts Ports() {
        return {mixer,   shell,     ini,         files,    movie, ownMovie, noMovie,
                contacts, webLink, emailLink, volumeLabel, trackBar, notes, window};
    }
    savConf::ConfigDialog dialog{Ports()};
};

TEST_F(DialogTest, ShowReadsIniMarksItAndFillsTheLinks) {
    WriteData({});
    Open();
    EXPECT_EQ(fakes::Only(log, {"ini"}),
              (fakes::Log{"ini open Sea.ini", "ini write Path2=THIS FILE to Sea.ini", "ini released",
                          "ini open Sea.ini", "ini released"}));
    EXPECT_EQ(webLink.caption, "Web : www.example.com");
    EXPECT_EQ(emailLink.caption, "Mail : me@example.com");
    EXPECT_TRUE(webLink.visible);
    EXPECT_TRUE(emailLink.visible);
    EXPECT_TRUE(contacts.IsVisible());
    EXPECT_EQ(window.clientHeight, 330);
    EXPECT_EQ(movie.background, 0x010203u);
    EXPECT_TRUE(ownMovie.visible);
    EXPECT_EQ(fakes::Only(log, {"ShockwaveFlash2 Playing"}), (fakes::Log{"ShockwaveFlash2 Playing true"}));
    EXPECT_EQ(fakes::Only(log, {"hook", "ok"}), (fakes::Log{"hook installed", "ok focused"}));
    EXPECT_TRUE(window.errors.empty());
}

struct LayoutCase {
    const char* name;
    bool dataFile;
    std::string webCaption, webAddress, emailCaption, emailAddress;
    bool notesFile;
    bool webShown, emailShown;
    int clientHeight;
    int notesHeight;  // when notes are loaded
};

class LayoutRows : public DialogTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutRows, CaptionsDecideLinksAndHeight) {
    const LayoutCase& c = GetParam();
    if (c.dataFile) WriteData({{4, c.webAddress}, {5, c.webCaption}, {6, c.emailAddress}, {7, c.emailCaption}});
    if (c.notesFile) files.files[kFolder + "Settings.txt"] = "one\r\ntwo\rthree\nfour";
    Open();
    EXPECT_EQ(webLink.caption, c.webCaption + " : " + c.webAddress);
    EXPECT_EQ(webLink.visible, c.webShown);
    EXPECT_EQ(emailLink.visible, c.emailShown);
    EXPECT_EQ(contacts.IsVisible(), c.webShown || c.emailShown);
    EXPECT_EQ(window.clientHeight, c.clientHeight);
    if (c.notesFile) {
        EXPECT_EQ(notes.lines, (std::vector<std::string>{"one", "two", "three", "four"}));
        EXPECT_EQ(notes.height, c.notesHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutRows,
    ::testing::Values(LayoutCase{"NoDataFile", false, "", "", "", "", false, false, false, 286, 0},
                      LayoutCase{"NoDataFileWithNotes", false, "", "", "", "", true, false, false, 433, 147},
                      LayoutCase{"AddressAbcShown", true, "", "abc", "", "", false, true, false, 330, 0},
                      LayoutCase{"AddressAbHidden", true, "", "ab", "", "", false, false, false, 286, 0},
                      LayoutCase{"CaptionOnlyShown", true, "Site", "", "", "", false, true, false, 330, 0},
                      LayoutCase{"EmailOnly", true, "", "", "M", "a@b", false, false, true, 330, 0},
                      LayoutCase{"LinksAndNotes", true, "Web", "x.org", "", "", true, true, false, 433, 103}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, NoDataFileLeavesThePreviewEmptyAndTheSliderStored) {
    ini.values["Volume"] = "30000";
    Open();
    EXPECT_TRUE(fakes::Only(log, {"ShockwaveFlash", "panNoMovie shown"}).empty());
    EXPECT_TRUE(trackBar.visible);
    EXPECT_EQ(dialog.TrackBarPosition(), 30000);
    EXPECT_EQ(mixer.volume, 30000);
}

TEST_F(DialogTest, PreviewChoice) {
    struct Row {
        const char* line22;
        bool movieExists;
        const char* shown;
    };
    for (const Row& r : {Row{"True", true, "ShockwaveFlash1 shown"}, Row{"True", false, "panNoMovie shown"},
                         Row{"true", true, "ShockwaveFlash2 shown"}, Row{"TRUE", true, "ShockwaveFlash2 shown"}}) {
        log.clear();
        files.files.clear();
        WriteData({{22, r.line22}});
        if (r.movieExists) files.files[kFolder + "Movie.swf"] = "FWS";
        savConf::ConfigDialog d{Ports()};
        d.FormShow();
        const auto events = fakes::Only(log, {"ShockwaveFlash1 shown", "ShockwaveFlash2 shown", "panNoMovie"});
        EXPECT_EQ(events, (fakes::Log{r.shown})) << r.line22 << " " << r.movieExists;
        if (std::string(r.shown) == "ShockwaveFlash1 shown") {
            EXPECT_EQ(fakes::Only(log, {"ShockwaveFlash1 Movie", "ShockwaveFlash1 Play"}),
                      (fakes::Log{"ShockwaveFlash1 Movie " + kFolder + "Movie.swf", "ShockwaveFlash1 Play"}));
        }
    }
}

TEST_F(DialogTest, SoundModes) {
    struct Row {
        const char* mode;
        bool sliderShown;
        int position;
        int volumeWhileOpen;
    };
    // The master volume reads 20000; the ini stores 30000.
    for (const Row& r : {Row{"0", false, 0, 0}, Row{"1", false, 20000, 20000}, Row{"2", true, 30000, 30000}}) {
        mixer.volume = 20000;
        ini.values["Volume"] = "30000";
        trackBar.visible = true;
        volumeLabel.SetVisible(true);
        log.clear();
        WriteData({{24, r.mode}});
        savConf::ConfigDialog d{Ports()};
        d.FormCreate();
        d.FormShow();
        d.FormActivate();
        EXPECT_EQ(trackBar.visible, r.sliderShown) << r.mode;
        EXPECT_EQ(volumeLabel.IsVisible(), r.sliderShown) << r.mode;
        EXPECT_EQ(d.TrackBarPosition(), r.position) << r.mode;
        EXPECT_EQ(trackBar.shown, r.position) << r.mode;
        EXPECT_EQ(mixer.volume, r.volumeWhileOpen) << r.mode;
        d.btnOkClick();
        EXPECT_EQ(ini.values["Volume"], std::to_string(r.position)) << r.mode;
        d.FormDestroy();
        EXPECT_EQ(mixer.volume, 20000) << r.mode;
        trackBar.shown = 0;
    }
}

TEST_F(DialogTest, StoredVolumeIsClampedAndOnlyAChangeSetsTheVolume) {
    WriteData({});
    ini.values["Volume"] = "70000";
    Open();
    EXPECT_EQ(dialog.TrackBarPosition(), 65535);
    EXPECT_EQ(fakes::Only(log, {"SetVolume"}), (fakes::Log{"SetVolume 65535"}));

    log.clear();
    dialog.TrackBarMoved(65535);
    dialog.TrackBarMoved(-5);
    dialog.TrackBarMoved(0);
    EXPECT_EQ(fakes::Only(log, {"SetVolume"}), (fakes::Log{"SetVolume 0"}));
}

TEST_F(DialogTest, StoredZeroAtStartPositionRunsNoChange) {
    WriteData({});
    ini.values["Volume"] = "0";
    mixer.volume = 20000;
    Open();
    EXPECT_EQ(dialog.TrackBarPosition(), 0);
    EXPECT_TRUE(fakes::Only(log, {"SetVolume"}).empty());
    EXPECT_EQ(mixer.volume, 20000);
}

TEST_F(DialogTest, NoMixerDisablesTheSliderButOkStillStores) {
    mixer.devices = 0;
    WriteData({});
    ini.values["Volume"] = "123";
    Open();
    EXPECT_FALSE(trackBar.enabled);
    EXPECT_TRUE(trackBar.visible);
    EXPECT_EQ(savGlobal::StartVolume, 0);
    EXPECT_TRUE(fakes::Only(log, {"SetVolume"}).empty());
    dialog.btnOkClick();
    EXPECT_EQ(ini.values["Volume"], "123");
}

TEST_F(DialogTest, ReadFailureShowsTheErrorAndSkipsTheLaterSteps) {
    struct Row {
        const char* name;
        std::map<int, std::string> changes;
        int lines;
        const char* error;
        bool previewStarted;
    };
    for (const Row& r : {Row{"EightLines", {}, 8, "'' is not a valid integer value.", false},
                         Row{"TwentyThreeLines", {}, 23, "'' is not a valid integer value.", true},
                         Row{"BadSoundMode", {{24, "two"}}, 24, "'two' is not a valid integer value.", true}}) {
        window.errors.clear();
        window.clientHeight = 286;
        webLink.caption = "web address";
        contacts.SetVisible(true);
        log.clear();
        WriteData(r.changes, r.lines);
        files.files[kFolder + "Settings.txt"] = "notes";
        savConf::ConfigDialog d{Ports()};
        d.FormShow();
        EXPECT_EQ(window.errors, (std::vector<std::string>{r.error})) << r.name;
        EXPECT_EQ(!fakes::Only(log, {"ShockwaveFlash2 shown"}).empty(), r.previewStarted) << r.name;
        EXPECT_EQ(d.WebAddress, "www.example.com") << r.name;  // lines 4 to 7 kept
        EXPECT_EQ(webLink.caption, "web address") << r.name;
        EXPECT_TRUE(contacts.IsVisible()) << r.name;
        EXPECT_EQ(window.clientHeight, 286) << r.name;
        EXPECT_TRUE(notes.lines.empty()) << r.name;
    }
}

TEST_F(DialogTest, LineFeedOnlyFileNamesTheEmptyLine) {
    files.files[kFolder + "Data.dat"] = "a\nb\nc\n";
    dialog.FormShow();
    EXPECT_EQ(window.errors, (std::vector<std::string>{"'' is not a valid integer value."}));
}

TEST_F(DialogTest, RefusedMarkerWriteSkipsEverything) {
    WriteData({});
    ini.refuseWrites = true;
    dialog.FormShow();
    EXPECT_EQ(window.errors, (std::vector<std::string>{"Unable to write to Sea.ini."}));
    EXPECT_TRUE(fakes::Only(log, {"ShockwaveFlash"}).empty());
    EXPECT_EQ(dialog.WebAddress, "");
    EXPECT_EQ(ini.openObjects, 0);
}

TEST_F(DialogTest, UnreadableFilesShowTheErrorBox) {
    WriteData({});
    files.files[kFolder + "Settings.txt"] = "x";
    files.locked.insert(kFolder + "Settings.txt");
    dialog.FormShow();
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_EQ(window.clientHeight, 330);  // as the links left it

    window.errors.clear();
    files.locked.insert(kFolder + "Data.dat");
    savConf::ConfigDialog d{Ports()};
    d.FormShow();
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_EQ(window.errors[0], settings::FileError(5).what() + std::string("."));
}

TEST_F(DialogTest, RefusedVolumeWriteKeepsTheDialogOpen) {
    WriteData({});
    Open();
    ini.refuseWrites = true;
    log.clear();
    dialog.btnOkClick();
    EXPECT_EQ(window.errors, (std::vector<std::string>{"Unable to write to Sea.ini."}));
    EXPECT_TRUE(fakes::Only(log, {"close"}).empty());
}

TEST_F(DialogTest, OkStoresThePositionThenCloses) {
    WriteData({});
    Open();
    dialog.TrackBarMoved(1234);
    log.clear();
    dialog.btnOkClick();
    EXPECT_EQ(fakes::Only(log, {"ini write", "close"}),
              (fakes::Log{"ini write Volume=1234 to Sea.ini", "close"}));
}

TEST_F(DialogTest, LinksOpenOnlySafeAddresses) {
    struct Row {
        std::string web, email;
        fakes::Log opened;
    };
    for (const Row& r : {Row{"www.example.com", "me@example.com", {"Open http://www.example.com", "Open mailto:me@example.com"}},
                         Row{"", "", {"Open mailto:"}},
                         Row{"C:\\evil.exe", "x\" /c calc", {}}}) {
        dialog.WebAddress = r.web;
        dialog.EmailAddress = r.email;
        log.clear();
        dialog.lblWebAddressClick();
        dialog.lblEmailAddressClick();
        EXPECT_EQ(log, r.opened) << r.web;
    }
}

TEST_F(DialogTest, OwnerIsDisabledWhileTheDialogIsOpen) {
    dialog.WindowCreated();
    dialog.FormClose();
    EXPECT_EQ(log, (fakes::Log{"owner disabled", "owner enabled", "owner raised"}));
    log.clear();
    window.hasOwner = false;
    dialog.WindowCreated();
    dialog.FormClose();
    EXPECT_TRUE(log.empty());
}

TEST_F(DialogTest, RightPressBecomesLeftPressOnly) {
    for (const auto& [in, out] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {0x0204, 0x0201}, {0x0205, 0x0205}, {0x0206, 0x0206}, {0x0201, 0x0201}, {0x0100, 0x0100}}) {
        saver::Message msg{in, 0, 1, 2};
        dialog.AppMessage(msg);
        EXPECT_EQ(msg.message, out) << in;
    }
}

TEST(DialogLayout, NotesBoxHeightAndSplitting) {
    EXPECT_EQ(savConf::NotesBoxHeight(433, true), 103);
    EXPECT_EQ(savConf::NotesBoxHeight(433, false), 147);
    EXPECT_EQ(savConf::NotesBoxHeight(286, false), 0);
    EXPECT_EQ(savConf::SplitNotes("a\r\n\r\nb\n\rc\r"), (std::vector<std::string>{"a", "", "b", "", "c"}));
    EXPECT_EQ(savConf::SplitNotes(""), std::vector<std::string>{});
}

}  // namespace
