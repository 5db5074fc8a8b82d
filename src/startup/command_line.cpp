#include "startup/command_line.h"

#include "settings/integer.h"

namespace savInit {

int32_t RunMode = rmNoArguments;
WindowHandle OwnerWindow = 0;
int32_t TargetWindow = 0;

namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// One parameter from `p` on; returns where the next one starts.
std::string_view::size_type NextParam(std::string_view s, std::string_view::size_type p,
                                      std::string& param) {
    param.clear();
    // Blanks, and empty quote pairs before a parameter, are passed over.
    for (;;) {
        while (p < s.size() && IsSeparator(s[p])) ++p;
        if (p + 1 < s.size() && s[p] == '"' && s[p + 1] == '"') {
            p += 2;
        } else {
            break;
        }
    }
    while (p < s.size() && !IsSeparator(s[p])) {
        if (s[p] == '"') {
            ++p;
            while (p < s.size() && s[p] != '"') param += s[p++];
            if (p < s.size()) ++p;
        } else {
            param += s[p++];
        }
    }
    return p;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> params;
    std::string param;
    auto p = NextParam(commandLine, 0, param);  // the program's path
    for (;;) {
        p = NextParam(commandLine, p, param);
        if (param.empty()) break;
        params.push_back(param);
    }
    return params;
}

void ParseCommandLine(const std::vector<std::string>& params, const ForegroundWindowFn& foreground) {
    OwnerWindow = 0;
    if (params.empty()) {
        RunMode = rmNoArguments;
        return;
    }
    // Upper-case ASCII letters only, then drop the first character ("/", "-", ...).
    std::string r = params[0];
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!r.empty()) r.erase(0, 1);

    if (r.starts_with('C')) {
        RunMode = rmConfigure;
        OwnerWindow = foreground();
    } else if (r == "A" && params.size() >= 2) {
        RunMode = rmChangePassword;
        ReadTargetWindow(params);
    } else if (r == "P" && params.size() >= 2) {
        RunMode = rmPreview;
        ReadTargetWindow(params);
    } else {
        RunMode = rmShow;
        OwnerWindow = foreground();
    }
}

void ReadTargetWindow(const std::vector<std::string>& params) {
    TargetWindow = params.size() >= 2 ? settings::TryStrToInt(params[1]).value_or(0) : 0;
}

}  // namespace savInit
