// XML and XMLNode.
#include "swf/avm1/builtins_xml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "swf/avm1/builtins.h"
#include "swf/io/xml_escape.h"

namespace swf::avm1 {

void XmlNode::trace(std::vector<Object*>& out) const {
    if (parent) out.push_back(parent);
    if (attributes) out.push_back(attributes);
    if (child_array) out.push_back(child_array);
    for (Object* c : children) out.push_back(c);
}

XmlNode* xml_node(const Value& v) {
    if (!v.is_object() || !v.o->native_data) return nullptr;
    return dynamic_cast<XmlNode*>(v.o->native_data.get());
}

XmlNode* xml_node(Object* o) { return o ? xml_node(Value(o)) : nullptr; }

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string xml_unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        size_t semi = s.find(';', i + 1);
        // Entity names are short; an '&' without a near ';' stays as it is.
        if (semi == std::string::npos || semi - i > 10) {
            out += s[i++];
            continue;
        }
        std::string name = s.substr(i + 1, semi - i - 1);
        std::string rep;
        bool known = true;
        if (name == "amp") rep = "&";
        else if (name == "lt") rep = "<";
        else if (name == "gt") rep = ">";
        else if (name == "quot") rep = "\"";
        else if (name == "apos") rep = "'";
        else if (name == "nbsp") rep = "\xC2\xA0";
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            size_t from = hex ? 2 : 1;
            uint32_t cp = 0;
            known = from < name.size();
            for (size_t k = from; k < name.size() && known; ++k) {
                char c = name[k];
                int d = c >= '0' && c <= '9' ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                       : -1;
                if (d < 0) known = false;
                else cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + static_cast<uint32_t>(d), 0x10FFFF);
            }
            if (known) rep = utf8_char(cp);
        } else {
            known = false;
        }
        if (!known) {
            out += s[i++];
            continue;
        }
        out += rep;
        i = semi + 1;
    }
    return out;
}

XmlNode* XmlClasses::attach(Object* o, int type, const Value& name, const Value& value) {
    auto data = std::make_unique<XmlNode>();
    XmlNode* n = data.get();
    n->self = o;
    n->type = type;
    n->name = name;
    n->value = value;
    n->attributes = I.new_object();
    o->native_data = std::move(data);
    return n;
}

Object* XmlClasses::make_node(int type, const Value& name, const Value& value) {
    Object* o = I.heap().make<Object>(Object::Kind::Plain, node_proto);
    attach(o, type, name, value);
    return o;
}

void XmlClasses::detach(XmlNode* n) {
    XmlNode* p = xml_node(n->parent);
    if (p) {
        auto& c = p->children;
        c.erase(std::remove(c.begin(), c.end(), n->self), c.end());
    }
    n->parent = nullptr;
}

bool XmlClasses::is_ancestor_or_self(XmlNode* candidate, XmlNode* of) {
    int guard = 0;
    for (XmlNode* n = of; n && guard < 100000; n = xml_node(n->parent), ++guard)
        if (n == candidate) return true;
    return false;
}

bool XmlClasses::insert(XmlNode* parent, XmlNode* child, Object* before) {
    if (!parent || !child || is_ancestor_or_self(child, parent)) return false;
    detach(child);
    auto& c = parent->children;
    auto at = before ? std::find(c.begin(), c.end(), before) : c.end();
    c.insert(at, child->self);
    child->parent = parent->self;
    return true;
}

Array* XmlClasses::child_nodes(XmlNode* n) {
    if (!n->child_array) n->child_array = I.new_array();
    n->child_array->items.assign(n->children.begin(), n->children.end());
    return n->child_array;
}

std::string XmlClasses::to_string(XmlNode* n, int depth) {
    if (depth > 256) return "";
    if (n->type == 3) return io::escape_xml(n->value.is_string() ? n->value.s : I.to_string(n->value));
    std::string out;
    bool named = n->name.is_string();
    if (!named) {
        // A document writes its declarations before its content.
        for (const char* decl : {"xmlDecl", "docTypeDecl"}) {
            if (Property* p = n->self->find_own(decl))
                if (!p->value.is_nullish()) out += I.to_string(p->value);
        }
    } else {
        out += "<" + n->name.s;
        // Attributes in the order a for-in loop visits them.
        std::vector<Property*> props = n->attributes->own_properties();
        for (auto it = props.rbegin(); it != props.rend(); ++it) {
            if ((*it)->flags & DontEnum) continue;
            out += " " + (*it)->name + "=\"" + io::escape_xml(I.to_string((*it)->value)) + "\"";
        }
        if (n->children.empty()) return out + " />";
        out += ">";
    }
    for (Object* c : n->children)
        if (XmlNode* cn = xml_node(c)) out += to_string(cn, depth + 1);
    if (named) out += "</" + n->name.s + ">";
    return out;
}

