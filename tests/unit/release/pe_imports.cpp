#include "pe_imports.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace release {
namespace {

// Little-endian reads that fail instead of reading past the end.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> b) : b_(b) {}
    std::optional<uint32_t> u16(size_t at) const {
        if (at > b_.size() || b_.size() - at < 2) return std::nullopt;
        return uint32_t(b_[at]) | uint32_t(b_[at + 1]) << 8;
    }
    std::optional<uint32_t> u32(size_t at) const {
        auto lo = u16(at), hi = u16(at + 2);
        if (!lo || !hi) return std::nullopt;
        return *lo | *hi << 16;
    }
    // A NUL-terminated name, at most 255 characters.
    std::optional<std::string> cstring(size_t at) const {
        std::string s;
        for (size_t i = at; i < b_.size() && s.size() < 256; ++i) {
            if (b_[i] == 0) return s;
            s.push_back(char(b_[i]));
        }
        return std::nullopt;
    }

private:
    std::span<const uint8_t> b_;
};

struct Section {
    uint32_t address, size, raw_offset, raw_size;
};

constexpr int kImportDirectory = 1;
constexpr int kDelayImportDirectory = 13;
constexpr size_t kImportDescriptorSize = 20;
constexpr size_t kDelayDescriptorSize = 32;
// A table longer than this is damage, not a program.
constexpr uint32_t kMaxDescriptors = 4096;

class Image {
public:
    explicit Image(std::span<const uint8_t> b) : bytes_(b) {}

    std::string Read(std::vector<std::string>& names) {
        if (bytes_.u16(0) != 0x5A4D) return "no MZ header";
        auto pe = bytes_.u32(0x3C);
        if (!pe || bytes_.u32(*pe) != 0x00004550) return "no PE signature";
        const size_t coff = *pe + 4;
        auto sections = bytes_.u16(coff + 2), optional_size = bytes_.u16(coff + 16);
        if (!sections || !optional_size) return "COFF header cut short";
        const size_t opt = coff + 20;
        auto magic = bytes_.u16(opt);
        if (magic != 0x10B && magic != 0x20B) return "unknown optional header";
        const bool pe32plus = magic == 0x20B;
        // ImageBase: 4 bytes at 28 in PE32, 8 bytes at 24 in PE32+.
        auto base_lo = bytes_.u32(opt + 24), base_hi = bytes_.u32(opt + 28);
        if (!base_lo || !base_hi) return "optional header cut short";
        image_base_ = pe32plus ? uint64_t(*base_lo) | uint64_t(*base_hi) << 32 : *base_hi;
        const size_t dirs = opt + (pe32plus ? 112 : 96);
        auto dir_count = bytes_.u32(dirs - 4);
        if (!dir_count) return "optional header cut short";
        for (uint32_t i = 0; i < *sections; ++i) {
            const size_t at = opt + *optional_size + size_t(i) * 40;
            auto vsize = bytes_.u32(at + 8), va = bytes_.u32(at + 12), rsize = bytes_.u32(at + 16),
                 roff = bytes_.u32(at + 20);
            if (!vsize || !va || !rsize || !roff) return "section table cut short";
            sections_.push_back({*va, std::max(*vsize, *rsize), *roff, *rsize});
        }
        auto directory = [&](int index) -> std::optional<uint32_t> {
            if (uint32_t(index) >= *dir_count) return 0u;
            return bytes_.u32(dirs + size_t(index) * 8);
        };
        auto imports = directory(kImportDirectory), delayed = directory(kDelayImportDirectory);
        if (!imports || !delayed) return "data directories cut short";
        if (std::string e = Descriptors(*imports, kImportDescriptorSize, 12, false, names); !e.empty()) return e;
        return Descriptors(*delayed, kDelayDescriptorSize, 4, true, names);
    }

private:
    std::optional<size_t> Offset(uint32_t rva) const {
        for (const Section& s : sections_)
            if (rva >= s.address && rva - s.address < s.size) {
                uint32_t into = rva - s.address;
                if (into >= s.raw_size) return std::nullopt;  // zero-filled in memory, absent from the file
                return size_t(s.raw_offset) + into;
            }
        return std::nullopt;
    }

    // A table of descriptors `size` bytes long, each with its DLL name's
    // address at `name_at`, ended by a descriptor of zeros (its name 0).
    std::string Descriptors(uint32_t rva, size_t size, size_t name_at, bool delay, std::vector<std::string>& names) {
        if (rva == 0) return "";
        auto table = Offset(rva);
        if (!table) return "import table outside the sections";
        for (uint32_t i = 0;; ++i) {
            if (i == kMaxDescriptors) return "import table without an end";
            const size_t at = *table + size_t(i) * size;
            auto name_rva = bytes_.u32(at + name_at);
            if (!name_rva) return "import table cut short";
            if (*name_rva == 0) return "";
            uint32_t rva_of_name = *name_rva;
            // Old delay-load tables (attribute bit 0 clear) hold addresses, not offsets from the base.
            if (delay && !(bytes_.u32(at).value_or(0) & 1)) rva_of_name = uint32_t(*name_rva - image_base_);
            auto where = Offset(rva_of_name);
            auto name = where ? bytes_.cstring(*where) : std::nullopt;
            if (!name) return "import name outside the file";
            names.push_back(*name);
        }
    }

    Bytes bytes_;
    uint64_t image_base_ = 0;
    std::vector<Section> sections_;
};

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

ImportedDlls ReadImportedDlls(std::span<const uint8_t> image) {
    ImportedDlls out;
    out.error = Image(image).Read(out.names);
    return out;
}

std::vector<std::string> DllsOutside(const std::vector<std::string>& dlls, const std::vector<std::string>& allowed) {
    std::vector<std::string> outside;
    for (const std::string& dll : dlls) {
        bool ok = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) { return Lower(a) == Lower(dll); });
        if (!ok) outside.push_back(dll);
    }
    return outside;
}

}  // namespace release
