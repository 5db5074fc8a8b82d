// mkicon: turns a small XPM drawing (one character per pixel, at most 16
// colours, "None" for transparent) into a Windows .ico with a single 4-bit
// image and its transparency mask.
//
//   mkicon INPUT.xpm OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Xpm {
    int width = 0, height = 0;
    std::vector<uint32_t> palette;        // 0x00RRGGBB, index 0.. ; transparent maps to 0
    std::map<char, int> index_of;         // pixel character -> palette index, -1 transparent
    std::vector<std::string> rows;
};

// The quoted strings of the file, in order.
std::vector<std::string> quoted_strings(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = text.find('"', pos)) != std::string::npos) {
        size_t end = text.find('"', pos + 1);
        if (end == std::string::npos) break;
        out.push_back(text.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return out;
}

bool parse_xpm(const std::string& text, Xpm& xpm, std::string& error) {
    auto strings = quoted_strings(text);
    if (strings.empty()) { error = "no XPM header"; return false; }
    int ncolors = 0, chars_per_pixel = 0;
    std::istringstream header(strings[0]);
    header >> xpm.width >> xpm.height >> ncolors >> chars_per_pixel;
    if (xpm.width <= 0 || xpm.height <= 0 || xpm.width > 256 || xpm.height > 256 ||
        chars_per_pixel != 1 || ncolors <= 0) {
        error = "unsupported XPM header (need 1 char per pixel, size up to 256)";
        return false;
    }
    if (strings.size() < size_t(1 + ncolors + xpm.height)) { error = "XPM is truncated"; return false; }
    for (int i = 0; i < ncolors; ++i) {
        const std::string& line = strings[1 + i];
        if (line.size() < 5) { error = "bad colour line"; return false; }
        char key = line[0];
        std::string value = line.substr(line.find(" c ") + 3);
        if (value == "None" || value == "none") {
            xpm.index_of[key] = -1;
            continue;
        }
        if (value.size() != 7 || value[0] != '#') { error = "colour must be #RRGGBB: " + value; return false; }
        if (xpm.palette.size() == 16) { error = "more than 16 colours"; return false; }
        xpm.index_of[key] = int(xpm.palette.size());
        xpm.palette.push_back(uint32_t(std::stoul(value.substr(1), nullptr, 16)));
    }
    for (int y = 0; y < xpm.height; ++y) {
        const std::string& row = strings[1 + ncolors + y];
        if (int(row.size()) != xpm.width) { error = "row " + std::to_string(y) + " has the wrong width"; return false; }
        for (char c : row)
            if (!xpm.index_of.count(c)) { error = std::string("unknown pixel character '") + c + "'"; return false; }
        xpm.rows.push_back(row);
    }
    return true;
}

void put16(std::vector<uint8_t>& out, uint32_t v) { out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); }
void put32(std::vector<uint8_t>& out, uint32_t v) { put16(out, v & 0xFFFF); put16(out, v >> 16); }

std::vector<uint8_t> make_ico(const Xpm& xpm) {
    const int w = xpm.width, h = xpm.height;
    const int xor_stride = ((w * 4 + 31) / 32) * 4;
    const int and_stride = ((w + 31) / 32) * 4;
    const uint32_t image_size = 40 + 16 * 4 + uint32_t(xor_stride * h + and_stride * h);

    std::vector<uint8_t> out;
    put16(out, 0); put16(out, 1); put16(out, 1);            // ICONDIR: reserved, type icon, one image
    out.push_back(uint8_t(w == 256 ? 0 : w));
    out.push_back(uint8_t(h == 256 ? 0 : h));
    out.push_back(16); out.push_back(0);                    // colours, reserved
    put16(out, 1); put16(out, 4);                           // planes, bits per pixel
    put32(out, image_size); put32(out, 6 + 16);

    put32(out, 40); put32(out, uint32_t(w)); put32(out, uint32_t(h * 2));  // XOR + AND
    put16(out, 1); put16(out, 4); put32(out, 0); put32(out, 0);
    put32(out, 0); put32(out, 0); put32(out, 16); put32(out, 0);
    for (int i = 0; i < 16; ++i) {
        uint32_t rgb = i < int(xpm.palette.size()) ? xpm.palette[i] : 0;
        out.push_back(rgb & 0xFF); out.push_back((rgb >> 8) & 0xFF); out.push_back((rgb >> 16) & 0xFF); out.push_back(0);
    }
    for (int y = h - 1; y >= 0; --y) {                      // colour rows, bottom up
        std::vector<uint8_t> row(size_t(xor_stride), 0);
        for (int x = 0; x < w; ++x) {
            int idx = xpm.index_of.at(xpm.rows[size_t(y)][size_t(x)]);
            uint8_t nibble = uint8_t(idx < 0 ? 0 : idx);
            row[size_t(x / 2)] |= (x % 2 == 0) ? uint8_t(nibble << 4) : nibble;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; --y) {                      // mask rows: 1 = transparent
        std::vector<uint8_t> row(size_t(and_stride), 0);
        for (int x = 0; x < w; ++x)
            if (xpm.index_of.at(xpm.rows[size_t(y)][size_t(x)]) < 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkicon INPUT.xpm OUTPUT.ico\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) { std::cerr << "mkicon: cannot open " << argv[1] << "\n"; return 2; }
    std::stringstream text;
    text << in.rdbuf();
    Xpm xpm;
    std::string error;
    if (!parse_xpm(text.str(), xpm, error)) { std::cerr << "mkicon: " << argv[1] << ": " << error << "\n"; return 2; }
    auto ico = make_ico(xpm);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    if (!out) { std::cerr << "mkicon: cannot write " << argv[2] << "\n"; return 2; }
    return 0;
}
