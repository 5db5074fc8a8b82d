/*
 * Checks the bit and byte encoder, and the small records built on it, by comparing hex dumps of
 * what a writer callback produced with bytes worked out by hand. Width helpers come first, then
 * field packing, refusal of values that do not fit, and the rectangle, matrix and colour transform
 * records. The last two tests go the other way: they size fields with the helpers or at fixed
 * widths, write extreme values and read them back with a separate bit reader, so a fault in either
 * direction shows.
 */
#include "swf_bytes.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using swfwriter::BitWriter;
using swfwriter::Bytes;
using swftest::hex;
using swftest::written;

// An unsigned field reaches up to the highest set bit and a signed one adds a sign bit, so 63
// takes 6 and 7 bits, and 64 takes 7 and 8. A negative power of two takes one bit less than its
// positive twin: -64 still fits 7 bits. Zero takes no bits in either form.
TEST(BitWidths, SmallestFieldsThatHoldTheValue) {
    struct Case {
        int32_t value;
        int ub, sb;
    } cases[] = {
        {0, 0, 0},     {1, 1, 2},     {-1, -1, 1},   {2, 2, 3},          {-2, -1, 2},
        {63, 6, 7},    {64, 7, 8},    {-64, -1, 7},  {-65, -1, 8},       {255, 8, 9},
        {INT_MAX, 31, 32}, {INT_MIN, -1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(swfwriter::sbBits(c.value), c.sb);
        // A ub of -1 marks the negative rows, for which no unsigned width is expected.
        if (c.ub >= 0) {
            EXPECT_EQ(swfwriter::ubBits(static_cast<uint32_t>(c.value)), c.ub);
        }
    }
    // The largest unsigned value does not fit the table's int32_t column, so it is checked on its
    // own.
    EXPECT_EQ(swfwriter::ubBits(0xFFFFFFFFu), 32);
}

TEST(BitWidths, FixedPointFieldsCountTheSixteenFractionBits) {
    EXPECT_EQ(swfwriter::fbBits(1.0), 18);   // 0x10000 plus a sign bit
    EXPECT_EQ(swfwriter::fbBits(-1.0), 17);  // -0x10000 fits 17 bits
    EXPECT_EQ(swfwriter::fbBits(0.5), 17);
    EXPECT_EQ(swfwriter::fbBits(0.0), 0);
    // 1.5 * 65536 is 98304, which is 0x18000.
    EXPECT_EQ(swfwriter::toFixed16(1.5), 0x18000);
    EXPECT_EQ(swfwriter::toFixed8(-0.5), -128);
    // FIXED8 is a signed 16-bit number in steps of 1/256: 128.0 would be 32768, one past the
    // largest value, 32767.
    EXPECT_THROW(swfwriter::toFixed8(128.0), std::invalid_argument);
}

// Bit fields go high bit first and leave zeros in the unused end of the last byte, while whole
// words are little-endian. A byte write first closes a partly filled byte, so a single 1 bit
// followed by 0xAB gives 80 AB.
TEST(BitWriter, FieldsPackMostSignificantBitFirst) {
    // EncodedU32 carries seven bits a byte, lowest group first, with the top bit set while more
    // bytes follow; 128 therefore becomes 80 01 and the 32-bit maximum takes five bytes.
    struct Case {
        const char* what;
        Bytes bytes, expected;
    } cases[] = {
        {"UB 5 then UB 3", written([](BitWriter& w) { w.ub(0x1F, 5); w.ub(0, 3); }), {0xF8}},
        {"SB -1 in 3 bits", written([](BitWriter& w) { w.sb(-1, 3); }), {0xE0}},
        {"SB -4 in 3 bits", written([](BitWriter& w) { w.sb(-4, 3); }), {0x80}},
        {"SB 3 in 3 bits", written([](BitWriter& w) { w.sb(3, 3); }), {0x60}},
        {"fields cross bytes", written([](BitWriter& w) { w.ub(1, 1); w.ub(0x1FF, 9); }), {0xFF, 0xC0}},
        {"FB 1.0 in 18 bits", written([](BitWriter& w) { w.fb(1.0, 18); }), {0x40, 0x00, 0x00}},
        {"FB -0.5 in 17 bits", written([](BitWriter& w) { w.fb(-0.5, 17); }), {0xC0, 0x00, 0x00}},
        {"UB 32 bits", written([](BitWriter& w) { w.ub(0x80000001u, 32); }), {0x80, 0x00, 0x00, 0x01}},
        {"byte writes align", written([](BitWriter& w) { w.ub(1, 1); w.u8(0xAB); }), {0x80, 0xAB}},
        {"UI16 little-endian", written([](BitWriter& w) { w.u16(0x1234); }), {0x34, 0x12}},
        {"UI32 little-endian", written([](BitWriter& w) { w.u32(0x12345678); }), {0x78, 0x56, 0x34, 0x12}},
        {"FIXED8 30.0", written([](BitWriter& w) { w.fixed8(30); }), {0x00, 0x1E}},
        {"FIXED 1.5", written([](BitWriter& w) { w.fixed16(1.5); }), {0x00, 0x80, 0x01, 0x00}},
        {"FLOAT 1.0", written([](BitWriter& w) { w.f32(1.0f); }), {0x00, 0x00, 0x80, 0x3F}},
        {"string", written([](BitWriter& w) { w.string("ab"); }), {'a', 'b', 0}},
        {"EncodedU32 0", written([](BitWriter& w) { w.encodedU32(0); }), {0x00}},
        {"EncodedU32 127", written([](BitWriter& w) { w.encodedU32(127); }), {0x7F}},
        {"EncodedU32 128", written([](BitWriter& w) { w.encodedU32(128); }), {0x80, 0x01}},
        {"EncodedU32 max", written([](BitWriter& w) { w.encodedU32(0xFFFFFFFFu); }),
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(c.bytes), hex(c.expected)) << c.what;
}

// Three unsigned bits end at 7 and three signed bits run from -4 to 3, so 8, 4 and -5 each lie one
// past a limit.
TEST(BitWriter, ValuesThatDoNotFitTheirFieldThrow) {
    BitWriter w;
    EXPECT_THROW(w.ub(8, 3), std::invalid_argument);
    EXPECT_THROW(w.sb(4, 3), std::invalid_argument);
    EXPECT_THROW(w.sb(-5, 3), std::invalid_argument);
    EXPECT_THROW(w.fb(1.0, 17), std::invalid_argument);
    // The value 0 would fit; it is the width beyond 32 bits that is refused.
    EXPECT_THROW(w.ub(0, 33), std::invalid_argument);
    // A zero byte ends a string in the file, so one inside the text would cut it short for a
    // reader. The explicit length of 3 is needed to get that byte into the std::string at all.
    EXPECT_THROW(w.string(std::string("a\0b", 3)), std::invalid_argument);
}

TEST(Records, RectUsesTheWidestFieldForAll) {
    // The 550x400 stage as the format documentation spells it out.
    Bytes stage = written([](BitWriter& w) { swfwriter::writeRect(w, {0, 11000, 0, 8000}); });
    // 11000 needs 14 bits and a sign, so each side takes 15: five bits of width plus 4 * 15 is 65
    // bits, padded to nine bytes.
    EXPECT_EQ(hex(stage), "78 00 05 5F 00 00 0F A0 00");
    // A negative corner needs the sign bit: -1 fits 1 bit, 1 needs 2.
    Bytes small = written([](BitWriter& w) { swfwriter::writeRect(w, {-1, 1, 0, 0}); });
    EXPECT_EQ(hex(small), "16 80");  // 00010 11 01 00 00
    Bytes empty = written([](BitWriter& w) { swfwriter::writeRect(w, {}); });
    // With all sides 0 the shared width is 0 and only the five-bit width itself remains.
    EXPECT_EQ(hex(empty), "00");
}

// Scale and skew each have a flag bit and, when present, a width shared by the pair: 2.0 needs 19
// bits, so 0.5 is written in 19 as well. The translation has no flag, just a width that may be 0.
TEST(Records, MatrixWritesOnlyTheTermsThatDifferFromIdentity) {
    using swfwriter::Matrix;
    struct Case {
        const char* what;
        Matrix m;
        const char* expected;
    } cases[] = {
        {"identity", Matrix{}, "00"},
        // 0 0 00010 01 11
        {"translate 1,-1", Matrix::translate(1, -1), "04 E0"},
        // 1 10011 (2.0 in 19 bits) (0.5 in 19 bits) 0 00000
        {"scale 2, 0.5", Matrix::scale(2, 0.5), "CD 00 00 08 00 00 00"},
        // 0 1 10010 (skew 1.0 and -1.0 in 18 bits) 00000
        {"rotate skew", Matrix{1, 1, -1, 1, 0, 0}, "64 80 00 60 00 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(written([&](BitWriter& w) { swfwriter::writeMatrix(w, c.m); })), c.expected) << c.what;
}

// Multipliers are 8.8 fixed point, so 1.0 is 256 and 0.5 is 128. 256 needs nine bits and a sign,
// which sets the width of 10 for all four terms.
TEST(Records, ColourTransformsWriteTermsOnlyWhenUsed) {
    using swfwriter::CXForm;
    auto withAlpha = [](const CXForm& c) {
        return hex(written([&](BitWriter& w) { swfwriter::writeCXFormWithAlpha(w, c); }));
    };
    auto noAlpha = [](const CXForm& c) { return hex(written([&](BitWriter& w) { swfwriter::writeCXForm(w, c); })); };
    EXPECT_EQ(withAlpha(CXForm{}), "00");
    // 0 1 1010, then 256 256 256 128 in 10 bits each.
    EXPECT_EQ(withAlpha(CXForm::alpha(0.5)), "69 00 40 10 02 00");
    // Without alpha an alpha multiplier is no term at all.
    EXPECT_EQ(noAlpha(CXForm::alpha(0.5)), "00");
    CXForm add;
    add.rAdd = -1;
    add.bAdd = 1;
    // 1 0 0010, then -1 0 1 in 2 bits: 11 00 01
    EXPECT_EQ(noAlpha(add), "8B 10");
}

}  // namespace

namespace {

// All fields share one writer with no alignment between them, so they start at shifting bit
// positions and one wrong width would upset the values after it.
TEST(BitWriter, BoundaryValuesReadBackAtEveryWidth) {
    struct Field {
        bool isSigned;
        int bits;
        int64_t value;
    };
    std::vector<Field> fields;
    for (int n = 1; n <= 32; ++n) {
        // The shifts are done in 64 bits because n = 32 gives 1 << 32, beyond an int. For n = 3
        // the limits come to 7, 3 and -4.
        int64_t uMax = (int64_t(1) << n) - 1, sMax = (int64_t(1) << (n - 1)) - 1, sMin = -(int64_t(1) << (n - 1));
        fields.push_back({false, n, 0});
        fields.push_back({false, n, uMax});
        fields.push_back({true, n, sMin});
        fields.push_back({true, n, sMax});
        fields.push_back({true, n, -1});
        // The smallest width the helpers give must hold the value too.
        EXPECT_EQ(swfwriter::sbBits(static_cast<int32_t>(sMin)), n);
        // At n = 1 sMax is 0, which needs no bits, so the width would be 0 and not n.
        if (n > 1) {
            EXPECT_EQ(swfwriter::sbBits(static_cast<int32_t>(sMax)), n);
        }
        EXPECT_EQ(swfwriter::ubBits(static_cast<uint32_t>(uMax)), n);
    }
    BitWriter w;
    for (const Field& f : fields) {
        if (f.isSigned)
            w.sb(static_cast<int32_t>(f.value), f.bits);
        else
            w.ub(static_cast<uint32_t>(f.value), f.bits);
    }
    Bytes b = w.take();
    swftest::BitReader r(b);
    for (const Field& f : fields) {
        // Both kinds widen to 64 bits, so an unsigned 0xFFFFFFFF is not compared as -1.
        int64_t got = f.isSigned ? r.sb(f.bits) : int64_t(r.ub(f.bits));
        EXPECT_EQ(got, f.value) << (f.isSigned ? "SB" : "UB") << "[" << f.bits << "]";
    }
}

TEST(BitWriter, FixedPointReadsBackAsSixteenDotSixteen) {
    for (double v : {0.0, 1.0, -1.0, 0.5, -0.25, 1.0 / 65536, -32768.0, 32767.99998}) {
        // For 0.0 the width is 0, so writer and reader must both accept an empty field.
        int n = swfwriter::fbBits(v);
        BitWriter w;
        w.fb(v, n);
        Bytes b = w.take();
        swftest::BitReader r(b);
        // The tolerance is half a step of 1/65536, which demands rounding to the nearest step.
        // 32767.99998 is about 2147483646.69 steps and must become 2147483647; cutting off the
        // fraction would fail here.
        EXPECT_NEAR(r.sb(n) / 65536.0, v, 1.0 / 131072) << v;
    }
}

}  // namespace
