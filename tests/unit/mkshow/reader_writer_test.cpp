// The writer and the player's reader describe the same records: each row is
// a value, the bytes the format gives it (assembled by hand), and both sides
// are held to them, the writer writing those bytes and the reader reading
// the value back.
#include "swf_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "avm1/engine.h"
#include "swf/format/parse.h"
#include "swf/format/records.h"

namespace {

namespace f = swf::format;
using namespace swfwriter;
using swftest::hex;
using swftest::written;

Bytes from_hex(const std::string& s) {
    Bytes out;
    for (size_t i = 0; i + 1 < s.size(); i += 3) out.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return out;
}

template <class Read>
auto read_back(const std::string& bytes, Read read) {
    const Bytes b = from_hex(bytes);
    swf::io::Reader r(std::span<const uint8_t>(b.data(), b.size()));
    auto value = read(r);
    EXPECT_TRUE(r.ok()) << bytes;
    EXPECT_EQ(r.pos(), b.size()) << bytes;  // the record ends where the bytes do
    return value;
}

TEST(ReaderWriter, Matrices) {
    struct Row {
        const char* what;
        Matrix value;
        const char* bytes;
    };
    const Row rows[] = {
        {"identity", {}, "00"},
        {"translation only", Matrix{1, 0, 0, 1, 20, -40}, "0E 52 C0"},
        {"scale and a small move", Matrix{2, 0, 0, 0.5, 1, 0}, "CD 00 00 08 00 00 90"},
        {"rotate and skew terms only", Matrix{1, 0.25, -0.25, 1, 0, 0}, "60 80 01 80 00 00"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(hex(written([&](BitWriter& w) { writeMatrix(w, row.value); })), row.bytes) << row.what;
        const f::Matrix m = read_back(row.bytes, [](swf::io::Reader& r) { return f::detail::read_matrix(r); });
        const f::Matrix want{row.value.a, row.value.b, row.value.c, row.value.d, double(row.value.tx),
                             double(row.value.ty)};
        EXPECT_EQ(m, want) << row.what;
    }
}

TEST(ReaderWriter, ColourTransforms) {
    struct Row {
        const char* what;
        CXForm value;
        bool alpha;
        const char* bytes;
    };
    auto cx = [](int16_t rm, int16_t gm, int16_t bm, int16_t am, int16_t ra, int16_t ga, int16_t ba, int16_t aa) {
        CXForm c;
        c.rMul = rm, c.gMul = gm, c.bMul = bm, c.aMul = am;
        c.rAdd = ra, c.gAdd = ga, c.bAdd = ba, c.aAdd = aa;
        return c;
    };
    const Row rows[] = {
        {"identity", CXForm{}, true, "00"},
        {"multiplier terms only", cx(256, 256, 256, 128, 0, 0, 0, 0), true, "69 00 40 10 02 00"},
        {"addition terms only", cx(256, 256, 256, 256, 10, -20, 30, 0), true, "98 AB 1E 00"},
        {"both", cx(128, 256, 0, 256, -255, 0, 255, 0), true, "E8 80 40 00 04 03 01 00 0F F0 00"},
        {"addition terms, no alpha", cx(256, 256, 256, 256, 10, -20, 30, 0), false, "98 AB 1E"},
    };
    for (const auto& row : rows) {
        const auto write = row.alpha ? writeCXFormWithAlpha : writeCXForm;
        EXPECT_EQ(hex(written([&](BitWriter& w) { write(w, row.value); })), row.bytes) << row.what;
        const f::ColorTransform c =
            read_back(row.bytes, [&](swf::io::Reader& r) { return f::detail::read_cxform(r, row.alpha); });
        const CXForm& v = row.value;
        const int16_t muls[4] = {v.rMul, v.gMul, v.bMul, row.alpha ? v.aMul : int16_t(256)};
        const int16_t adds[4] = {v.rAdd, v.gAdd, v.bAdd, row.alpha ? v.aAdd : int16_t(0)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c.mul[k], muls[k] / 256.0) << row.what << " channel " << k;
            EXPECT_EQ(c.add[k], adds[k]) << row.what << " channel " << k;
        }
    }
}

// What the reader should make of a shape's records (absolute positions).
struct Edge {
    f::ShapeRecord::Type type;
    int32_t cx, cy, x, y;
};

std::vector<Edge> edges_of(const f::Shape& s) {
    std::vector<Edge> out;
    for (const auto& r : s.records) {
        if (r.type == f::ShapeRecord::Type::StyleChange) {
            if (r.move) out.push_back({r.type, 0, 0, r.move_x, r.move_y});
            continue;
        }
        out.push_back({r.type, r.cx, r.cy, r.x, r.y});
    }
    return out;
}

TEST(ReaderWriter, ShapeRecords) {
    using T = f::ShapeRecord::Type;
    Shape triangle;
    triangle.styles.fills.push_back(FillStyle::solid({255, 0, 0}));
    triangle.fill1(1).moveTo(20, 20).lineTo(40, 20).lineTo(20, 40).lineTo(20, 20);
    Shape curve;
    curve.curveTo(10, 0, 10, 10);
    struct Row {
        const char* what;
        Shape value;
        const char* bytes;  // SHAPEWITHSTYLE of DefineShape
        std::vector<Edge> want;  // moves, then each edge's end (a curve's control too)
    };
    const Row rows[] = {
        {"a filled triangle", triangle, "01 00 FF 00 00 00 10 14 CA 29 D0 53 4D 8A 68 D8 00",
         {{T::StyleChange, 0, 0, 20, 20}, {T::Line, 0, 0, 40, 20}, {T::Line, 0, 0, 20, 40}, {T::Line, 0, 0, 20, 20}}},
        {"one curve", curve, "00 00 00 8D 40 02 80", {{T::Curve, 10, 0, 10, 10}}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(hex(written([&](BitWriter& w) { writeShapeWithStyle(w, row.value, 1); })), row.bytes) << row.what;
        // The reader takes the bytes inside a DefineShape of a movie.
        Bytes body = written([](BitWriter& w) {
            w.u16(7);
            writeRect(w, Rect{0, 800, 0, 800});
        });
        const Bytes records = from_hex(row.bytes);
        body.insert(body.end(), records.begin(), records.end());
        swfwriter::Movie m;
        m.version = 8;
        m.tags = {rawTag(tag::DefineShape, body), showFrame()};
        std::string error;
        const Bytes file = encodeMovie(m);
        auto movie = f::parse_movie(std::span<const uint8_t>(file.data(), file.size()), error);
        ASSERT_TRUE(movie) << error;
        auto it = movie->dictionary.find(7);
        ASSERT_NE(it, movie->dictionary.end()) << row.what;
        auto shape = std::get_if<std::shared_ptr<const f::Shape>>(&it->second);
        ASSERT_TRUE(shape && *shape) << row.what;
        const std::vector<Edge> got = edges_of(**shape);
        ASSERT_EQ(got.size(), row.want.size()) << row.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, row.want[i].type) << row.what << " record " << i;
            EXPECT_EQ(got[i].cx, row.want[i].cx) << row.what << " record " << i;
            EXPECT_EQ(got[i].cy, row.want[i].cy) << row.what << " record " << i;
            EXPECT_EQ(got[i].x, row.want[i].x) << row.what << " record " << i;
            EXPECT_EQ(got[i].y, row.want[i].y) << row.what << " record " << i;
        }
    }
}

