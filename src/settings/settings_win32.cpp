#include "settings/win32.h"

#include "settings/errors.h"
#include "settings/globals.h"

#include <windows.h>

#include <vector>

namespace settings {

std::string RunningProgramPath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

const std::string& DeriveIniFileName() {
    return savGlobal::DeriveIniFileName(RunningProgramPath());
}

namespace {

class PrivateProfileIni : public IniFile {
public:
    explicit PrivateProfileIni(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const override { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) override {
        std::vector<char> buffer(2048);
        for (;;) {
            DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(),
                                               buffer.data(), DWORD(buffer.size()),
                                               fileName_.c_str());
            // A value that filled the buffer may have been cut: try a larger one.
            if (n + 1 < buffer.size() || buffer.size() >= (1u << 20)) {
                return std::string(buffer.data(), n);
            }
            buffer.resize(buffer.size() * 4);
        }
    }

    bool WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override {
        return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                          fileName_.c_str()) != FALSE;
    }

private:
    std::string fileName_;
};

class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(HANDLE file) : file_(file) {}
    ~FileByteSource() override { CloseHandle(file_); }
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override {
        DWORD n = 0;
        if (!ReadFile(file_, buffer, DWORD(size), &n, nullptr)) throw FileError(GetLastError());
        return n;
    }

private:
    HANDLE file_;
};

class Win32Files : public ShowFolderFiles {
public:
    bool FileExists(const std::string& path) override {
        DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::unique_ptr<ByteSource> OpenForSharedRead(const std::string& path) override {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw FileError(GetLastError());
        return std::make_unique<FileByteSource>(file);
    }
};

}  // namespace

std::unique_ptr<IniFile> OpenIniFile(const std::string& fileName) {
    return std::make_unique<PrivateProfileIni>(fileName);
}

ShowFolderFiles& SystemFiles() {
    static Win32Files files;
    return files;
}

}  // namespace settings
