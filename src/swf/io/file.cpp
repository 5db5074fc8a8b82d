#include "swf/io/file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace swf::io {

#ifdef _WIN32

bool read_regular_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& out) {
    out.clear();
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // A name that reached a device or a pipe after all is not read.
    DWORD size_high = 0, size = GetFileType(h) == FILE_TYPE_DISK ? GetFileSize(h, &size_high) : INVALID_FILE_SIZE;
    bool ok = size != INVALID_FILE_SIZE && size_high == 0 && size <= max_bytes;
    if (ok) {
        out.resize(size);
        DWORD got = 0;
        while (ok && got < size) {
            DWORD n = 0;
            ok = ReadFile(h, out.data() + got, size - got, &n, nullptr) && n > 0;
            got += n;
        }
    }
    CloseHandle(h);
    if (!ok) out.clear();
    return ok;
}

#else

bool read_regular_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& out) {
    out.clear();
    // Non-blocking: opening a FIFO with no writer returns at once.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max_bytes;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (ok && got < out.size()) {
            ssize_t n = read(fd, out.data() + got, out.size() - got);
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
    }
    close(fd);
    if (!ok) out.clear();
    return ok;
}

#endif

}  // namespace swf::io