TEST(ReaderWriter, PushedValues) {
    using avm1test::B;
    using avm1test::D;
    using avm1test::I;
    using avm1test::N;
    using avm1test::S;
    using avm1test::U;
    struct Row {
        const char* what;
        PushValue value;
        const char* bytes;   // Push, then Trace
        const char* traced;  // what the engine makes of the bytes
    };
    const Row rows[] = {
        {"string", S("hi"), "96 04 00 00 68 69 00 26", "hi"},
        {"integer", I(-2), "96 05 00 07 FE FF FF FF 26", "-2"},
        {"double, halves swapped", D(1.5), "96 09 00 06 00 00 F8 3F 00 00 00 00 26", "1.5"},
        {"boolean", B(true), "96 02 00 05 01 26", "true"},
        {"null", N(), "96 01 00 02 26", "null"},
        {"undefined", U(), "96 01 00 03 26", "undefined"},
    };
    for (const auto& row : rows) {
        Actions a;
        a.push(row.value).op("Trace");
        const Bytes code = a.withEnd();
        EXPECT_EQ(hex(code), std::string(row.bytes) + " 00") << row.what;
        avm1test::Engine e(8);
        EXPECT_EQ(e.run_bytes(from_hex(std::string(row.bytes) + " 00")), std::vector<std::string>{row.traced})
            << row.what;
    }
}

}  // namespace
