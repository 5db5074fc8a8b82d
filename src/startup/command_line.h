// savInit: the start-up globals and the command-line parse that fills them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace savInit {

// A window handle as a number; 0 is no window.
using WindowHandle = std::uintptr_t;

enum : int32_t {
    rmNoArguments = 1,
    rmConfigure = 2,
    rmShow = 3,
    rmPreview = 4,
    rmChangePassword = 5,
};

extern int32_t RunMode;
// The foreground window at start in rmConfigure and rmShow, 0 otherwise.
extern WindowHandle OwnerWindow;
// Parameter 2 in rmPreview and rmChangePassword; 0 when it is not an integer.
extern int32_t TargetWindow;

// The parameters of a command line after the program's path, split as the
// run time splits them: separated by blanks and control characters, double
// quotes group and are dropped, empty quote pairs before a parameter vanish.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

using ForegroundWindowFn = std::function<WindowHandle()>;

// Sets RunMode and OwnerWindow from the parameters (program path excluded),
// and TargetWindow in the two modes that take a window. Asks for the
// foreground window only in the modes that keep it.
void ParseCommandLine(const std::vector<std::string>& params, const ForegroundWindowFn& foreground);

// TargetWindow := parameter 2 as an integer, 0 when it does not convert.
void ReadTargetWindow(const std::vector<std::string>& params);

}  // namespace savInit
