// What a test with log_fetch expects to see among its trace lines: every page
// the movie asked to show and every fetch it made, at the place it asked.
#pragma once

#include <string>
#include <vector>

#include "swf/url_request.h"

namespace conformance {

// The log lines of one request.
std::vector<std::string> request_log(const swf::UrlRequest& r);

// The trace lines with each request's log lines at the place it was asked.
std::vector<std::string> with_requests(const std::vector<std::string>& lines,
                                       const std::vector<swf::UrlRequest>& requests);

// The whole log of a run, added step by step. A file the movie read without
// a fetch request for it (a child movie, a picture, a sound) was fetched too:
// it is logged as a GET at the end of the step that read it.
class RequestLog {
public:
    // One step's trace lines, the requests made in it and the files read in it.
    void add(const std::vector<std::string>& lines, const std::vector<swf::UrlRequest>& requests,
             const std::vector<std::string>& reads);
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::vector<std::string> fetched_;  // URLs of fetch requests whose file has not been read yet
};

}  // namespace conformance
