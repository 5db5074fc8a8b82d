// AMF0 encoding of script values.
#include "swf/avm1/amf.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "swf/avm1/builtins.h"
#include "swf/avm1/builtins_xml.h"

namespace swf::avm1 {

namespace {

enum Marker : uint8_t {
    Number = 0x00, Boolean = 0x01, String = 0x02, ObjectStart = 0x03, Null = 0x05, Undefined = 0x06,
    Reference = 0x07, EcmaArray = 0x08, ObjectEnd = 0x09, StrictArray = 0x0A, Date = 0x0B, LongString = 0x0C,
    XmlDocument = 0x0F, TypedObject = 0x10,
};

// A property's stored value: a getter is never called (it counts as undefined).
Value stored_value(Object* o, const std::string& name) {
    int guard = 0;
    for (; o && guard < 256; o = o->proto, ++guard)
        if (Property* p = o->find_own(name)) return p->getter ? Value() : p->value;
    return {};
}

}  // namespace

std::string registered_alias(Interp& I, Object* o) {
    Object* registry = I.registered_classes();
    if (!registry || !o) return {};
    for (const char* field : {"constructor", "__constructor__"}) {
        Property* p = o->find_own(field);
        if (!p || p->getter || !as_function(p->value)) continue;
        // The newest registration of that function wins.
        std::vector<Property*> names = registry->own_properties();
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            if ((*it)->value.is_object() && (*it)->value.o == p->value.o) return (*it)->name;
    }
    return {};
}

void AmfBytes::u16(uint32_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
}

void AmfBytes::u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
}

void Amf0Writer::number(double d) {
    if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();  // no cell payload on the wire
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    u32(static_cast<uint32_t>(bits >> 32));
    u32(static_cast<uint32_t>(bits));
}

void AmfBytes::short_string(const std::string& s) {
    size_t n = std::min<size_t>(s.size(), 0xFFFF);
    u16(static_cast<uint32_t>(n));
    bytes.append(s, 0, n);
}

void Amf0Writer::properties(Object* o, bool skip_indices) {
    // Oldest first, the object's own before its prototypes'.
    std::vector<std::string> names = enumerable_names(I_, o);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        double index;
        if (skip_indices && array_index_name(*it, index)) continue;
        // Methods stay behind.
        Value v = stored_value(o, *it);
        if (as_function(v)) continue;
        short_string(*it);
        value(v);
    }
    u16(0);
    u8(ObjectEnd);
}

void Amf0Writer::value(const Value& v) {
    switch (v.type) {
    case Value::Type::Undefined: return u8(Undefined);
    case Value::Type::Null: return u8(Null);
    case Value::Type::Boolean:
        u8(Boolean);
        return u8(v.b ? 1 : 0);
    case Value::Type::Number:
        u8(Number);
        return number(v.n);
    case Value::Type::String:
        if (v.s.size() > 0xFFFF) {
            u8(LongString);
            u32(static_cast<uint32_t>(v.s.size()));
            bytes += v.s;
            return;
        }
        u8(String);
        return short_string(v.s);
    default: break;
    }
    Object* o = v.o;
    if (!o || o->kind == Object::Kind::Clip || depth_ > 64) return u8(Undefined);  // display objects do not travel
    if (o->kind == Object::Kind::Date) {
        u8(Date);
        number(o->primitive.is_number() ? o->primitive.n : 0);
        return u16(0);  // time zone: unused
    }
    if (xml_node(v)) {
        std::string text = I_.to_string(v);
        u8(XmlDocument);
        u32(static_cast<uint32_t>(text.size()));
        bytes += text;
        return;
    }
    for (size_t i = 0; i < written_.size(); ++i)
        if (written_[i] == o && i <= 0xFFFF) {
            u8(Reference);
            return u16(static_cast<uint32_t>(i));
        }
    written_.push_back(o);
    ++depth_;
    if (Array* a = as_array(v)) {
        // Only elements: a strict array; with other properties too, an ECMA array.
        bool plain = true;
        for (const std::string& n : enumerable_names(I_, o)) {
            double index;
            if (!array_index_name(n, index)) plain = false;
        }
        uint32_t length = static_cast<uint32_t>(std::max(a->length(), 0));
        if (plain) {
            u8(StrictArray);
            u32(length);
            for (uint32_t i = 0; i < length; ++i)
                value(i < a->items.size() ? element_value(a->items[i]) : Value());
        } else {
            u8(EcmaArray);
            u32(length);
            for (size_t i : a->present_in_creation_order()) {
                short_string(number_to_string(static_cast<double>(i)));
                value(element_value(a->items[i]));
            }
            properties(o, true);
        }
    } else if (std::string alias = registered_alias(I_, o); !alias.empty()) {
        u8(TypedObject);
        short_string(alias);
        properties(o, false);
    } else {
        u8(ObjectStart);
        properties(o, false);
    }
    --depth_;
}

std::string amf0_request(const std::vector<AmfHeader>& headers, const std::vector<AmfCall>& calls) {
    AmfBytes b;
    b.u16(0);
    b.u16(static_cast<uint32_t>(headers.size()));
    for (const AmfHeader& h : headers) {
        b.short_string(h.name);
        b.u8(h.must_understand ? 1 : 0);
        b.u32(static_cast<uint32_t>(h.value.size()));
        b.bytes += h.value;
    }
    b.u16(static_cast<uint32_t>(calls.size()));
    for (const AmfCall& c : calls) {
        b.short_string(c.method);
        b.short_string(c.response);
        b.u32(static_cast<uint32_t>(c.arguments.size()));
        b.bytes += c.arguments;
    }
    return b.bytes;
}

}  // namespace swf::avm1
