#include "toml.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace conformance {

namespace {

struct Cursor {
    const std::string& s;
    size_t i = 0;
    bool end() const { return i >= s.size(); }
    char peek() const { return end() ? '\0' : s[i]; }
    void spaces() {
        while (!end() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    void spaces_and_lines() {
        for (;;) {
            spaces();
            if (peek() == '#') {
                while (!end() && s[i] != '\n') ++i;
            }
            if (peek() == '\n' || peek() == '\r') {
                ++i;
                continue;
            }
            return;
        }
    }
};

std::string read_key_part(Cursor& c) {
    c.spaces();
    std::string k;
    if (c.peek() == '"' || c.peek() == '\'') {
        char q = c.s[c.i++];
        while (!c.end() && c.s[c.i] != q) k.push_back(c.s[c.i++]);
        ++c.i;
    } else {
        while (!c.end() && (std::isalnum(static_cast<unsigned char>(c.peek())) || c.peek() == '_' || c.peek() == '-'))
            k.push_back(c.s[c.i++]);
    }
    c.spaces();
    return k;
}

std::string read_key(Cursor& c) {
    std::string key = read_key_part(c);
    while (c.peek() == '.') {
        ++c.i;
        key += "|" + read_key_part(c);
    }
    return key;
}

void read_value(Cursor& c, const std::string& path, Toml& out);

void read_inline_table(Cursor& c, const std::string& path, Toml& out) {
    ++c.i;  // {
    for (;;) {
        c.spaces_and_lines();
        if (c.peek() == '}') {
            ++c.i;
            return;
        }
        if (c.end()) return;
        std::string k = read_key(c);
        if (c.peek() != '=') return;
        ++c.i;
        read_value(c, path + "|" + k, out);
        c.spaces_and_lines();
        if (c.peek() == ',') ++c.i;
    }
}

void read_value(Cursor& c, const std::string& path, Toml& out) {
    c.spaces();
    char ch = c.peek();
    if (ch == '{') {
        read_inline_table(c, path, out);
    } else if (ch == '[') {
        // Arrays: elements as path.N
        ++c.i;
        int n = 0;
        for (;;) {
            c.spaces_and_lines();
            if (c.peek() == ']' || c.end()) {
                ++c.i;
                break;
            }
            read_value(c, path + "|" + std::to_string(n++), out);
            c.spaces_and_lines();
            if (c.peek() == ',') ++c.i;
        }
    } else if (ch == '"' || ch == '\'') {
        bool triple = c.s.compare(c.i, 3, std::string(3, ch)) == 0;
        std::string v;
        if (triple) {
            c.i += 3;
            size_t e = c.s.find(std::string(3, ch), c.i);
            if (e == std::string::npos) e = c.s.size();
            v = c.s.substr(c.i, e - c.i);
            c.i = e + 3;
        } else {
            ++c.i;
            while (!c.end() && c.s[c.i] != ch && c.s[c.i] != '\n') {
                if (ch == '"' && c.s[c.i] == '\\' && c.i + 1 < c.s.size()) {
                    char e = c.s[++c.i];
                    v.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                    ++c.i;
                    continue;
                }
                v.push_back(c.s[c.i++]);
            }
            ++c.i;
        }
        out[path] = v;
    } else {
        std::string v;
        while (!c.end() && c.peek() != ',' && c.peek() != '}' && c.peek() != ']' && c.peek() != '\n' &&
               c.peek() != '#')
            v.push_back(c.s[c.i++]);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
        out[path] = v;
    }
}

}  // namespace

Toml parse_toml(const std::string& text) {
    Toml out;
    Cursor c{text};
    std::string table;
    std::map<std::string, int> array_counts;
    while (true) {
        c.spaces_and_lines();
        if (c.end()) break;
        if (c.peek() == '[') {
            bool array = c.s.compare(c.i, 2, "[[") == 0;
            c.i += array ? 2 : 1;
            std::string name = read_key(c);
            c.i += array ? 2 : 1;
            if (array) {
                int n = array_counts[name]++;
                table = name + "|" + std::to_string(n);
            } else {
                table = name;
            }
            out.emplace(table, "");  // the table exists even without keys
            continue;
        }
        std::string k = read_key(c);
        if (c.peek() != '=') {
            // Not a key line: skip it.
            while (!c.end() && c.peek() != '\n') ++c.i;
            continue;
        }
        ++c.i;
        read_value(c, table.empty() ? k : table + "|" + k, out);
        while (!c.end() && c.peek() != '\n') ++c.i;
    }
    return out;
}

std::optional<long long> toml_int(const Toml& t, const std::string& key) {
    auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(it->second.c_str(), &end);
    if (end == it->second.c_str()) return std::nullopt;
    return static_cast<long long>(d);
}

std::optional<std::string> toml_string(const Toml& t, const std::string& key) {
    auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

bool toml_bool(const Toml& t, const std::string& key) {
    auto it = t.find(key);
    return it != t.end() && it->second == "true";
}

}  // namespace conformance
