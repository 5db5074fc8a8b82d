#include "pe_imports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace release {
namespace {

// ---- a small PE32 image with one section holding its import tables -------

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

constexpr uint32_t kImageBase = 0x400000;
constexpr uint32_t kSectionRva = 0x1000;
constexpr size_t kSectionFileOffset = 0x200;
constexpr size_t kPeOffset = 0x40;
constexpr size_t kOptionalHeader = kPeOffset + 24;
constexpr size_t kDirectories = kOptionalHeader + 96;

struct ImageSpec {
    std::vector<std::string> imports;
    std::vector<std::string> delayed;
    bool delay_holds_addresses = false;  // the old delay-load form: attribute bit 0 clear
};

std::vector<uint8_t> MakeImage(const ImageSpec& spec) {
    // The section: import descriptors, delay descriptors, then the names.
    const size_t imports_at = 0, delayed_at = (spec.imports.size() + 1) * 20;
    size_t names_at = delayed_at + (spec.delayed.size() + 1) * 32;
    std::vector<uint8_t> section(names_at);
    auto add_name = [&](const std::string& name) {
        uint32_t rva = kSectionRva + uint32_t(section.size());
        section.insert(section.end(), name.begin(), name.end());
        section.push_back(0);
        return rva;
    };
    for (size_t i = 0; i < spec.imports.size(); ++i) Put32(section, imports_at + i * 20 + 12, add_name(spec.imports[i]));
    for (size_t i = 0; i < spec.delayed.size(); ++i) {
        const size_t d = delayed_at + i * 32;
        uint32_t rva = add_name(spec.delayed[i]);
        Put32(section, d, spec.delay_holds_addresses ? 0 : 1);
        Put32(section, d + 4, spec.delay_holds_addresses ? rva + kImageBase : rva);
    }

    std::vector<uint8_t> b(kSectionFileOffset);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, kPeOffset);
    b[kPeOffset] = 'P';
    b[kPeOffset + 1] = 'E';
    Put16(b, kPeOffset + 4, 0x14C);      // i386
    Put16(b, kPeOffset + 6, 1);          // one section
    Put16(b, kPeOffset + 20, 96 + 16 * 8);
    Put16(b, kOptionalHeader, 0x10B);    // PE32
    Put32(b, kOptionalHeader + 28, kImageBase);
    Put32(b, kOptionalHeader + 92, 16);  // data directories
    if (!spec.imports.empty()) Put32(b, kDirectories + 1 * 8, kSectionRva + imports_at);
    if (!spec.delayed.empty()) Put32(b, kDirectories + 13 * 8, kSectionRva + uint32_t(delayed_at));
    const size_t header = kDirectories + 16 * 8;
    Put32(b, header + 8, uint32_t(section.size()));
    Put32(b, header + 12, kSectionRva);
    Put32(b, header + 16, uint32_t(section.size()));
    Put32(b, header + 20, kSectionFileOffset);
    b.resize(kSectionFileOffset + section.size());
    std::copy(section.begin(), section.end(), b.begin() + kSectionFileOffset);
    return b;
}

using Names = std::vector<std::string>;

TEST(PeImports, ReadsOrdinaryAndDelayLoadedDlls) {
    struct Case {
        const char* what;
        ImageSpec spec;
        Names expected;
    } cases[] = {
        {"none", {{}, {}, false}, {}},
        {"ordinary", {{"KERNEL32.dll", "zlib1.dll"}, {}, false}, {"KERNEL32.dll", "zlib1.dll"}},
        {"delay-loaded", {{"USER32.dll"}, {"libwinpthread-1.dll"}, false}, {"USER32.dll", "libwinpthread-1.dll"}},
        {"old delay-load form", {{}, {"libgcc_s_dw2-1.dll"}, true}, {"libgcc_s_dw2-1.dll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportedDlls got = ReadImportedDlls(MakeImage(c.spec));
        EXPECT_EQ(got.error, "");
        EXPECT_EQ(got.names, c.expected);
    }
}

// A damaged file gives an error, never a short list that would pass.
TEST(PeImports, DamagedImagesAreErrors) {
    const std::vector<uint8_t> good = MakeImage({{"KERNEL32.dll", "zlib1.dll"}, {}, false});
    const size_t name_end = good.size() - 1;  // the last name's NUL
    struct Case {
        const char* what;
        size_t cut_to;          // keep this many bytes (0: keep all)
        size_t poke_at;         // then set this byte (0: none)
        uint8_t poke;
    } cases[] = {
        {"empty", 1, 0, 0},
        {"no MZ", 0, 1, 'X'},
        {"PE header beyond the end", 0, 0x3D, 0x7F},
        {"cut inside the headers", kOptionalHeader + 40, 0, 0},
        {"cut inside the section table", kDirectories + 16 * 8 + 10, 0, 0},
        {"import table outside the sections", 0, kDirectories + 8 + 1, 0x70},
        {"last name without its end", name_end, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        if (c.cut_to) b.resize(c.cut_to);
        if (c.poke_at) b[c.poke_at] = c.poke;
        EXPECT_NE(ReadImportedDlls(b).error, "");
    }
}

TEST(PeImports, DllsOutsideTheListIgnoreCase) {
    EXPECT_EQ(DllsOutside({"KERNEL32.dll", "zlib1.dll", "user32.DLL", "libstdc++-6.dll"}, {"kernel32.dll", "USER32.dll"}),
              (Names{"zlib1.dll", "libstdc++-6.dll"}));
}

// ---- the shipped files ----------------------------------------------------

// DLLs that every Windows from 98 to 11 ships in its system folder. A program
// that imports anything else does not start on a clean Windows: the loader
// refuses it before the first instruction. Add a name only with the reason it
// is there on all of them.
const Names kWindowsOwnDlls = {
    "kernel32.dll", "user32.dll", "gdi32.dll",  "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "winmm.dll", "msacm32.dll", "version.dll", "msvcrt.dll",
};

// What the release ships: the Windows build's folder (the environment's
// SWFSAVER_WIN32_DIR, else the folder this build was configured with).
std::string Win32Dir() {
    const char* dir = std::getenv("SWFSAVER_WIN32_DIR");
    return dir && *dir ? dir : SWFSAVER_WIN32_DIR;
}

TEST(ShippedFiles, ImportOnlyWindowsOwnDlls) {
    for (const char* file : {"SwfSaver.scr"}) {
        const std::string path = Win32Dir() + "/" + file;
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "not built: build the Windows target first";
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        ImportedDlls dlls = ReadImportedDlls(bytes);
        ASSERT_EQ(dlls.error, "");
        // Every Windows program imports the kernel: an empty list means the reader missed the table.
        EXPECT_EQ(DllsOutside({"kernel32.dll"}, dlls.names), Names{}) << "no kernel32.dll import found";
        EXPECT_EQ(DllsOutside(dlls.names, kWindowsOwnDlls), Names{}) << "DLLs that Windows does not have";
    }
}

}  // namespace
}  // namespace release