Object* XmlClasses::clone(XmlNode* n, bool deep, int depth) {
    Object* o = make_node(n->type, n->name, n->value);
    XmlNode* c = xml_node(o);
    for (Property* p : n->attributes->own_properties()) c->attributes->put(p->name, p->value, p->flags);
    if (deep && depth < 256) {
        for (Object* ch : n->children) {
            if (XmlNode* cn = xml_node(ch)) {
                Object* cc = clone(cn, true, depth + 1);
                xml_node(cc)->parent = o;
                c->children.push_back(cc);
            }
        }
    }
    return o;
}

int XmlClasses::parse(XmlNode* doc, const std::string& s, bool ignore_white) {
    for (Object* c : std::vector<Object*>(doc->children))
        if (XmlNode* cn = xml_node(c)) detach(cn);
    XmlNode* cur = doc;
    size_t i = 0, n = s.size();
    auto add = [&](Object* o) {
        XmlNode* node = xml_node(o);
        node->parent = cur->self;
        cur->children.push_back(o);
        return node;
    };
    auto add_text = [&](const std::string& text) {
        bool white = std::all_of(text.begin(), text.end(), is_white);
        if (text.empty() || (ignore_white && white)) return;
        add(make_node(3, Value::null(), Value(text)));
    };
    auto name_end = [&](size_t from) {
        size_t k = from;
        while (k < n && !is_white(s[k]) && s[k] != '/' && s[k] != '>' && s[k] != '=') ++k;
        return k;
    };
    while (i < n) {
        if (s[i] != '<') {
            size_t lt = s.find('<', i);
            if (lt == std::string::npos) lt = n;
            add_text(xml_unescape(s.substr(i, lt - i)));
            i = lt;
            continue;
        }
        if (s.compare(i, 4, "<!--") == 0) {
            size_t e = s.find("-->", i + 4);
            if (e == std::string::npos) return -5;
            i = e + 3;
        } else if (s.compare(i, 9, "<![CDATA[") == 0) {
            size_t e = s.find("]]>", i + 9);
            if (e == std::string::npos) return -2;
            add(make_node(3, Value::null(), Value(s.substr(i + 9, e - i - 9))));
            i = e + 3;
        } else if (s.compare(i, 2, "<?") == 0) {
            size_t e = s.find("?>", i + 2);
            if (e == std::string::npos) return -3;
            Value prev = I.get_member(Value(doc->self), "xmlDecl");
            std::string decl = s.substr(i, e + 2 - i);
            doc->self->put("xmlDecl", Value(prev.is_string() ? prev.s + decl : decl));
            i = e + 2;
        } else if (s.compare(i, 2, "<!") == 0) {
            // <!DOCTYPE ...>, with an internal subset in brackets.
            size_t k = i + 2;
            int brackets = 0;
            while (k < n && (s[k] != '>' || brackets > 0)) {
                if (s[k] == '[') ++brackets;
                else if (s[k] == ']' && brackets > 0) --brackets;
                ++k;
            }
            if (k >= n) return -4;
            doc->self->put("docTypeDecl", Value(s.substr(i, k + 1 - i)));
            i = k + 1;
        } else if (s.compare(i, 2, "</") == 0) {
            size_t e = s.find('>', i + 2);
            if (e == std::string::npos) return -6;
            std::string name = s.substr(i + 2, e - i - 2);
            while (!name.empty() && is_white(name.back())) name.pop_back();
            if (cur == doc || !cur->name.is_string() || cur->name.s != name) return -10;
            cur = xml_node(cur->parent);
            if (!cur) return -10;
            i = e + 1;
        } else {
            size_t ne = name_end(i + 1);
            if (ne == i + 1) return -6;
            XmlNode* el = add(make_node(1, Value(s.substr(i + 1, ne - i - 1)), Value::null()));
            size_t k = ne;
            bool closed = false, empty = false;
            while (k < n) {
                while (k < n && is_white(s[k])) ++k;
                if (k >= n) break;
                if (s[k] == '>') {
                    closed = true;
                    ++k;
                    break;
                }
                if (s[k] == '/') {
                    if (k + 1 < n && s[k + 1] == '>') {
                        closed = empty = true;
                        k += 2;
                        break;
                    }
                    return -6;
                }
                size_t ae = name_end(k);
                if (ae == k) return -6;
                std::string attr = s.substr(k, ae - k);
                k = ae;
                while (k < n && is_white(s[k])) ++k;
                if (k >= n || s[k] != '=') return -6;
                ++k;
                while (k < n && is_white(s[k])) ++k;
                if (k >= n || (s[k] != '"' && s[k] != '\'')) return -6;
                size_t close = s.find(s[k], k + 1);
                if (close == std::string::npos) return -8;
                el->attributes->put(attr, Value(xml_unescape(s.substr(k + 1, close - k - 1))));
                k = close + 1;
            }
            if (!closed) return -6;
            if (!empty) cur = el;
            i = k;
        }
    }
    return cur == doc ? 0 : -9;
}

