// The action assembler and DoAction/DoInitAction.
#include "swfwriter.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace swfwriter {

namespace {

struct ActionName {
    uint8_t code;
    const char* name;
};

const ActionName kActions[] = {
    {0x04, "NextFrame"}, {0x05, "PreviousFrame"}, {0x06, "Play"}, {0x07, "Stop"},
    {0x08, "ToggleQuality"}, {0x09, "StopSounds"}, {0x0A, "Add"}, {0x0B, "Subtract"},
    {0x0C, "Multiply"}, {0x0D, "Divide"}, {0x0E, "Equals"}, {0x0F, "Less"}, {0x10, "And"},
    {0x11, "Or"}, {0x12, "Not"}, {0x13, "StringEquals"}, {0x14, "StringLength"},
    {0x15, "StringExtract"}, {0x17, "Pop"}, {0x18, "ToInteger"}, {0x1C, "GetVariable"},
    {0x1D, "SetVariable"}, {0x20, "SetTarget2"}, {0x21, "StringAdd"}, {0x22, "GetProperty"},
    {0x23, "SetProperty"}, {0x24, "CloneSprite"}, {0x25, "RemoveSprite"}, {0x26, "Trace"},
    {0x27, "StartDrag"}, {0x28, "EndDrag"}, {0x29, "StringLess"}, {0x2A, "Throw"},
    {0x2B, "CastOp"}, {0x2C, "ImplementsOp"}, {0x30, "RandomNumber"}, {0x31, "MBStringLength"},
    {0x32, "CharToAscii"}, {0x33, "AsciiToChar"}, {0x34, "GetTime"}, {0x35, "MBStringExtract"},
    {0x36, "MBCharToAscii"}, {0x37, "MBAsciiToChar"}, {0x3A, "Delete"}, {0x3B, "Delete2"},
    {0x3C, "DefineLocal"}, {0x3D, "CallFunction"}, {0x3E, "Return"}, {0x3F, "Modulo"},
    {0x40, "NewObject"}, {0x41, "DefineLocal2"}, {0x42, "InitArray"}, {0x43, "InitObject"},
    {0x44, "TypeOf"}, {0x45, "TargetPath"}, {0x46, "Enumerate"}, {0x47, "Add2"}, {0x48, "Less2"},
    {0x49, "Equals2"}, {0x4A, "ToNumber"}, {0x4B, "ToString"}, {0x4C, "PushDuplicate"},
    {0x4D, "StackSwap"}, {0x4E, "GetMember"}, {0x4F, "SetMember"}, {0x50, "Increment"},
    {0x51, "Decrement"}, {0x52, "CallMethod"}, {0x53, "NewMethod"}, {0x54, "InstanceOf"},
    {0x55, "Enumerate2"}, {0x60, "BitAnd"}, {0x61, "BitOr"}, {0x62, "BitXor"}, {0x63, "BitLShift"},
    {0x64, "BitRShift"}, {0x65, "BitURShift"}, {0x66, "StrictEquals"}, {0x67, "Greater"},
    {0x68, "StringGreater"}, {0x69, "Extends"},
    {0x81, "GotoFrame"}, {0x83, "GetURL"}, {0x87, "StoreRegister"}, {0x88, "ConstantPool"},
    {0x89, "StrictMode"}, {0x8A, "WaitForFrame"}, {0x8B, "SetTarget"}, {0x8C, "GoToLabel"},
    {0x8D, "WaitForFrame2"}, {0x8E, "DefineFunction2"}, {0x8F, "Try"}, {0x94, "With"},
    {0x96, "Push"}, {0x99, "Jump"}, {0x9A, "GetURL2"}, {0x9B, "DefineFunction"}, {0x9D, "If"},
    {0x9E, "Call"}, {0x9F, "GotoFrame2"},
};

Bytes actionBytes(uint8_t code, const Bytes& payload) {
    BitWriter w;
    w.u8(code);
    if (code >= 0x80) {
        if (payload.size() > 0xFFFF) throw std::invalid_argument("action payload too long");
        w.u16(static_cast<uint16_t>(payload.size()));
        w.bytes(payload);
    } else if (!payload.empty()) {
        throw std::invalid_argument("actions below 0x80 carry no payload");
    }
    return w.take();
}

}  // namespace

