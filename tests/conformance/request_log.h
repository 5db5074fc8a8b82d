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

}  // namespace conformance
