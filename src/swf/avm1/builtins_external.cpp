// flash.external.ExternalInterface without a container: nothing answers
// calls, but the static helpers that turn values into the XML form of the
// container protocol (and back) work as in a browser.
#include <cmath>

#include "swf/avm1/builtins.h"
#include "swf/avm1/builtins_xml.h"
#include "swf/io/xml_escape.h"

namespace swf::avm1 {

namespace {

std::string to_xml(Interp& I, const Value& v, int depth);

// Elements first..length-1 of anything with a length, strings too.
std::string indexed_to_xml(Interp& I, const Value& v, size_t first, bool as_properties, int depth) {
    std::string out;
    double n = I.to_number(I.get_member(v, "length"));
    if (!(n > 0)) return out;
    size_t len = static_cast<size_t>(std::min(n, 1e6));
    for (size_t i = first; i < len; ++i) {
        std::string key = number_to_string(static_cast<double>(i));
        std::string item = to_xml(I, I.get_member(v, key), depth + 1);
        out += as_properties ? "<property id=\"" + key + "\">" + item + "</property>" : item;
    }
    return out;
}

std::string object_to_xml(Interp& I, const Value& v, int depth) {
    std::string out = "<object>";
    if (v.is_object())
        for (const std::string& key : enumerable_names(I, v.o))
            out += "<property id=\"" + key + "\">" + to_xml(I, I.get_member(v, key), depth + 1) + "</property>";
    return out + "</object>";
}

std::string to_xml(Interp& I, const Value& v, int depth) {
    if (depth > 64) return "<null/>";  // cycles end here
    switch (v.type) {
    case Value::Type::Undefined: return "<undefined/>";
    case Value::Type::Null: return "<null/>";
    case Value::Type::Boolean: return v.b ? "<true/>" : "<false/>";
    case Value::Type::Number: return "<number>" + number_to_string(v.n) + "</number>";
    case Value::Type::String: return "<string>" + (v.s.empty() ? std::string("null") : io::escape_xml(v.s)) + "</string>";
    case Value::Type::Object:
        if (v.o->kind == Object::Kind::Function) return "<null/>";
        // Anything with a length (String objects too) goes as an array.
        if (!I.get_member(v, "length").is_undefined()) return "<array>" + indexed_to_xml(I, v, 0, true, depth) + "</array>";
        return object_to_xml(I, v, depth);
    }
    return "<null/>";
}

}  // namespace

void Builtins::external_interface() {
    Object* ei = package("flash.external");
    Object* proto = make_proto(I.object_proto_);
    Function* c = ctor("ExternalInterface", proto, [](Interp&, const Value&, Args&) -> Value { return {}; },
                       [](Interp& I, const Value&, Args&) -> Value { return Value(I.new_object()); }, ei);
    c->put("available", Value(false), DontEnum);
    def(c, "addCallback", [](Interp&, const Value&, Args&) -> Value { return Value(false); });
    def(c, "call", [](Interp&, const Value&, Args&) -> Value { return Value::null(); });
    def(c, "_escapeXML", [](Interp& I, const Value&, Args& a) -> Value {
        if (a.empty()) return Value::null();
        std::string s = I.to_string(a[0]);
        if (s.empty()) return Value::null();
        return Value(io::escape_xml(s));
    });
    def(c, "_toXML", [](Interp& I, const Value&, Args& a) -> Value { return Value(to_xml(I, arg(a, 0), 0)); });
    def(c, "_arrayToXML", [](Interp& I, const Value&, Args& a) -> Value {
        return Value("<array>" + indexed_to_xml(I, arg(a, 0), 0, true, 0) + "</array>");
    });
    // The first argument is the function's name, so it is left out.
    def(c, "_argumentsToXML", [](Interp& I, const Value&, Args& a) -> Value {
        return Value("<arguments>" + indexed_to_xml(I, arg(a, 0), 1, false, 0) + "</arguments>");
    });
    def(c, "_objectToXML", [](Interp& I, const Value&, Args& a) -> Value { return Value(object_to_xml(I, arg(a, 0), 0)); });
    // Without XML from a container these give empty values.
    def(c, "_arrayToAS", [](Interp& I, const Value&, Args&) -> Value { return Value(I.new_array()); });
    def(c, "_argumentsToAS", [](Interp& I, const Value&, Args&) -> Value { return Value(I.new_array()); });
    def(c, "_objectToAS", [](Interp& I, const Value&, Args&) -> Value { return Value(I.new_object()); });
    // A node of the protocol (anything with a nodeName that is a string or
    // String object) back to a value; an unknown name gives undefined.
    def(c, "_toAS", [](Interp& I, const Value&, Args& a) -> Value {
        const Value& node = arg(a, 0);
        if (!node.is_object()) return {};
        Value nv = I.get_member(node, "nodeName");
        if (!nv.is_string() && !(nv.is_object() && nv.o->kind == Object::Kind::String)) return {};
        std::string name = I.to_string(nv);
        if (name == "null") return Value::null();
        if (name == "true") return Value(true);
        if (name == "false") return Value(false);
        if (name == "string") return Value(I.to_string(I.get_member(node, "firstChild")));
        if (name == "number") return Value(I.to_number(Value(I.to_string(I.get_member(node, "firstChild")))));
        return {};
    });
    def(c, "_unescapeXML", [](Interp& I, const Value&, Args& a) -> Value {
        return a.empty() ? Value::null() : Value(xml_unescape(I.to_string(a[0])));
    });
    // The JavaScript side's helpers: with no container there is no script to talk to.
    for (const char* js : {"_arrayToJS", "_callIn", "_callOut", "_evalJS", "_initJS", "_jsQuoteString", "_objectToJS", "_toJS"})
        def(c, js, [](Interp&, const Value&, Args&) -> Value { return {}; });
    c->put("_objectID", Value::null(), DontEnum);
    // Its members came with SWF 8: older movies see only call (hasOwnProperty finds them all).
    for (Property* p : c->own_properties())
        if (p->name != "call" && p->name != "prototype" && p->name != "constructor") p->flags |= version_flags(8);
}

}  // namespace swf::avm1
