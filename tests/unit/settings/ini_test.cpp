#include "settings/errors.h"
#include "settings/globals.h"
#include "settings/ini.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace settings;

TEST(IniNameTest, DerivesFromTheProgramFileName) {
    struct Case {
        const char* modulePath;
        const char* baseName;
    };
    const Case cases[] = {
        // Never the program's folder: the ini file is looked up by bare name.
        {"C:\\Savers\\Sample.scr", "Sample"},
        {"C:\\WINDOWS\\SYSTEM\\SwfSaver.SCR", "SwfSaver"},
        {"Sample", "Sa"},
        {"C:Sample.exe", "Sample"},
        {"D:\\a.b\\Two.Dots.scr", "Two.Dots"},
        {"C:\\x\\Saver.s", "Sav"},
        {"C:\\x\\Abcd", ""},
        {"C:\\x\\ab", ""},
        {"C:\\x\\", ""},
        {"", ""},
        // A "/" is no separator for this rule.
        {"C:/x/Sample.scr", "/x/Sample"},
    };
    for (const Case& c : cases) {
        savGlobal::ProgramNames names = savGlobal::DeriveProgramNames(c.modulePath);
        EXPECT_EQ(names.BaseName, c.baseName) << c.modulePath;
        EXPECT_EQ(names.IniFileName, std::string(c.baseName) + ".ini") << c.modulePath;
    }
}

TEST(IniNameTest, DeriveSetsTheGlobalsAfresh) {
    EXPECT_EQ(savGlobal::DeriveIniFileName("C:\\Savers\\Sample.scr"), "Sample.ini");
    EXPECT_EQ(savGlobal::ProgramBaseName, "Sample");
    EXPECT_EQ(savGlobal::DeriveIniFileName("C:\\Other\\Sea.scr"), "Sea.ini");
    EXPECT_EQ(savGlobal::ProgramBaseName, "Sea");
    EXPECT_EQ(savGlobal::IniFileName, "Sea.ini");
}

// Keys by "section/key"; writes can be refused.
class FakeIni : public IniFile {
public:
    std::map<std::string, std::string> values;
    bool refuseWrites = false;

    const std::string& FileName() const override { return name_; }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) override {
        auto it = values.find(section + "/" + key);
        return it == values.end() ? fallback : it->second;
    }
    bool WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override {
        if (refuseWrites) return false;
        values[section + "/" + key] = value;
        return true;
    }

private:
    std::string name_ = "Sample.ini";
};

TEST(IniFileTest, DefaultsWhenNothingIsStored) {
    FakeIni ini;
    EXPECT_EQ(ReadShowFolder(ini), "");
    EXPECT_EQ(ReadStoredVolume(ini), -1);
    // Keys of another section are not ours.
    ini.values["Other/Path"] = "C:\\Shows\\";
    ini.values["Other/Volume"] = "5";
    EXPECT_EQ(ReadShowFolder(ini), "");
    EXPECT_EQ(ReadStoredVolume(ini), -1);
}

TEST(IniFileTest, ReadsTheShowFolderAsItIs) {
    FakeIni ini;
    ini.values["Data/Path"] = " C:\\Shows\\Sea";
    EXPECT_EQ(ReadShowFolder(ini), " C:\\Shows\\Sea");
}

TEST(IniFileTest, ReadsTheStoredVolume) {
    struct Case {
        const char* text;
        int volume;
    };
    const Case cases[] = {
        {"30000", 30000}, {"0", 0}, {"0x8000", 32768}, {"$FF", 255}, {" 12", 12}, {"-1", -1},
        {"loud", -1},     {"", -1}, {"12 ", -1},
    };
    for (const Case& c : cases) {
        FakeIni ini;
        ini.values["Data/Volume"] = c.text;
        EXPECT_EQ(ReadStoredVolume(ini), c.volume) << c.text;
    }
}

TEST(IniFileTest, WritesVolumeAndMarker) {
    FakeIni ini;
    StoreVolume(ini, 0);
    EXPECT_EQ(ini.values["Data/Volume"], "0");
    EXPECT_EQ(ReadStoredVolume(ini), 0);  // a stored 0 is not "none stored"
    StoreVolume(ini, 65535);
    EXPECT_EQ(ini.values["Data/Volume"], "65535");
    MarkIniFile(ini);
    EXPECT_EQ(ini.values["Data/Path2"], "THIS FILE");
    EXPECT_EQ(ini.values.size(), 2u);
}

TEST(IniFileTest, RefusedWriteNamesTheIniFile) {
    FakeIni ini;
    ini.refuseWrites = true;
    for (auto write : {+[](IniFile& i) { StoreVolume(i, 5); }, +[](IniFile& i) { MarkIniFile(i); }}) {
        try {
            write(ini);
            ADD_FAILURE() << "no error";
        } catch (const IniWriteError& e) {
            EXPECT_STREQ(e.what(), "Unable to write to Sample.ini");
        }
    }
}

TEST(ShowFolderTest, FileNamesArePlainSuffixes) {
    EXPECT_EQ(ShowFilePath("C:\\Shows\\Sea\\", kMovieFile), "C:\\Shows\\Sea\\Movie.swf");
    EXPECT_EQ(ShowFilePath("C:\\Shows\\Sea", kShowSettingsFile), "C:\\Shows\\SeaData.dat");
    EXPECT_EQ(ShowFilePath("", kPreviewPictureFile), "Preview.bmp");
    EXPECT_EQ(ShowFilePath("", kPreviewIconFile), "Icon.ico");
    EXPECT_EQ(ShowFilePath("X:", kNotesFile), "X:Settings.txt");
}

}  // namespace