uint8_t actionCode(std::string_view name) {
    for (const ActionName& a : kActions)
        if (name == a.name) return a.code;
    throw std::invalid_argument("unknown action: " + std::string(name));
}

std::string_view actionName(uint8_t code) {
    for (const ActionName& a : kActions)
        if (a.code == code) return a.name;
    return {};
}

static PushValue pushValue(PushValue::Type type, std::string text = {}, double number = 0, int32_t integer = 0) {
    PushValue v;
    v.type = type;
    v.text = std::move(text);
    v.number = number;
    v.integer = integer;
    return v;
}

PushValue PushValue::str(std::string s) { return pushValue(String, std::move(s)); }
PushValue PushValue::f32(float f) { return pushValue(Float, {}, f); }
PushValue PushValue::null() { return pushValue(Null); }
PushValue PushValue::undefined() { return pushValue(Undefined); }
PushValue PushValue::reg(uint8_t r) { return pushValue(Register, {}, 0, r); }
PushValue PushValue::boolean(bool b) { return pushValue(Boolean, {}, 0, b); }
PushValue PushValue::dbl(double d) { return pushValue(Double, {}, d); }
PushValue PushValue::integer32(int32_t i) { return pushValue(Integer, {}, 0, i); }
PushValue PushValue::constant(uint16_t index) {
    return pushValue(index < 256 ? Constant8 : Constant16, {}, 0, index);
}

Actions& Actions::op(uint8_t code) { return op(code, {}); }

Actions& Actions::op(std::string_view name) { return op(actionCode(name)); }

Actions& Actions::op(uint8_t code, const Bytes& payload) {
    if (code == 0) throw std::invalid_argument("0 ends an action list");
    items_.push_back(Item{actionBytes(code, payload), {}, Item::Plain});
    return *this;
}

Actions& Actions::push(const std::vector<PushValue>& values) {
    BitWriter w;
    for (const PushValue& v : values) {
        w.u8(v.type);
        switch (v.type) {
        case PushValue::String: w.string(v.text); break;
        case PushValue::Float: w.f32(static_cast<float>(v.number)); break;
        case PushValue::Null:
        case PushValue::Undefined: break;
        case PushValue::Register:
        case PushValue::Boolean:
        case PushValue::Constant8: w.u8(static_cast<uint8_t>(v.integer)); break;
        case PushValue::Double: {
            // The two 32-bit halves go high word first, each little-endian.
            uint64_t bits;
            std::memcpy(&bits, &v.number, 8);
            w.u32(static_cast<uint32_t>(bits >> 32));
            w.u32(static_cast<uint32_t>(bits));
            break;
        }
        case PushValue::Integer: w.s32(v.integer); break;
        case PushValue::Constant16: w.u16(static_cast<uint16_t>(v.integer)); break;
        default: throw std::invalid_argument("unknown push type");
        }
    }
    return op(0x96, w.take());
}

Actions& Actions::constantPool(const std::vector<std::string>& strings) {
    if (strings.size() > 0xFFFF) throw std::invalid_argument("constant pool too large");
    BitWriter w;
    w.u16(static_cast<uint16_t>(strings.size()));
    for (const std::string& s : strings) w.string(s);
    return op(0x88, w.take());
}

Actions& Actions::label(std::string name) {
    items_.push_back(Item{{}, std::move(name), Item::Label});
    return *this;
}

Actions& Actions::jump(std::string target) {
    items_.push_back(Item{{0x99, 2, 0, 0, 0}, std::move(target), Item::Jump});
    return *this;
}

Actions& Actions::ifTrue(std::string target) {
    items_.push_back(Item{{0x9D, 2, 0, 0, 0}, std::move(target), Item::Jump});
    return *this;
}

Actions& Actions::gotoFrame(uint16_t frame) {
    BitWriter w;
    w.u16(frame);
    return op(0x81, w.take());
}

Actions& Actions::getURL(std::string_view url, std::string_view target) {
    BitWriter w;
    w.string(url);
    w.string(target);
    return op(0x83, w.take());
}

Actions& Actions::getURL2(uint8_t flags) { return op(0x9A, {flags}); }

