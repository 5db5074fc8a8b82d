#include "swf_bytes.h"

#include <gtest/gtest.h>

namespace {

using namespace swfwriter;
using swftest::hex;

TEST(ActionNames, KnownOpcodesByName) {
    struct Case {
        const char* name;
        uint8_t code;
    } cases[] = {
        {"NextFrame", 0x04}, {"Play", 0x06}, {"Stop", 0x07}, {"Add", 0x0A}, {"Pop", 0x17},
        {"GetVariable", 0x1C}, {"SetVariable", 0x1D}, {"Trace", 0x26}, {"CastOp", 0x2B},
        {"RandomNumber", 0x30}, {"CallFunction", 0x3D}, {"Add2", 0x47}, {"GetMember", 0x4E},
        {"CallMethod", 0x52}, {"Enumerate2", 0x55}, {"BitURShift", 0x65}, {"StrictEquals", 0x66},
        {"Extends", 0x69}, {"GotoFrame", 0x81}, {"ConstantPool", 0x88}, {"DefineFunction2", 0x8E},
        {"Push", 0x96}, {"Jump", 0x99}, {"DefineFunction", 0x9B}, {"If", 0x9D}, {"GotoFrame2", 0x9F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(actionCode(c.name), c.code) << c.name;
        EXPECT_EQ(actionName(c.code), c.name);
    }
    for (int code = 0; code < 256; ++code) {
        std::string_view name = actionName(static_cast<uint8_t>(code));
        if (!name.empty()) {
            EXPECT_EQ(actionCode(name), code) << name;
        }
    }
    EXPECT_EQ(actionName(0x00), "");
    EXPECT_EQ(actionName(0x16), "");
    EXPECT_THROW(actionCode("Dance"), std::invalid_argument);
    EXPECT_THROW(actionCode("play"), std::invalid_argument);
}

TEST(Actions, ShortAndLongForms) {
    EXPECT_EQ(hex(Actions().op("Play").op(0x07).bytes()), "06 07");
    EXPECT_EQ(hex(Actions().op(0x81).bytes()), "81 00 00");  // long form, empty payload
    EXPECT_EQ(hex(Actions().op(0x9A, {0x40}).bytes()), "9A 01 00 40");
    EXPECT_THROW(Actions().op(0x06, {1}), std::invalid_argument);
    EXPECT_THROW(Actions().op(0x00), std::invalid_argument);
    EXPECT_EQ(hex(Actions().op("Play").withEnd()), "06 00");
}

TEST(Actions, PushEveryValueType) {
    struct Case {
        const char* what;
        PushValue value;
        const char* expected;
    } cases[] = {
        {"string", PushValue::str("a"), "96 03 00 00 61 00"},
        {"float", PushValue::f32(1.0f), "96 05 00 01 00 00 80 3F"},
        {"null", PushValue::null(), "96 01 00 02"},
        {"undefined", PushValue::undefined(), "96 01 00 03"},
        {"register", PushValue::reg(3), "96 02 00 04 03"},
        {"boolean", PushValue::boolean(true), "96 02 00 05 01"},
        // High 32 bits first, each half little-endian.
        {"double 1.0", PushValue::dbl(1.0), "96 09 00 06 00 00 F0 3F 00 00 00 00"},
        {"double low bit", PushValue::dbl(1.0000000000000002), "96 09 00 06 00 00 F0 3F 01 00 00 00"},
        {"integer", PushValue::integer32(-2), "96 05 00 07 FE FF FF FF"},
        {"constant8", PushValue::constant(5), "96 02 00 08 05"},
        {"constant16", PushValue::constant(300), "96 03 00 09 2C 01"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(Actions().push(c.value).bytes()), c.expected) << c.what;
    EXPECT_EQ(hex(Actions().push({PushValue::reg(1), PushValue::null()}).bytes()), "96 03 00 04 01 02");
}

TEST(Actions, ConstantPoolAndPayloadActions) {
    struct Case {
        const char* what;
        Actions actions;
        const char* expected;
    } cases[] = {
        {"constant pool", Actions().constantPool({"a", "bc"}), "88 07 00 02 00 61 00 62 63 00"},
        {"GotoFrame", Actions().gotoFrame(0x102), "81 02 00 02 01"},
        {"GetURL", Actions().getURL("u", "t"), "83 04 00 75 00 74 00"},
        {"GotoFrame2 play", Actions().gotoFrame2(true), "9F 01 00 01"},
        {"GotoFrame2 bias", Actions().gotoFrame2(false, 3), "9F 03 00 02 03 00"},
        {"GoToLabel", Actions().gotoLabel("x"), "8C 02 00 78 00"},
        {"SetTarget", Actions().setTarget("x"), "8B 02 00 78 00"},
        {"StoreRegister", Actions().storeRegister(2), "87 01 00 02"},
        {"WaitForFrame", Actions().waitForFrame(4, 1), "8A 03 00 04 00 01"},
        {"WaitForFrame2", Actions().waitForFrame2(2), "8D 01 00 02"},
        {"With", Actions().with(Actions().op("Play")), "94 02 00 01 00 06"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(c.actions.bytes()), c.expected) << c.what;
}

TEST(Actions, JumpsCountFromTheNextAction) {
    Actions forward;
    forward.jump("over").op("Play").label("over").op("Stop");
    EXPECT_EQ(hex(forward.bytes()), "99 02 00 01 00 06 07");
    Actions backward;
    backward.label("top").op("Play").ifTrue("top");
    EXPECT_EQ(hex(backward.bytes()), "06 9D 02 00 FA FF");
    Actions self;
    self.label("here").jump("here");
    EXPECT_EQ(hex(self.bytes()), "99 02 00 FB FF");
    // A function body between jump and label counts too.
    Actions around;
    around.jump("end").defineFunction("f", {}, Actions().op("Return")).label("end");
    Bytes b = around.bytes();
    EXPECT_EQ(swftest::le16(b, 3), b.size() - 5);

    EXPECT_THROW(Actions().jump("nowhere").bytes(), std::invalid_argument);
    EXPECT_THROW(Actions().label("a").label("a").bytes(), std::invalid_argument);
    Actions far;
    far.jump("end");
    for (int i = 0; i < 32768; ++i) far.op("Play");
    far.label("end");
    EXPECT_THROW(far.bytes(), std::invalid_argument);
}

TEST(Actions, FunctionsCarryTheirBodyAfterTheAction) {
    Actions f;
    f.defineFunction("f", {"a"}, Actions().op("Return"));
    EXPECT_EQ(hex(f.bytes()), "9B 08 00 66 00 01 00 61 00 01 00 3E");
    Actions g;
    g.defineFunction2("g", {{1, "x"}}, 2, fn2::PreloadThis | fn2::PreloadGlobal, Actions().op("Return"));
    EXPECT_EQ(hex(g.bytes()), "8E 0C 00 67 00 01 00 02 01 01 01 78 00 01 00 3E");
    Actions h;
    h.defineFunction2("", {}, 0, fn2::PreloadParent | fn2::SuppressThis, Actions());
    EXPECT_EQ(hex(h.bytes()), "8E 08 00 00 00 00 00 82 00 00 00");
}

TEST(ActionTags, DoActionEndsTheListAndInitActionNamesTheSprite) {
    EXPECT_EQ(hex(encodeTag(doAction(Actions().op("Stop")))), "02 03 07 00");
    EXPECT_EQ(hex(doInitAction(5, Actions().op("Play")).body), "05 00 06 00");
    EXPECT_EQ(hex(doAction(Actions()).body), "00");
}

TEST(PlaceObject, FirstVersionMatrixAndOptionalColourTransform) {
    EXPECT_EQ(hex(placeObject(2, 1, Matrix::translate(1, -1)).body), "02 00 01 00 04 E0");
    CXForm add;
    add.rAdd = -1;
    add.bAdd = 1;
    EXPECT_EQ(hex(placeObject(2, 1, Matrix{}, add).body), "02 00 01 00 00 8B 10");
}

TEST(PlaceObject, SecondVersionFlagsAndFieldOrder) {
    Place move;
    move.depth = 1;
    move.move = true;
    move.matrix = Matrix::translate(1, -1);
    move.cxform = CXForm::alpha(0.5);
    EXPECT_EQ(hex(placeObject2(move).body), "0D 01 00 04 E0 69 00 40 10 02 00");
    Place named;
    named.depth = 3;
    named.character = 4;
    named.ratio = 0x100;
    named.name = "n";
    named.clipDepth = 9;
    EXPECT_EQ(hex(placeObject2(named).body), "72 03 00 04 00 00 01 6E 00 09 00");
}

TEST(PlaceObject, ClipActionsByVersion) {
    Place p;
    p.depth = 1;
    p.character = 2;
    p.clipActions.push_back(ClipAction{clipevent::EnterFrame, 0, Actions().op("Play")});
    EXPECT_EQ(hex(placeObject2(p, 6).body),
              "82 01 00 02 00 00 00 02 00 00 00 02 00 00 00 02 00 00 00 06 00 00 00 00 00");
    EXPECT_EQ(hex(placeObject2(p, 5).body), "82 01 00 02 00 00 00 02 00 02 00 02 00 00 00 06 00 00 00");
    Place key = p;
    key.clipActions = {ClipAction{clipevent::KeyPress, 13, Actions().op("Stop")}};
    // The key code byte counts in the record size.
    EXPECT_EQ(hex(placeObject2(key, 6).body),
              "82 01 00 02 00 00 00 00 00 02 00 00 00 02 00 03 00 00 00 0D 07 00 00 00 00 00");
    EXPECT_THROW(placeObject2(key, 5), std::invalid_argument);
}

TEST(PlaceObject, ThirdVersionExtras) {
    Place p;
    p.depth = 2;
    p.character = 5;
    p.className = "C";
    p.blendMode = blend::Multiply;
    p.cacheAsBitmap = 1;
    p.filters = Bytes{0x00};
    EXPECT_EQ(hex(placeObject3(p).body), "02 0F 02 00 43 00 05 00 00 03 01");
    Place plain;
    plain.depth = 1;
    plain.move = true;
    EXPECT_EQ(hex(placeObject3(plain).body), "01 00 01 00");
}

TEST(Buttons, FirstVersionRecordsThenActions) {
    ButtonRecord r;
    r.character = 1;
    r.depth = 1;
    EXPECT_EQ(hex(defineButton(3, {r}, Actions().op("Play")).body), "03 00 0F 01 00 01 00 00 00 06 00");
    r.states = 0;
    EXPECT_THROW(defineButton(3, {r}, Actions()), std::invalid_argument);
}

TEST(Buttons, SecondVersionOffsetsAndConditions) {
    ButtonRecord r;
    r.states = bstate::Up | bstate::HitTest;
    r.character = 1;
    r.depth = 1;
    std::vector<ButtonCondAction> actions{{bcond::OverDownToOverUp, Actions().op("Play")},
                                          {bcond::keyPress(13), Actions().op("Stop")}};
    // Offset from its own first byte past the records; each condition's
    // size to the next one, the last 0.
    EXPECT_EQ(hex(defineButton2(4, {r}, actions).body),
              "04 00 00 0A 00 09 01 00 01 00 00 00 00 06 00 08 00 06 00 00 00 00 1A 07 00");
    EXPECT_EQ(hex(defineButton2(4, {r}, {}, true).body), "04 00 01 00 00 09 01 00 01 00 00 00 00");
    r.blendMode = blend::Screen;
    EXPECT_EQ(hex(defineButton2(4, {r}, {}).body), "04 00 00 00 00 29 01 00 01 00 00 00 04 00");
}

}  // namespace
