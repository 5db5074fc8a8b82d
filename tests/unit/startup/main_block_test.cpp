#include "startup/main_block.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace savInit;
using startup::RunMainBlock;

constexpr WindowHandle kOwner = 0x100;
constexpr WindowHandle kForeign = 0x200;
constexpr WindowHandle kForeignOwner = 0x300;

// Records every call as one word; the system's answers are set per case.
class RecordingSystem : public startup::StartupSystem {
public:
    bool mutexExists = false;
    bool foreignWindow = false;
    bool foreignHasOwner = false;
    bool showThrows = false;
    std::vector<std::string> calls;

    bool CreateInstanceMutexFoundExisting() override {
        calls.push_back("mutex");
        return mutexExists;
    }
    WindowHandle FindTopLevelWindow(const char* className, const char* title) override {
        calls.push_back(std::string("find ") + className + "/" + title);
        return foreignWindow ? kForeign : 0;
    }
    WindowHandle OwnerOf(WindowHandle window) override {
        calls.push_back(window == kForeign ? "owner-of-foreign" : "owner-of-?");
        return foreignHasOwner ? kForeignOwner : 0;
    }
    void SetForegroundWindow(WindowHandle window) override {
        calls.push_back(window == kOwner          ? "front owner"
                        : window == kForeignOwner ? "front foreign-owner"
                                                  : "front ?");
    }
    void HideApplicationWindow() override { calls.push_back("hide"); }
    void RestoreApplicationWindow() override { calls.push_back("restore"); }
    void RunShowMode() override {
        calls.push_back("show");
        if (showThrows) throw std::runtime_error("no control");
    }
    void RunConfigureMode() override { calls.push_back("configure"); }
    void RunPreview() override { calls.push_back("preview"); }
    void ChangeScreenSaverPassword() override { calls.push_back("password"); }
};

using Calls = std::vector<std::string>;

struct DispatchCase {
    const char* name;
    int32_t runMode;
    WindowHandle ownerWindow;
    int32_t targetWindow;
    bool mutexExists, foreignWindow, foreignHasOwner;
    Calls calls;
};

TEST(MainBlockTest, DispatchesOnRunMode) {
    const DispatchCase cases[] = {
        {"show, first instance", rmShow, kOwner, 0, false, false, false,
         {"hide", "mutex", "find TD97/D97", "show", "front owner", "restore"}},
        {"show without foreground window", rmShow, 0, 0, false, false, false,
         {"hide", "mutex", "find TD97/D97", "show", "restore"}},
        {"show while a show or preview holds the mutex", rmShow, kOwner, 0, true, false, false,
         {"hide", "mutex", "front owner", "restore"}},
        {"show, foreign window with owner", rmShow, kOwner, 0, false, true, true,
         {"hide", "mutex", "find TD97/D97", "owner-of-foreign", "front foreign-owner",
          "front owner", "restore"}},
        {"show, foreign window without owner", rmShow, kOwner, 0, false, true, false,
         {"hide", "mutex", "find TD97/D97", "owner-of-foreign", "show", "front owner", "restore"}},
        {"configure ignores the mutex", rmConfigure, kOwner, 0, true, true, true,
         {"hide", "configure", "restore"}},
        {"no arguments", rmNoArguments, 0, 0, false, false, false, {"hide", "configure", "restore"}},
        {"preview", rmPreview, 0, 1234, false, false, false, {"hide", "mutex", "preview", "restore"}},
        {"preview while the mutex exists", rmPreview, 0, 1234, true, false, false,
         {"hide", "mutex", "restore"}},
        {"preview without target", rmPreview, 0, 0, false, false, false, {"hide", "restore"}},
        {"password change ignores the mutex", rmChangePassword, 0, 77, true, false, false,
         {"hide", "password", "restore"}},
        {"password change without target", rmChangePassword, 0, 0, false, false, false,
         {"hide", "restore"}},
    };
    for (const DispatchCase& c : cases) {
        RunMode = c.runMode;
        OwnerWindow = c.ownerWindow;
        TargetWindow = c.targetWindow;
        RecordingSystem system;
        system.mutexExists = c.mutexExists;
        system.foreignWindow = c.foreignWindow;
        system.foreignHasOwner = c.foreignHasOwner;
        EXPECT_EQ(RunMainBlock(system), 0) << c.name;
        EXPECT_EQ(system.calls, c.calls) << c.name;
    }
}

TEST(MainBlockTest, AnErrorFromTheFormPassesThrough) {
    RunMode = rmShow;
    OwnerWindow = kOwner;
    RecordingSystem system;
    system.showThrows = true;
    EXPECT_THROW(RunMainBlock(system), std::runtime_error);
}

}  // namespace