Actions& Actions::gotoFrame2(bool play, std::optional<uint16_t> sceneBias) {
    BitWriter w;
    w.u8(static_cast<uint8_t>((sceneBias ? 0x02 : 0) | (play ? 0x01 : 0)));
    if (sceneBias) w.u16(*sceneBias);
    return op(0x9F, w.take());
}

Actions& Actions::gotoLabel(std::string_view label) {
    BitWriter w;
    w.string(label);
    return op(0x8C, w.take());
}

Actions& Actions::setTarget(std::string_view target) {
    BitWriter w;
    w.string(target);
    return op(0x8B, w.take());
}

Actions& Actions::storeRegister(uint8_t reg) { return op(0x87, {reg}); }

Actions& Actions::waitForFrame(uint16_t frame, uint8_t skip) {
    BitWriter w;
    w.u16(frame);
    w.u8(skip);
    return op(0x8A, w.take());
}

Actions& Actions::waitForFrame2(uint8_t skip) { return op(0x8D, {skip}); }

static void checkBodySize(const Bytes& body) {
    if (body.size() > 0xFFFF) throw std::invalid_argument("action body too long");
}

Actions& Actions::with(const Actions& body) {
    Bytes code = body.bytes();
    checkBodySize(code);
    BitWriter w;
    w.u16(static_cast<uint16_t>(code.size()));
    op(0x94, w.take());
    items_.push_back(Item{std::move(code), {}, Item::Plain});
    return *this;
}

Actions& Actions::defineFunction(std::string_view name, const std::vector<std::string>& params,
                                 const Actions& body) {
    Bytes code = body.bytes();
    checkBodySize(code);
    BitWriter w;
    w.string(name);
    w.u16(static_cast<uint16_t>(params.size()));
    for (const std::string& p : params) w.string(p);
    w.u16(static_cast<uint16_t>(code.size()));
    op(0x9B, w.take());
    items_.push_back(Item{std::move(code), {}, Item::Plain});
    return *this;
}

Actions& Actions::defineFunction2(std::string_view name, const std::vector<RegisterParam>& params,
                                  uint8_t registerCount, uint16_t flags, const Actions& body) {
    Bytes code = body.bytes();
    checkBodySize(code);
    BitWriter w;
    w.string(name);
    w.u16(static_cast<uint16_t>(params.size()));
    w.u8(registerCount);
    // PreloadParent is the first bit written, PreloadThis the eighth.
    w.u8(static_cast<uint8_t>(flags & 0xFF));
    w.u8(static_cast<uint8_t>(flags >> 8 & 0x01));
    for (const RegisterParam& p : params) {
        w.u8(p.reg);
        w.string(p.name);
    }
    w.u16(static_cast<uint16_t>(code.size()));
    op(0x8E, w.take());
    items_.push_back(Item{std::move(code), {}, Item::Plain});
    return *this;
}

Bytes Actions::bytes() const {
    std::map<std::string, size_t> labels;
    size_t pos = 0;
    for (const Item& it : items_) {
        if (it.kind == Item::Label && !labels.emplace(it.label, pos).second)
            throw std::invalid_argument("label defined twice: " + it.label);
        pos += it.data.size();
    }
    Bytes out;
    out.reserve(pos);
    for (const Item& it : items_) {
        size_t start = out.size();
        out.insert(out.end(), it.data.begin(), it.data.end());
        if (it.kind != Item::Jump) continue;
        auto found = labels.find(it.label);
        if (found == labels.end()) throw std::invalid_argument("jump to unknown label: " + it.label);
        // Branch offsets count from the action after the jump.
        long offset = long(found->second) - long(start + it.data.size());
        if (offset < -32768 || offset > 32767) throw std::invalid_argument("jump too far: " + it.label);
        out[start + 3] = static_cast<uint8_t>(offset & 0xFF);
        out[start + 4] = static_cast<uint8_t>((offset >> 8) & 0xFF);
    }
    return out;
}

Bytes Actions::withEnd() const {
    Bytes b = bytes();
    b.push_back(0);
    return b;
}

Tag doAction(const Actions& a) { return Tag{tag::DoAction, a.withEnd()}; }

Tag doInitAction(uint16_t spriteId, const Actions& a) {
    BitWriter w;
    w.u16(spriteId);
    w.bytes(a.withEnd());
    return Tag{tag::DoInitAction, w.take()};
}

}  // namespace swfwriter
