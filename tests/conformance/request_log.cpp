#include "request_log.h"

#include <algorithm>
#include <cstdio>

namespace conformance {

std::vector<std::string> request_log(const swf::UrlRequest& r) {
    if (!r.fetch) {
        std::vector<std::string> out = {"Navigator::navigate_to_url:", "  URL: " + r.url, "  Target: " + r.target};
        // A page asked for with a method sends the variables along, one per line.
        if (!r.method.empty()) {
            out.push_back("  Method: " + r.method);
            size_t at = 0;
            while (at < r.body.size()) {
                size_t end = std::min(r.body.find('&', at), r.body.size());
                out.push_back("  Param: " + r.body.substr(at, end - at));
                at = end + 1;
            }
        }
        return out;
    }
    std::vector<std::string> out = {"Navigator::fetch:", "  URL: " + r.url, "  Method: " + r.method};
    if (r.mime.empty()) return out;
    out.push_back("  Mime-Type: " + r.mime);
    if (r.mime == "application/x-www-form-urlencoded") {
        out.push_back("  Body: " + r.body);
        return out;
    }
    std::string bytes;
    for (unsigned char c : r.body) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : ", ", c);
        bytes += hex;
    }
    out.push_back("  Body: [" + bytes + "]");
    return out;
}

std::vector<std::string> with_requests(const std::vector<std::string>& lines,
                                       const std::vector<swf::UrlRequest>& requests) {
    std::vector<std::string> out;
    size_t next = 0;
    for (const swf::UrlRequest& r : requests) {
        for (; next < r.trace_lines && next < lines.size(); ++next) out.push_back(lines[next]);
        for (std::string& l : request_log(r)) out.push_back(std::move(l));
    }
    out.insert(out.end(), lines.begin() + static_cast<long>(std::min(next, lines.size())), lines.end());
    return out;
}

void RequestLog::add(const std::vector<std::string>& lines, const std::vector<swf::UrlRequest>& requests,
                     const std::vector<std::string>& reads) {
    for (std::string& l : with_requests(lines, requests)) lines_.push_back(std::move(l));
    for (const swf::UrlRequest& r : requests)
        if (r.fetch) fetched_.push_back(r.url);
    for (const std::string& name : reads) {
        // A GET's variables follow the file's name in its URL.
        auto asked = std::find_if(fetched_.begin(), fetched_.end(), [&](const std::string& url) {
            return url == name || (url.size() > name.size() && url.compare(0, name.size(), name) == 0 &&
                                   url[name.size()] == '?');
        });
        if (asked != fetched_.end()) {
            fetched_.erase(asked);
            continue;
        }
        swf::UrlRequest get;
        get.url = name;
        get.fetch = true;
        get.method = "GET";
        for (std::string& l : request_log(get)) lines_.push_back(std::move(l));
    }
}

}  // namespace conformance
