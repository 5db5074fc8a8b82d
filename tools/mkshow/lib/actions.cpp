// The action assembler and DoAction/DoInitAction.
#include "swfwriter.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace swfwriter {

namespace action = swf::format::action;

namespace {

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
    const int code = swf::format::code_of(swf::format::kActionNames, name);
    if (code < 0) throw std::invalid_argument("unknown action: " + std::string(name));
    return static_cast<uint8_t>(code);
}

std::string_view actionName(uint8_t code) { return swf::format::code_name(swf::format::kActionNames, code, ""); }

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
    return op(action::Push, w.take());
}

Actions& Actions::constantPool(const std::vector<std::string>& strings) {
    if (strings.size() > 0xFFFF) throw std::invalid_argument("constant pool too large");
    BitWriter w;
    w.u16(static_cast<uint16_t>(strings.size()));
    for (const std::string& s : strings) w.string(s);
    return op(action::ConstantPool, w.take());
}

Actions& Actions::label(std::string name) {
    items_.push_back(Item{{}, std::move(name), Item::Label});
    return *this;
}

Actions& Actions::jump(std::string target) {
    items_.push_back(Item{{action::Jump, 2, 0, 0, 0}, std::move(target), Item::Jump});
    return *this;
}

Actions& Actions::ifTrue(std::string target) {
    items_.push_back(Item{{action::If, 2, 0, 0, 0}, std::move(target), Item::Jump});
    return *this;
}

Actions& Actions::gotoFrame(uint16_t frame) {
    BitWriter w;
    w.u16(frame);
    return op(action::GotoFrame, w.take());
}

Actions& Actions::getURL(std::string_view url, std::string_view target) {
    BitWriter w;
    w.string(url);
    w.string(target);
    return op(action::GetURL, w.take());
}

Actions& Actions::getURL2(uint8_t flags) { return op(action::GetURL2, {flags}); }

Actions& Actions::gotoFrame2(bool play, std::optional<uint16_t> sceneBias) {
    BitWriter w;
    w.u8(static_cast<uint8_t>((sceneBias ? 0x02 : 0) | (play ? 0x01 : 0)));
    if (sceneBias) w.u16(*sceneBias);
    return op(action::GotoFrame2, w.take());
}

Actions& Actions::gotoLabel(std::string_view label) {
    BitWriter w;
    w.string(label);
    return op(action::GoToLabel, w.take());
}

Actions& Actions::setTarget(std::string_view target) {
    BitWriter w;
    w.string(target);
    return op(action::SetTarget, w.take());
}

Actions& Actions::storeRegister(uint8_t reg) { return op(action::StoreRegister, {reg}); }

Actions& Actions::waitForFrame(uint16_t frame, uint8_t skip) {
    BitWriter w;
    w.u16(frame);
    w.u8(skip);
    return op(action::WaitForFrame, w.take());
}

Actions& Actions::waitForFrame2(uint8_t skip) { return op(action::WaitForFrame2, {skip}); }

static void checkBodySize(const Bytes& body) {
    if (body.size() > 0xFFFF) throw std::invalid_argument("action body too long");
}

Actions& Actions::with(const Actions& body) {
    Bytes code = body.bytes();
    checkBodySize(code);
    BitWriter w;
    w.u16(static_cast<uint16_t>(code.size()));
    op(action::With, w.take());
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
    op(action::DefineFunction, w.take());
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
    op(action::DefineFunction2, w.take());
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
