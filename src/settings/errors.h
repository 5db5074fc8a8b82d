// The errors that the settings code raises. Their texts are what the settings
// dialog shows to the user (followed by a full stop), so they are kept exact.
#pragma once

#include <stdexcept>
#include <string>

namespace settings {

// Text that is not an integer: "'<text>' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const std::string& text);
};

// The system refused an ini write: "Unable to write to <ini file name>".
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::string& iniFileName);
};

// A file that exists but cannot be opened or read; the text is the run time's
// wording for the system error ("File access denied", ...).
class FileError : public std::runtime_error {
public:
    explicit FileError(unsigned systemError);
    unsigned SystemError() const { return systemError_; }

private:
    unsigned systemError_;
};

// The run time's wording for a file error code.
std::string FileErrorText(unsigned systemError);

}  // namespace settings