void Builtins::xml() {
    auto X = std::make_shared<XmlClasses>(XmlClasses{I, make_proto(I.object_proto_), nullptr});
    Object* np = X->node_proto;
    Object* xp = make_proto(np);
    X->doc_proto = xp;

    Function* node_ctor = ctor("XMLNode", np, [X](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.empty()) return {};
        int type = to_bounded_int(I.to_number(a[0]));
        Value text = arg(a, 1).is_nullish() ? Value::null() : Value(I.to_string(a[1]));
        if (type == 3) X->attach(self.o, 3, Value::null(), text);
        else X->attach(self.o, type, text, Value::null());
        return {};
    }, nullptr);
    (void)node_ctor;
    ctor("XML", xp, [X](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object()) return {};
        XmlNode* n = X->attach(self.o, 1, Value::null(), Value::null());
        if (!a.empty() && !a[0].is_undefined()) {
            bool iw = I.to_boolean(I.get_member(self, "ignoreWhite"));
            self.o->put("status", Value(X->parse(n, I.to_string(a[0]), iw)));
        }
        return {};
    }, nullptr);

    // Node properties live on the prototype as getters (and setters where
    // Flash lets scripts change them).
    auto prop = [&](const char* name, NativeFn get, NativeFn set = nullptr) {
        Property& p = np->put(name, Value(), DontEnum);
        p.getter = I.new_native(name, std::move(get));
        if (set) p.setter = I.new_native(name, std::move(set));
    };
    auto node_or_null = [](Object* o) { return o ? Value(o) : Value::null(); };
    prop("nodeType", [](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        return n ? Value(n->type) : Value();
    });
    // nodeName and nodeValue: a string or null, as scripts may set them.
    for (auto [name, field] : {std::pair{"nodeName", &XmlNode::name}, std::pair{"nodeValue", &XmlNode::value}}) {
        prop(name, [field = field](Interp&, const Value& self, Args&) -> Value {
            XmlNode* n = xml_node(self);
            return n ? n->*field : Value();
        }, [field = field](Interp& I, const Value& self, Args& a) -> Value {
            if (XmlNode* n = xml_node(self)) n->*field = arg(a, 0).is_nullish() ? Value::null() : Value(I.to_string(a[0]));
            return {};
        });
    }
    auto name_part = [](XmlNode* n, bool want_prefix) -> Value {
        if (!n || !n->name.is_string()) return Value::null();
        const std::string& s = n->name.s;
        size_t colon = s.find(':');
        if (colon == std::string::npos) return want_prefix ? Value("") : Value(s);
        return want_prefix ? Value(s.substr(0, colon)) : Value(s.substr(colon + 1));
    };
    prop("localName", [name_part](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        return n ? name_part(n, false) : Value();
    });
    prop("prefix", [name_part](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        return n ? name_part(n, true) : Value();
    });
    // The namespace a prefix stands for, from xmlns attributes up the tree.
    auto lookup_ns = [](XmlNode* n, const std::string& prefix) -> Value {
        std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
        int guard = 0;
        for (; n && guard < 100000; n = xml_node(n->parent), ++guard)
            if (Property* p = n->attributes->find_own(attr)) return p->value;
        return Value::null();
    };
    prop("namespaceURI", [name_part, lookup_ns](Interp& I, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        if (!n) return {};
        if (!n->name.is_string()) return Value::null();
        Value v = lookup_ns(n, name_part(n, true).s);
        return v.is_null() ? Value("") : Value(I.to_string(v));
    });
    prop("attributes", [](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        return n ? Value(n->attributes) : Value();
    });
    prop("childNodes", [X](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        return n ? Value(X->child_nodes(n)) : Value();
    });
    prop("parentNode", [node_or_null](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        return n ? node_or_null(n->parent) : Value();
    });
    prop("firstChild", [node_or_null](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        if (!n) return {};
        return n->children.empty() ? Value::null() : Value(n->children.front());
    });
    prop("lastChild", [node_or_null](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        if (!n) return {};
        return n->children.empty() ? Value::null() : Value(n->children.back());
    });
    auto sibling = [](const Value& self, int delta) -> Value {
        XmlNode* n = xml_node(self);
        if (!n) return {};
        XmlNode* p = xml_node(n->parent);
        if (!p) return Value::null();
        auto it = std::find(p->children.begin(), p->children.end(), n->self);
        if (it == p->children.end()) return Value::null();
        long at = (it - p->children.begin()) + delta;
        if (at < 0 || at >= static_cast<long>(p->children.size())) return Value::null();
        return Value(p->children[static_cast<size_t>(at)]);
    };
    prop("previousSibling", [sibling](Interp&, const Value& self, Args&) -> Value { return sibling(self, -1); });
    prop("nextSibling", [sibling](Interp&, const Value& self, Args&) -> Value { return sibling(self, 1); });

    def(np, "appendChild", [X](Interp&, const Value& self, Args& a) -> Value {
        X->insert(xml_node(self), xml_node(arg(a, 0)), nullptr);
        return {};
    });
    def(np, "insertBefore", [X](Interp&, const Value& self, Args& a) -> Value {
        XmlNode* n = xml_node(self);
        XmlNode* before = xml_node(arg(a, 1));
        // The reference node has to be one of this node's children.
        if (!n || !before || before->parent != n->self) return {};
        X->insert(n, xml_node(arg(a, 0)), before->self);
        return {};
    });
    def(np, "removeNode", [X](Interp&, const Value& self, Args&) -> Value {
        if (XmlNode* n = xml_node(self)) X->detach(n);
        return {};
    });
    def(np, "cloneNode", [X](Interp& I, const Value& self, Args& a) -> Value {
        XmlNode* n = xml_node(self);
        if (!n) return {};
        return Value(X->clone(n, I.to_boolean(arg(a, 0)), 0));
    });
    def(np, "hasChildNodes", [](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        return n ? Value(!n->children.empty()) : Value();
    });
    def(np, "toString", [X](Interp&, const Value& self, Args&) -> Value {
        XmlNode* n = xml_node(self);
        return n ? Value(X->to_string(n, 0)) : Value();
    });
    def(np, "getNamespaceForPrefix", [lookup_ns](Interp& I, const Value& self, Args& a) -> Value {
        XmlNode* n = xml_node(self);
        if (!n) return {};
        return lookup_ns(n, I.to_string(arg(a, 0)));
    });
    def(np, "getPrefixForNamespace", [](Interp& I, const Value& self, Args& a) -> Value {
        XmlNode* n = xml_node(self);
        if (!n) return {};
        std::string uri = I.to_string(arg(a, 0));
        int guard = 0;
        for (; n && guard < 100000; n = xml_node(n->parent), ++guard) {
            for (Property* p : n->attributes->own_properties()) {
                if (p->name.compare(0, 5, "xmlns") != 0 || I.to_string(p->value) != uri) continue;
                if (p->name.size() == 5) return Value("");
                if (p->name[5] == ':') return Value(p->name.substr(6));
            }
        }
        return Value::null();
    });

    def(xp, "createElement", [X](Interp& I, const Value&, Args& a) -> Value {
        return Value(X->make_node(1, Value(I.to_string(arg(a, 0))), Value::null()));
    });
    def(xp, "createTextNode", [X](Interp& I, const Value&, Args& a) -> Value {
        return Value(X->make_node(3, Value::null(), Value(I.to_string(arg(a, 0)))));
    });
    def(xp, "parseXML", [X](Interp& I, const Value& self, Args& a) -> Value {
        XmlNode* n = xml_node(self);
        if (!n) return {};
        bool iw = I.to_boolean(I.get_member(self, "ignoreWhite"));
        self.o->put("status", Value(X->parse(n, I.to_string(arg(a, 0)), iw)));
        return {};
    });
    xp->put("contentType", Value("application/x-www-form-urlencoded"), DontEnum);
    xp->put("ignoreWhite", Value(false), DontEnum);
    // loaded is the prototype's accessor: a document keeps it as no property of its own.
    Property& loaded = xp->put("loaded", Value(), DontEnum);
    loaded.getter = I.new_native("loaded", [](Interp& I, const Value& self, Args&) -> Value {
        return self.is_object() ? I.get_member(self, "__loaded") : Value();
    });
    loaded.setter = I.new_native("loaded", [](Interp&, const Value& self, Args& a) -> Value {
        if (self.is_object()) self.o->put("__loaded", arg(a, 0), DontEnum);
        return {};
    });
    loading_methods(xp, [X](Interp& I, const Value& self, const Value& data) {
        // The default onData: the text becomes the document.
        XmlNode* n = xml_node(self);
        if (data.is_undefined() || !n) {
            I.set_member(self, "loaded", Value(false));
            Args a{Value(false)};
            I.call_method(self, "onLoad", a);
            return;
        }
        bool iw = I.to_boolean(I.get_member(self, "ignoreWhite"));
        self.o->put("status", Value(X->parse(n, I.to_string(data), iw)));
        I.set_member(self, "loaded", Value(true));
        Args a{Value(true)};
        I.call_method(self, "onLoad", a);
    });
}

}  // namespace swf::avm1
