// The numbers of the SWF format by name: tag codes, action codes, clip
// event bits, fill style and line style kinds. The reader, the script
// engine, swfrender and mkshow's writer all take them from here.
#pragma once

#include <cstdint>
#include <string_view>

namespace swf::format {

// Tag codes, each with its name.
#define SWF_TAG_CODES(X) \
    X(End, 0) X(ShowFrame, 1) X(DefineShape, 2) \
    X(PlaceObject, 4) X(RemoveObject, 5) X(DefineBits, 6) \
    X(DefineButton, 7) X(JPEGTables, 8) X(SetBackgroundColor, 9) \
    X(DefineFont, 10) X(DefineText, 11) X(DoAction, 12) \
    X(DefineFontInfo, 13) X(DefineSound, 14) X(StartSound, 15) \
    X(DefineButtonSound, 17) X(SoundStreamHead, 18) X(SoundStreamBlock, 19) \
    X(DefineBitsLossless, 20) X(DefineBitsJPEG2, 21) X(DefineShape2, 22) \
    X(DefineButtonCxform, 23) X(Protect, 24) X(PlaceObject2, 26) \
    X(RemoveObject2, 28) X(DefineShape3, 32) X(DefineText2, 33) \
    X(DefineButton2, 34) X(DefineBitsJPEG3, 35) X(DefineBitsLossless2, 36) \
    X(DefineEditText, 37) X(DefineSprite, 39) X(ProductInfo, 41) \
    X(FrameLabel, 43) X(SoundStreamHead2, 45) X(DefineMorphShape, 46) \
    X(DefineFont2, 48) X(ExportAssets, 56) X(ImportAssets, 57) \
    X(EnableDebugger, 58) X(DoInitAction, 59) X(DefineVideoStream, 60) \
    X(VideoFrame, 61) X(DefineFontInfo2, 62) X(EnableDebugger2, 64) \
    X(ScriptLimits, 65) X(SetTabIndex, 66) X(FileAttributes, 69) \
    X(PlaceObject3, 70) X(ImportAssets2, 71) X(DefineFontAlignZones, 73) \
    X(DoABCDefine, 72) X(CSMTextSettings, 74) X(DefineFont3, 75) X(SymbolClass, 76) \
    X(Metadata, 77) X(DefineScalingGrid, 78) X(DoABC, 82) \
    X(DefineShape4, 83) X(DefineMorphShape2, 84) X(DefineSceneAndFrameLabelData, 86) \
    X(DefineBinaryData, 87) X(DefineFontName, 88) X(StartSound2, 89) \
    X(DefineBitsJPEG4, 90) X(DefineFont4, 91)

namespace tag {
#define SWF_TAG_ENUM(name, code) name = code,
enum : uint16_t { SWF_TAG_CODES(SWF_TAG_ENUM) };
#undef SWF_TAG_ENUM
}  // namespace tag

// Action codes, each with its name. Codes from 0x80 on carry a 16-bit
// length and that many bytes of payload; 0 ends a block and is no action.
#define SWF_ACTION_CODES(X) \
    X(NextFrame, 0x04) X(PreviousFrame, 0x05) X(Play, 0x06) \
    X(Stop, 0x07) X(ToggleQuality, 0x08) X(StopSounds, 0x09) \
    X(Add, 0x0A) X(Subtract, 0x0B) X(Multiply, 0x0C) \
    X(Divide, 0x0D) X(Equals, 0x0E) X(Less, 0x0F) \
    X(And, 0x10) X(Or, 0x11) X(Not, 0x12) \
    X(StringEquals, 0x13) X(StringLength, 0x14) X(StringExtract, 0x15) \
    X(Pop, 0x17) X(ToInteger, 0x18) X(GetVariable, 0x1C) \
    X(SetVariable, 0x1D) X(SetTarget2, 0x20) X(StringAdd, 0x21) \
    X(GetProperty, 0x22) X(SetProperty, 0x23) X(CloneSprite, 0x24) \
    X(RemoveSprite, 0x25) X(Trace, 0x26) X(StartDrag, 0x27) \
    X(EndDrag, 0x28) X(StringLess, 0x29) X(Throw, 0x2A) \
    X(CastOp, 0x2B) X(ImplementsOp, 0x2C) X(RandomNumber, 0x30) \
    X(MBStringLength, 0x31) X(CharToAscii, 0x32) X(AsciiToChar, 0x33) \
    X(GetTime, 0x34) X(MBStringExtract, 0x35) X(MBCharToAscii, 0x36) \
    X(MBAsciiToChar, 0x37) X(Delete, 0x3A) X(Delete2, 0x3B) \
    X(DefineLocal, 0x3C) X(CallFunction, 0x3D) X(Return, 0x3E) \
    X(Modulo, 0x3F) X(NewObject, 0x40) X(DefineLocal2, 0x41) \
    X(InitArray, 0x42) X(InitObject, 0x43) X(TypeOf, 0x44) \
    X(TargetPath, 0x45) X(Enumerate, 0x46) X(Add2, 0x47) \
    X(Less2, 0x48) X(Equals2, 0x49) X(ToNumber, 0x4A) \
    X(ToString, 0x4B) X(PushDuplicate, 0x4C) X(StackSwap, 0x4D) \
    X(GetMember, 0x4E) X(SetMember, 0x4F) X(Increment, 0x50) \
    X(Decrement, 0x51) X(CallMethod, 0x52) X(NewMethod, 0x53) \
    X(InstanceOf, 0x54) X(Enumerate2, 0x55) X(BitAnd, 0x60) \
    X(BitOr, 0x61) X(BitXor, 0x62) X(BitLShift, 0x63) \
    X(BitRShift, 0x64) X(BitURShift, 0x65) X(StrictEquals, 0x66) \
    X(Greater, 0x67) X(StringGreater, 0x68) X(Extends, 0x69) \
    X(GotoFrame, 0x81) X(GetURL, 0x83) X(StoreRegister, 0x87) \
    X(ConstantPool, 0x88) X(StrictMode, 0x89) X(WaitForFrame, 0x8A) \
    X(SetTarget, 0x8B) X(GoToLabel, 0x8C) X(WaitForFrame2, 0x8D) \
    X(DefineFunction2, 0x8E) X(Try, 0x8F) X(With, 0x94) \
    X(Push, 0x96) X(Jump, 0x99) X(GetURL2, 0x9A) \
    X(DefineFunction, 0x9B) X(If, 0x9D) X(Call, 0x9E) \
    X(GotoFrame2, 0x9F)

namespace action {
#define SWF_ACTION_ENUM(name, code) name = code,
enum : uint8_t { End = 0x00, SWF_ACTION_CODES(SWF_ACTION_ENUM) };
#undef SWF_ACTION_ENUM
}  // namespace action

// PlaceObject2/3 clip action events, as the 32-bit flags of SWF 6 and later
// read (SWF 5 has the low 16 bits only).
namespace clip_event {
enum : uint32_t {
    Load = 0x1, EnterFrame = 0x2, Unload = 0x4, MouseMove = 0x8, MouseDown = 0x10, MouseUp = 0x20,
    KeyDown = 0x40, KeyUp = 0x80, Data = 0x100, Initialize = 0x200, Press = 0x400, Release = 0x800,
    ReleaseOutside = 0x1000, RollOver = 0x2000, RollOut = 0x4000, DragOver = 0x8000, DragOut = 0x10000,
    KeyPress = 0x20000, Construct = 0x40000,
};
}  // namespace clip_event

// A FILLSTYLE's type byte.
namespace fill {
enum : uint8_t {
    Solid = 0x00, LinearGradient = 0x10, RadialGradient = 0x12, FocalGradient = 0x13, RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41, NonSmoothedRepeatingBitmap = 0x42, NonSmoothedClippedBitmap = 0x43,
};
}  // namespace fill

// LINESTYLE2's cap and join kinds.
namespace line {
enum : uint8_t { RoundCap = 0, NoCap = 1, SquareCap = 2 };
enum : uint8_t { RoundJoin = 0, BevelJoin = 1, MiterJoin = 2 };
}  // namespace line

struct CodeName {
    uint16_t code;
    const char* name;
};

#define SWF_CODE_NAME(name, code) {code, #name},
inline constexpr CodeName kTagNames[] = {SWF_TAG_CODES(SWF_CODE_NAME)};
inline constexpr CodeName kActionNames[] = {SWF_ACTION_CODES(SWF_CODE_NAME)};
#undef SWF_CODE_NAME

// The name of a code in one of the tables; `unknown` when it has none.
template <size_t N>
constexpr const char* code_name(const CodeName (&names)[N], uint16_t code, const char* unknown = "Unknown") {
    for (const CodeName& n : names)
        if (n.code == code) return n.name;
    return unknown;
}

// The code of a name in one of the tables; -1 when it has none.
template <size_t N>
constexpr int code_of(const CodeName (&names)[N], std::string_view name) {
    for (const CodeName& n : names)
        if (name == n.name) return n.code;
    return -1;
}

}  // namespace swf::format
