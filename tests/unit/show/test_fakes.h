// Recording fakes of the interfaces the show and the settings dialog use.
// Every call that changes something outside is written to one shared Log, so
// tests can check the order of steps across interfaces.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/errors.h"
#include "settings/ini.h"
#include "settings/show_settings.h"
#include "show/ports.h"

namespace fakes {

using Log = std::vector<std::string>;

// The events of `log` that start with one of `prefixes`, in order.
inline Log Only(const Log& log, std::initializer_list<std::string> prefixes) {
    Log out;
    for (const auto& e : log) {
        for (const auto& p : prefixes) {
            if (e.compare(0, p.size(), p) == 0) {
                out.push_back(e);
                break;
            }
        }
    }
    return out;
}

class Cursor : public saver::Cursor {
public:
    explicit Cursor(Log& log) : log_(log) {}
    int ShowCursor(bool show) override {
        ++calls;
        log_.push_back(show ? "ShowCursor up" : "ShowCursor down");
        if (!stuck) counter += show ? 1 : -1;
        return counter;
    }
    int counter = 0;
    int calls = 0;
    bool stuck = false;  // a broken counter that never moves

private:
    Log& log_;
};

class Mixer : public saver::Mixer {
public:
    explicit Mixer(Log& log) : log_(log) {}
    int DeviceCount() override { return devices; }
    int ReadVolume() override { return volume; }
    void SetVolume(int v) override {
        log_.push_back("SetVolume " + std::to_string(v));
        if (v != -1) volume = v;
    }
    int devices = 1;
    int volume = 20000;

private:
    Log& log_;
};

class Shell : public saver::Shell {
public:
    explicit Shell(Log& log) : log_(log) {}
    void Open(const std::string& address) override { log_.push_back("Open " + address); }

private:
    Log& log_;
};

class Timer : public saver::Timer {
public:
    Timer(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void SetEnabled(bool on) override {
        enabled = on;
        log_.push_back(name_ + (on ? " on" : " off"));
    }
    bool enabled = false;

private:
    Log& log_;
    std::string name_;
};

class Visible : public saver::Visible {
public:
    Visible(Log& log, std::string name, bool visible = false)
        : visible_(visible), log_(log), name_(std::move(name)) {}
    void SetVisible(bool v) override {
        visible_ = v;
        log_.push_back(name_ + (v ? " shown" : " hidden"));
    }
    bool IsVisible() const override { return visible_; }

protected:
    bool visible_;
    Log& log_;
    std::string name_;
};

class Movie : public saver::MovieControl {
public:
    Movie(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void SetVisible(bool v) override {
        visible = v;
        log_.push_back(name_ + (v ? " shown" : " hidden"));
    }
    bool IsVisible() const override { return visible; }
    void SetBackgroundColor(std::uint32_t c) override {
        if (failBackground) throw std::runtime_error("control refused");
        background = c;
        log_.push_back(name_ + " BackgroundColor");
    }
    void SetQuality2(const std::string& q) override {
        quality = q;
        log_.push_back(name_ + " Quality2 " + q);
    }
    void SetMovie(const std::string& path) override { log_.push_back(name_ + " Movie " + path); }
    void Play() override { log_.push_back(name_ + " Play"); }
    void SetPlaying(bool p) override { log_.push_back(name_ + (p ? " Playing true" : " Playing false")); }
    void SetBounds(int l, int t, int w, int h) override {
        log_.push_back(name_ + " Bounds " + std::to_string(l) + "," + std::to_string(t) + " " +
                       std::to_string(w) + "x" + std::to_string(h));
    }
    bool visible = true;
    std::optional<std::uint32_t> background;
    std::string quality = "High";
    bool failBackground = false;

private:
    Log& log_;
    std::string name_;
};

// The ini file of section "Data": one shared map, opened by name.
class IniFiles : public saver::IniFiles {
public:
    explicit IniFiles(Log& log) : log_(log) {}
    std::string ModulePath() override { return modulePath; }
    std::unique_ptr<settings::IniFile> Open(const std::string& fileName) override {
        log_.push_back("ini open " + fileName);
        return std::make_unique<File>(*this, fileName);
    }
    std::string modulePath = "C:\\Savers\\Sample.scr";
    std::map<std::string, std::string> values;  // key of section "Data" -> value
    bool refuseWrites = false;
    int openObjects = 0;

private:
    class File : public settings::IniFile {
    public:
        File(IniFiles& owner, std::string name) : owner_(owner), name_(std::move(name)) { ++owner_.openObjects; }
        ~File() override {
            --owner_.openObjects;
            owner_.log_.push_back("ini released");
        }
        const std::string& FileName() const override { return name_; }
        std::string ReadString(const std::string& section, const std::string& key,
                               const std::string& fallback) override {
            auto it = owner_.values.find(key);
            return section == "Data" && it != owner_.values.end() ? it->second : fallback;
        }
        bool WriteString(const std::string& section, const std::string& key, const std::string& value) override {
            if (owner_.refuseWrites) return false;
            owner_.log_.push_back("ini write " + key + "=" + value + " to " + name_);
            if (section == "Data") owner_.values[key] = value;
            return true;
        }

    private:
        IniFiles& owner_;
        std::string name_;
    };
    Log& log_;
};

// Files by full path; a file in `locked` exists but cannot be opened.
class Files : public settings::ShowFolderFiles {
public:
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    std::unique_ptr<settings::ByteSource> OpenForSharedRead(const std::string& path) override {
        if (locked.count(path) != 0 || files.count(path) == 0) throw settings::FileError(5);
        return std::make_unique<settings::MemoryByteSource>(files.at(path));
    }
    std::map<std::string, std::string> files;
    std::set<std::string> locked;
};

// 24 lines of Data.dat with CR LF line ends; `lines` are numbered from 1.
inline std::string DataFile(const std::map<int, std::string>& lines, int count = 24) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        auto it = lines.find(i);
        text += (it != lines.end() ? it->second : std::string()) + "\r\n";
    }
    return text;
}

}  // namespace fakes
