#include "ratchet.h"

namespace conformance {

PassingList parse_passing_list(const std::string& text, std::vector<std::string>& bad_lines) {
    PassingList list;
    bool in_header = true;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') {
            if (in_header) list.header.push_back(line);
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        in_header = false;
        size_t space = line.find(' ');
        ListedTest t;
        if (space != std::string::npos) t = {line.substr(0, space), line.substr(space + 1)};
        if ((t.kind != "picture" && t.kind != "trace") || t.name.empty() || t.name.find(' ') != std::string::npos) {
            bad_lines.push_back(line);
            continue;
        }
        list.tests.insert(std::move(t));
    }
    return list;
}

std::string format_passing_list(const PassingList& list) {
    std::string out;
    for (const std::string& h : list.header) out += h + "\n";
    for (const ListedTest& t : list.tests) out += t.line() + "\n";
    return out;
}

RatchetVerdict judge(const PassingList& list, const std::set<ListedTest>& ran, const std::set<ListedTest>& passed) {
    RatchetVerdict v;
    for (const ListedTest& t : list.tests)
        if (ran.count(t) && !passed.count(t)) v.losses.push_back(t);
    for (const ListedTest& t : passed)
        if (!list.tests.count(t)) v.gains.push_back(t);
    return v;
}

}  // namespace conformance
