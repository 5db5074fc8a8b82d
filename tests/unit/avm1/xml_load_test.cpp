// XML, XMLNode, LoadVars, StyleSheet, Sound and the connections through the engine's objects: parsing with its
// status codes, printing and entities, tree edits, and loads that arrive a
// frame later from the movie's folder only.
#include <gtest/gtest.h>

#include <map>

#include "engine.h"
#include "swf/avm1/builtins.h"
#include "swf/avm1/builtins_load.h"
#include "swf/avm1/builtins_xml.h"

namespace {

using namespace avm1test;
using Args = std::vector<Value>;
using swf::avm1::Array;
using swf::avm1::Function;

// A host with files "next to the movie" and a clock the test moves.
struct FileHost : RootHost {
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    double now = 0;
    bool read_file(const std::string& name, std::string& out) override {
        asked.push_back(name);
        auto it = files.find(name);
        if (it == files.end()) return false;
        out = it->second;
        return true;
    }
    // The loads told to the host: "METHOD url [mime body]".
    std::vector<std::string> fetched;
    void fetch_request(const std::string& url, const std::string& method, const std::string& mime,
                       const std::string& body) override {
        fetched.push_back(method + " " + url + (mime.empty() ? "" : " " + mime + " " + body));
    }
    double timer_ms() override { return now; }
    double sound_duration_ms(const std::string& linkage, Object*) override { return linkage == "beep" ? 1071 : -1; }
};

struct Scripts : HostedScripts<FileHost> {
    using HostedScripts::HostedScripts;
    Value get(const Value& obj, const std::string& name) { return interp->get_member(obj, name); }
    std::string str(const Value& v) { return interp->to_string(v); }
    Value xml(const std::string& text) { return make("XML", {Value(text)}); }
    Value child(const Value& node, int i) { return get(get(node, "childNodes"), std::to_string(i)); }
    Value sheet() { return interp->construct(get(interp->get_variable("TextField"), "StyleSheet").o, none_); }
    // A style sheet's styles as "name{key=value;...}" in name order (keys as for-in gives them).
    std::string styles(const Value& sheet) {
        Value names = call(sheet, "getStyleNames");
        call(names, "sort");
        std::string out;
        for (const Value& n : static_cast<Array*>(names.o)->items) {
            Value style = call(sheet, "getStyle", {n});
            out += str(n) + "{";
            for (const std::string& k : swf::avm1::enumerable_names(*interp, style.o))
                out += k + "=" + str(get(style, k)) + ";";
            out += "}";
        }
        return out;
    }

private:
    Args none_;
};

// A native method that traces its name and arguments.
Value recorder(Scripts& s, const std::string& label) {
    return Value(s.interp->new_native(label, [label](Interp& I, const Value&, Args& a) -> Value {
        std::string line = label;
        for (const Value& v : a) {
            Value level = v.is_object() ? I.get_member(v, "level") : Value();
            line += " " + (level.is_undefined() ? I.to_string(v) : I.to_string(level));
        }
        I.host().trace(line);
        return {};
    }));
}

TEST(Xml, ParsesPrintsAndReportsStatus) {
    struct Case {
        const char* text;
        bool ignore_white;
        const char* printed;
        int status;
    } cases[] = {
        {"<a><b/></a>", false, "<a><b /></a>", 0},
        // Attributes print in the order a for-in loop visits them: newest first.
        {"<a x=\"1\" y='two'>t</a>", false, "<a y=\"two\" x=\"1\">t</a>", 0},
        {"<a>x &amp; &lt;y&gt; &#65;&#x42;</a>", false, "<a>x &amp; &lt;y&gt; AB</a>", 0},
        {"<a t=\"&quot;q&apos;\"/>", false, "<a t=\"&quot;q&apos;\" />", 0},
        {"<a><![CDATA[<b>&amp;]]></a>", false, "<a>&lt;b&gt;&amp;amp;</a>", 0},
        {"<a> <b/> </a>", false, "<a> <b /> </a>", 0},
        {"<a> <b/> </a>", true, "<a><b /></a>", 0},
        {"<a> x </a>", true, "<a> x </a>", 0},
        {"<?xml version=\"1.0\"?><a/>", false, "<?xml version=\"1.0\"?><a />", 0},
        {"<!DOCTYPE d [<!ENTITY e \"v\">]><a/>", false, "<!DOCTYPE d [<!ENTITY e \"v\">]><a />", 0},
        {"<a><!-- note --></a>", false, "<a />", 0},
        {"<a><b></a>", false, "<a><b /></a>", -10},
        {"<a><b>", false, "<a><b /></a>", -9},
        {"</a>", false, "", -10},
        {"<a b=\"1></a>", false, "<a />", -8},
        {"<a b></a>", false, "<a />", -6},
        {"<a><!-- open", false, "<a />", -5},
        {"<a><![CDATA[open", false, "<a />", -2},
        {"<?xml open", false, "", -3},
        {"<!DOCTYPE open", false, "", -4},
    };
    for (const auto& c : cases) {
        Scripts s;
        Value doc = s.make("XML");
        doc.o->put("ignoreWhite", Value(c.ignore_white));
        s.call(doc, "parseXML", {Value(c.text)});
        EXPECT_EQ(s.str(doc), c.printed) << c.text;
        EXPECT_EQ(s.interp->to_number(s.get(doc, "status")), c.status) << c.text;
    }
}

TEST(Xml, DamagedAndHugeInputStaysSafe) {
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    std::string wide;
    for (int i = 0; i < 20000; ++i) wide += "<b x='1'/>";
    struct Case {
        const char* what;
        std::string text;
        int status;
    } cases[] = {
        {"deep nesting left open", deep, -9},
        {"many siblings", "<r>" + wide + "</r>", 0},
        {"lone brackets", "<<<>>><", -6},
        {"stray end tags", "</a></b>", -10},
        {"attribute without end", "<a x='", -8},
        {"nul bytes", std::string("<a>\0</a>", 8), 0},
        {"truncated entity", "<a>&#x", -9},
    };
    for (const auto& c : cases) {
        Scripts s;
        Value doc = s.xml(c.text);
        EXPECT_EQ(s.interp->to_number(s.get(doc, "status")), c.status) << c.what;
        std::string printed = s.str(doc);  // bounded even for the deep tree
        EXPECT_LE(printed.size(), c.text.size() * 2 + 64) << c.what;
        s.call(doc, "cloneNode", {Value(true)});
        s.interp->collect({s.host.root_clip});
    }
}

TEST(Xml, UnescapesKnownEntitiesOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"A &amp; &#39; B", "A & ' B"},
        {"A & &thing; B", "A & &thing; B"},
        {"A &&amp; B", "A && B"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#x20AC;", "\xE2\x82\xAC"},
        {"&#;&#x;&#12a;", "&#;&#x;&#12a;"},
        {"trailing &", "trailing &"},
    };
    for (const auto& c : cases) EXPECT_EQ(swf::avm1::xml_unescape(c.in), c.out) << c.in;
}

TEST(Xml, NodeKindsNamesAndLinks) {
    Scripts s;
    Value doc = s.xml("<p:a xmlns:p=\"urn:x\">text<b/></p:a>");
    EXPECT_EQ(s.str(s.get(doc, "nodeType")), "1");
    EXPECT_TRUE(s.get(doc, "nodeName").is_null());
    Value a = s.get(doc, "firstChild");
    EXPECT_EQ(s.str(s.get(a, "nodeName")), "p:a");
    EXPECT_EQ(s.str(s.get(a, "localName")), "a");
    EXPECT_EQ(s.str(s.get(a, "prefix")), "p");
    EXPECT_EQ(s.str(s.get(a, "namespaceURI")), "urn:x");
    Value text = s.child(a, 0), b = s.child(a, 1);
    EXPECT_EQ(s.str(s.get(text, "nodeType")), "3");
    EXPECT_EQ(s.str(s.get(text, "nodeValue")), "text");
    EXPECT_TRUE(s.get(text, "nodeName").is_null());
    EXPECT_TRUE(s.interp->strict_equals(s.get(text, "nextSibling"), b));
    EXPECT_TRUE(s.interp->strict_equals(s.get(b, "previousSibling"), text));
    EXPECT_TRUE(s.get(text, "previousSibling").is_null());
    EXPECT_TRUE(s.get(b, "nextSibling").is_null());
    EXPECT_TRUE(s.interp->strict_equals(s.get(b, "parentNode"), a));
    EXPECT_TRUE(s.get(doc, "parentNode").is_null());
    EXPECT_TRUE(s.get(doc, "nextSibling").is_null());
    EXPECT_EQ(s.str(s.get(s.get(a, "childNodes"), "length")), "2");
    // Reading properties of an object that is no node gives undefined.
    EXPECT_TRUE(s.get(s.make("Object"), "nodeType").is_undefined());
}

TEST(Xml, EditsMoveNodesAndRefuseCycles) {
    struct Case {
        const char* what;
        void (*edit)(Scripts&, Value&, Value&);
        const char* first;
        const char* second;
    } cases[] = {
        {"append moves the node out of its old parent",
         [](Scripts& s, Value& x, Value& y) { s.call(y, "appendChild", {s.get(s.get(x, "firstChild"), "firstChild")}); },
         "<a />", "<c /><b />"},
        {"insertBefore places the node before the reference child",
         [](Scripts& s, Value& x, Value& y) {
             s.call(y, "insertBefore", {s.get(s.get(x, "firstChild"), "firstChild"), s.get(y, "firstChild")});
         },
         "<a />", "<b /><c />"},
        {"insertBefore with a node that is no child does nothing",
         [](Scripts& s, Value& x, Value& y) { s.call(y, "insertBefore", {s.get(x, "firstChild"), x}); },
         "<a><b /></a>", "<c />"},
        {"a node cannot go inside its own descendant",
         [](Scripts& s, Value& x, Value&) {
             Value a = s.get(x, "firstChild");
             s.call(s.get(a, "firstChild"), "appendChild", {a});
         },
         "<a><b /></a>", "<c />"},
        {"removeNode detaches",
         [](Scripts& s, Value& x, Value&) { s.call(s.get(s.get(x, "firstChild"), "firstChild"), "removeNode"); },
         "<a />", "<c />"},
        {"parseXML replaces the old children",
         [](Scripts& s, Value& x, Value&) { s.call(x, "parseXML", {Value("<d/>")}); }, "<d />", "<c />"},
    };
    for (const auto& c : cases) {
        Scripts s;
        Value x = s.xml("<a><b/></a>"), y = s.xml("<c/>");
        c.edit(s, x, y);
        EXPECT_EQ(s.str(x), c.first) << c.what;
        EXPECT_EQ(s.str(y), c.second) << c.what;
    }
}

TEST(Xml, CloneCopiesTreeAndAttributesButNotExpandos) {
    Scripts s;
    Value doc = s.xml("<a k=\"v\"><b/></a>");
    Value a = s.get(doc, "firstChild");
    a.o->put("expando", Value("x"));
    Value shallow = s.call(a, "cloneNode", {Value(false)});
    Value deep = s.call(a, "cloneNode", {Value(true)});
    EXPECT_EQ(s.str(shallow), "<a k=\"v\" />");
    EXPECT_EQ(s.str(deep), "<a k=\"v\"><b /></a>");
    EXPECT_TRUE(s.get(deep, "expando").is_undefined());
    EXPECT_TRUE(s.get(deep, "parentNode").is_null());
    // The copy's attributes are its own.
    s.get(deep, "attributes").o->put("k", Value("changed"));
    EXPECT_EQ(s.str(s.get(s.get(a, "attributes"), "k")), "v");
}

TEST(Xml, TreeSurvivesCollectionThroughParentAndChildLinks) {
    Scripts s;
    s.interp->set_variable("keep", s.xml("<a><b><c>deep</c></b></a>"));
    for (int i = 0; i < 50; ++i) s.xml("<garbage/>");
    s.interp->collect({s.host.root_clip});
    Value keep = s.interp->get_variable("keep");
    EXPECT_EQ(s.str(keep), "<a><b><c>deep</c></b></a>");
    Value c = s.get(s.get(s.get(keep, "firstChild"), "firstChild"), "firstChild");
    EXPECT_EQ(s.str(s.get(s.get(c, "parentNode"), "nodeName")), "b");
}

TEST(Load, OnlyPathsInsideTheMovieFolderAreRead) {
    struct Case {
        std::string name;
        const char* from;  // the file the name is relative to
        const char* path;  // where it is read; null: refused
    } cases[] = {
        {"data.xml", "", "data.xml"},
        {"sub/data.txt", "", "sub/data.txt"},
        {"images\\a.jpg", "", "images/a.jpg"},
        {"levels/2.swf", "", "levels/2.swf"},
        {"a/b\\c/d.txt", "", "a/b/c/d.txt"},
        {"./x.txt", "", "x.txt"},
        {"sub//x.txt", "", "sub/x.txt"},
        {"a..b.txt", "", "a..b.txt"},
        {"sub/../x.txt", "", "x.txt"},
        {"sub\\..\\x.txt", "", "x.txt"},
        {"lib.swf", "sub/main.swf", "sub/lib.swf"},
        {"../top.swf", "sub/main.swf", "top.swf"},
        {"../../up.swf", "sub/main.swf", nullptr},
        {"/abs.swf", "sub/main.swf", nullptr},
        {"", "", nullptr},
        {".", "", nullptr},
        {"sub/..", "", nullptr},
        {"../up.xml", "", nullptr},
        {"sub/../../up.xml", "", nullptr},
        {"..\\up.xml", "", nullptr},
        {"/etc/passwd", "", nullptr},
        {"\\etc\\passwd", "", nullptr},
        {"\\\\server\\share\\x", "", nullptr},
        {"//server/share/x", "", nullptr},
        {"C:\\x.xml", "", nullptr},
        {"c:x.xml", "", nullptr},
        {"http://host/x", "", nullptr},
        {"HTTPS://host/x", "", nullptr},
        {"file:///c:/x", "", nullptr},
        {"file:x", "", nullptr},
        {"mailto:someone", "", nullptr},
        {std::string("a\0b", 3), "", nullptr},
    };
    for (const auto& c : cases) {
        std::string path = "unset";
        bool ok = swf::avm1::local_file_name(c.name, &path, c.from);
        EXPECT_EQ(ok, c.path != nullptr) << c.name << " from " << c.from;
        if (ok && c.path) EXPECT_EQ(path, c.path) << c.name << " from " << c.from;
    }
}

TEST(Load, XmlArrivesOnALaterFrameAndCallsOnLoad) {
    Scripts s;
    s.host.files["doc.xml"] = "<r>hi</r>";
    Value doc = s.make("XML");
    s.interp->set_variable("doc", doc);
    Function* on_load = s.interp->new_native("onLoad", [](Interp& I, const Value& self, Args& a) -> Value {
        I.host().trace("onLoad " + I.to_string(a.empty() ? Value() : a[0]) + " " + I.to_string(self));
        return {};
    });
    doc.o->put("onLoad", Value(on_load));
    EXPECT_EQ(s.str(s.call(doc, "load", {Value("doc.xml")})), "true");
    EXPECT_TRUE(s.host.lines.empty());
    EXPECT_EQ(s.str(s.call(doc, "getBytesLoaded")), "0");
    EXPECT_TRUE(s.call(doc, "getBytesTotal").is_undefined());
    s.interp->run_intervals();
    EXPECT_EQ(s.host.lines, (std::vector<std::string>{"onLoad true <r>hi</r>"}));
    EXPECT_EQ(s.str(s.call(doc, "getBytesTotal")), "9");
    EXPECT_EQ(s.str(s.get(doc, "loaded")), "true");

    // A file the host does not give ends in onLoad(false); the host hears
    // the name as the movie wrote it and applies the load path rule itself.
    for (const char* name : {"missing.xml", "../doc.xml"}) {
        s.host.lines.clear();
        s.host.asked.clear();
        s.call(doc, "load", {Value(name)});
        s.interp->run_intervals();
        EXPECT_EQ(s.host.lines.size(), 1u) << name;
        if (!s.host.lines.empty()) EXPECT_EQ(s.host.lines[0].substr(0, 13), "onLoad false ") << name;
        EXPECT_EQ(s.host.asked, (std::vector<std::string>{name})) << name;
    }
}

TEST(Load, LoadVarsDecodesAndPrints) {
    Scripts s;
    s.host.files["vars.txt"] = "a=1&name=two+words&enc=%26%3D&empty=&=skipped&flag";
    Value lv = s.make("LoadVars");
    s.call(lv, "load", {Value("vars.txt")});
    s.interp->run_intervals();
    EXPECT_EQ(s.str(s.get(lv, "a")), "1");
    EXPECT_EQ(s.str(s.get(lv, "name")), "two words");
    EXPECT_EQ(s.str(s.get(lv, "enc")), "&=");
    EXPECT_EQ(s.str(s.get(lv, "empty")), "");
    EXPECT_EQ(s.str(s.get(lv, "flag")), "");
    EXPECT_EQ(s.str(s.get(lv, "loaded")), "true");

    Value out = s.make("LoadVars");
    out.o->put("x", Value("a b"));
    out.o->put("y&", Value("1=2"));
    // Newest first, as a for-in loop visits them; everything but letters and digits escaped.
    EXPECT_EQ(s.str(s.call(out, "toString")), "y%26=1%3D2&x=a%20b");

    // A getter that reads its own property sees undefined there instead of
    // recursing until the script is stopped.
    Value self_reading = s.make("LoadVars");
    Function* getter = s.interp->new_native("k", [](Interp& I, const Value& self, Args&) -> Value {
        return I.get_member(self, "k");
    });
    s.call(self_reading, "addProperty", {Value("k"), Value(getter), Value::null()});
    EXPECT_EQ(s.str(s.call(self_reading, "toString")), "k=undefined");
    EXPECT_FALSE(s.interp->aborted());
}

TEST(Load, WhatALoadSetsOnItsTargetAndHowLoadVarsPrints) {
    Scripts s;
    auto own = [&](const Value& o, const char* name) { return s.str(s.call(o, "hasOwnProperty", {Value(name)})); };
    // load puts the byte counts on the object at once; sendAndLoad's target
    // gets loaded = false as its own, but a document keeps loaded in its
    // prototype's accessor.
    Value lv = s.make("LoadVars");
    s.call(lv, "load", {Value("missing.txt")});
    EXPECT_EQ(own(lv, "_bytesLoaded") + own(lv, "_bytesTotal"), "truetrue");
    struct Case {
        const char* target;
        const char* own_loaded;
    } cases[] = {{"Object", "true"}, {"LoadVars", "true"}, {"XML", "false"}};
    for (const Case& c : cases) {
        Value target = s.make(c.target);
        EXPECT_EQ(s.str(s.call(lv, "sendAndLoad", {Value("server"), target})), "true");
        EXPECT_EQ(own(target, "loaded"), c.own_loaded) << c.target;
        EXPECT_EQ(s.str(s.get(target, "loaded")), "false") << c.target;
    }
    // decode without text answers false.
    EXPECT_EQ(s.str(s.call(lv, "decode")), "false");
    // An empty file reaches onData as undefined, as a missing one does.
    s.host.files["empty.txt"] = "";
    for (const char* file : {"empty.txt", "missing.txt"}) {
        Value empty = s.make("LoadVars");
        empty.o->put("onData", recorder(s, "onData"));
        s.call(empty, "load", {Value(file)});
        s.host.lines.clear();
        s.interp->run_intervals();
        EXPECT_EQ(s.host.lines, (std::vector<std::string>{"onData undefined"})) << file;
    }
    // toString escapes through the movie's _global.escape.
    Value out = s.make("LoadVars");
    out.o->put("a", Value("&"));
    s.interp->global()->put("escape", Value(s.interp->new_native("escape", [](Interp&, const Value&, Args&) -> Value {
        return Value("E");
    })));
    EXPECT_EQ(s.str(s.call(out, "toString")), "E=E");
}

TEST(Load, ByteCountsOutliveDeleteInOnData) {
    Scripts s;
    s.host.files["doc.xml"] = "<r>hi</r>";
    Value doc = s.make("XML");
    Function* on_data = s.interp->new_native("onData", [](Interp& I, const Value& self, Args&) -> Value {
        for (const char* field : {"_bytesLoaded", "_bytesTotal"}) self.o->remove(field);
        return {};
    });
    doc.o->put("onData", Value(on_data));
    s.call(doc, "load", {Value("doc.xml")});
    s.interp->run_intervals();
    EXPECT_EQ(s.str(s.call(doc, "getBytesLoaded")), "9");
    EXPECT_EQ(s.str(s.get(doc, "_bytesTotal")), "9");
}

TEST(Load, LoadedBytesBecomeText) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* text;  // UTF-8
    } cases[] = {
        {"UTF-8", "a\xC3\x84\xE7\x89\x87", "a\xC3\x84\xE7\x89\x87"},
        {"UTF-8 mark", "\xEF\xBB\xBFx=1", "x=1"},
        {"UTF-16 LE with a pair", std::string("\xFF\xFEx\0\x3D\xD8\x00\xDE", 8), "x\xF0\x9F\x98\x80"},
        {"UTF-16 BE", std::string("\xFE\xFF\0x\0\xC4", 6), "x\xC3\x84"},
        {"code page 1252", "\xC4\xD6 \x80", "\xC3\x84\xC3\x96 \xE2\x82\xAC"},
        {"UTF-8 cut short", "ok\xC3", "ok\xC3\x83"},
        {"overlong", "\xC0\x80", "\xC3\x80\xE2\x82\xAC"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(swf::avm1::loaded_text(c.bytes), c.text) << c.what;

    // A Latin-1 file of variables arrives as text; its size stays the file's.
    Scripts s;
    s.host.files["vars.txt"] = "name=J\xFCrgen";
    Value lv = s.make("LoadVars");
    s.call(lv, "load", {Value("vars.txt")});
    s.interp->run_intervals();
    EXPECT_EQ(s.str(s.get(lv, "name")), "J\xC3\xBCrgen");
    EXPECT_EQ(s.str(s.call(lv, "getBytesTotal")), "11");
}

TEST(Load, LoadsTellTheHostWhatTheySend) {
    Scripts s;
    Value lv = s.make("LoadVars");
    lv.o->put("x", Value("a b"));
    Value into = s.make("LoadVars");
    Value doc = s.xml("<a/>");
    s.call(into, "load", {Value("vars.txt")});
    s.call(lv, "sendAndLoad", {Value("post.txt"), into});
    s.call(lv, "sendAndLoad", {Value("get.txt"), into, Value("get")});
    s.call(doc, "sendAndLoad", {Value("doc.xml"), into, Value("POST")});
    EXPECT_EQ(s.str(s.call(lv, "sendAndLoad", {Value("none.txt"), Value()})), "false");  // no target: nothing sent
    EXPECT_EQ(s.host.fetched, (std::vector<std::string>{
                                  "GET vars.txt",
                                  "POST post.txt application/x-www-form-urlencoded x=a%20b",
                                  "GET get.txt?x=a%20b",
                                  "POST doc.xml application/x-www-form-urlencoded <a />",
                              }));
    EXPECT_EQ(swf::avm1::form_escape("a b*-._~[&="), "a+b*-._%7E%5B%26%3D");
    EXPECT_EQ(swf::avm1::url_escape("a b*"), "a%20b%2A");
}

TEST(Load, LoadVarsDefaultOnDataDecodesThroughTheMethod) {
    // A movie's own decode takes the text; the defaults then set loaded and call onLoad.
    Scripts s;
    s.host.files["vars.txt"] = "a=1&b=2";
    for (const char* name : {"vars.txt", "missing.txt"}) {
        s.host.lines.clear();
        Value lv = s.make("LoadVars");
        Function* decode = s.interp->new_native("decode", [](Interp& I, const Value&, Args& a) -> Value {
            I.host().trace("decode " + I.to_string(a.empty() ? Value() : a[0]));
            return {};
        });
        Function* on_load = s.interp->new_native("onLoad", [](Interp& I, const Value& self, Args& a) -> Value {
            I.host().trace("onLoad " + I.to_string(a.empty() ? Value() : a[0]) + " loaded " +
                           I.to_string(I.get_member(self, "loaded")) + " a " + I.to_string(I.get_member(self, "a")));
            return {};
        });
        lv.o->put("decode", Value(decode));
        lv.o->put("onLoad", Value(on_load));
        s.call(lv, "load", {Value(name)});
        s.interp->run_intervals();
        std::vector<std::string> want = std::string(name) == "vars.txt"
            ? std::vector<std::string>{"decode a=1&b=2", "onLoad true loaded true a undefined"}
            : std::vector<std::string>{"onLoad false loaded false a undefined"};
        EXPECT_EQ(s.host.lines, want) << name;
    }
}

TEST(StyleSheet, ParsesAllRulesOrNone) {
    struct Case {
        const char* css;
        bool ok;
        const char* styles;  // after parsing onto a sheet holding p{x=old;}
    } cases[] = {
        // Values keep what follows them up to ';' or '}'; names become camel case.
        {"a { color: blue }\nb{font-style:italic;font-weight : bold}", true,
         "a{color=blue ;}b{fontWeight=bold;fontStyle=italic;}p{x=old;}"},
        {"/* note */ h1, h2 { margin-left: 4px; }", true, "h1{marginLeft=4px;}h2{marginLeft=4px;}p{x=old;}"},
        {"p { y: new }", true, "p{y=new ;}"},  // a rule replaces the whole style
        {"", true, "p{x=old;}"},
        {"a { color: red } b { color }", false, "p{x=old;}"},
        {"a { color: red", false, "p{x=old;}"},
        {"a { color: red } stray words", false, "p{x=old;}"},
        {", { x: 1 }", false, "p{x=old;}"},
    };
    for (const auto& c : cases) {
        Scripts s;
        Value sheet = s.sheet();
        Value old = s.make("Object");
        s.interp->set_member(old, "x", Value("old"));
        s.call(sheet, "setStyle", {Value("p"), old});
        EXPECT_EQ(s.str(s.call(sheet, "parseCSS", {Value(c.css)})), c.ok ? "true" : "false") << c.css;
        EXPECT_EQ(s.styles(sheet), c.styles) << c.css;
    }
    // getStyle hands out copies; setStyle with no object removes; clear empties.
    Scripts s;
    Value sheet = s.sheet();
    s.call(sheet, "parseCSS", {Value("a{x:1} b{y:2}")});
    s.interp->set_member(s.call(sheet, "getStyle", {Value("a")}), "x", Value("changed"));
    EXPECT_EQ(s.styles(sheet), "a{x=1;}b{y=2;}");
    EXPECT_TRUE(s.call(sheet, "getStyle", {Value("none")}).is_null());
    s.call(sheet, "setStyle", {Value("a"), Value::null()});
    EXPECT_EQ(s.styles(sheet), "b{y=2;}");
    s.call(sheet, "clear");
    EXPECT_EQ(s.styles(sheet), "");
}

TEST(StyleSheet, TransformReadsEachPropertyItsOwnWay) {
    struct Case {
        const char* key;
        Value in;
        const char* field;  // of the TextFormat
        const char* out;
    } cases[] = {
        {"color", Value("#faFAfa"), "color", "16448250"}, {"color", Value("#456"), "color", "null"},
        {"color", Value(" #faFAfa"), "color", "null"},    {"color", Value(4.0), "color", "null"},
        {"display", Value("none"), "display", "none"},    {"display", Value("Inline"), "display", "block"},
        {"fontFamily", Value("  A  ,  B ,, C "), "font", "A  ,B ,C "}, {"fontFamily", Value(0.0), "font", "null"},
        {"fontSize", Value("42px"), "size", "42"},        {"fontSize", Value(1.9), "size", "1"},
        {"fontSize", Value(-5.0), "size", "null"},        {"fontSize", Value(0.5), "size", "null"},
        {"fontStyle", Value("italic"), "italic", "true"}, {"fontStyle", Value(" italic"), "italic", "null"},
        {"fontWeight", Value("normal"), "bold", "false"}, {"textDecoration", Value("Underline"), "underline", "null"},
        {"textDecoration", Value("none"), "underline", "false"},
        {"kerning", Value(true), "kerning", "false"},     {"kerning", Value("true"), "kerning", "true"},
        {"kerning", Value("10 px"), "kerning", "true"},   {"kerning", Value(-0.9), "kerning", "false"},
        {"leading", Value(0.0), "leading", "null"},       {"leading", Value(0.5), "leading", "0"},
        {"leading", Value("x"), "leading", "0"},          {"leading", Value(" -10 "), "leading", "-10"},
        {"letterSpacing", Value("x"), "letterSpacing", "NaN"},
        {"marginLeft", Value(-5.0), "leftMargin", "0"},   {"marginRight", Value("10 px"), "rightMargin", "10"},
        {"textAlign", Value("CenTeR"), "align", "center"}, {"textAlign", Value("center "), "align", "null"},
    };
    for (const auto& c : cases) {
        Scripts s;
        Value style = s.make("Object");
        s.interp->set_member(style, c.key, c.in);
        Value tf = s.call(s.sheet(), "transform", {style});
        EXPECT_EQ(s.str(s.get(tf, c.field)), c.out) << c.key << " " << s.str(c.in);
    }
    // Untouched fields stay null; display and kerning are always there.
    Scripts s;
    Value tf = s.call(s.sheet(), "transform", {Value(4.4)});
    EXPECT_EQ(s.str(s.get(tf, "size")) + " " + s.str(s.get(tf, "display")) + " " + s.str(s.get(tf, "kerning")),
              "null block false");
    for (const Value& none : {Value(), Value::null()}) EXPECT_TRUE(s.call(s.sheet(), "transform", {none}).is_null());
}

TEST(StyleSheet, LoadParsesThroughTheMethodAndReportsItsResult) {
    Scripts s;
    s.host.files["good.css"] = "a { color: red }";
    s.host.files["bad.css"] = "a { color: red } junk";
    Value sheet = s.sheet();
    Function* on_load = s.interp->new_native("onLoad", [](Interp& I, const Value&, Args& a) -> Value {
        I.host().trace("onLoad " + I.to_string(arg(a, 0)));
        return {};
    });
    sheet.o->put("onLoad", Value(on_load));
    for (const char* name : {"good.css", "bad.css", "missing.css", "../good.css"}) {
        s.host.lines.clear();
        EXPECT_EQ(s.str(s.call(sheet, "load", {Value(name)})), "true") << name;
        s.interp->run_intervals();
        std::string want = std::string("onLoad ") + (name == std::string("good.css") ? "true" : "false");
        EXPECT_EQ(s.host.lines, (std::vector<std::string>{want})) << name;
    }
    EXPECT_EQ(s.styles(sheet), "a{color=red ;}");
    EXPECT_EQ(s.str(s.call(sheet, "load")), "false");
}

TEST(Sound, MethodsByVersionAndAttachedLength) {
    struct Case {
        int version;
        const char* method;
        bool present;
    } cases[] = {
        {5, "getVolume", true},   {5, "getTransform", true}, {5, "start", true},
        {5, "loadSound", false},  {5, "getDuration", false}, {5, "getBytesTotal", false},
        {6, "loadSound", true},   {6, "getDuration", true},  {6, "setPosition", true},
    };
    for (const auto& c : cases) {
        Scripts s(c.version);
        Value snd = s.make("Sound");
        EXPECT_EQ(s.interp->type_of(s.get(snd, c.method)), c.present ? "function" : "undefined")
            << c.method << " in SWF " << c.version;
    }
    Scripts s(8);
    Value snd = s.make("Sound");
    EXPECT_TRUE(s.call(snd, "getDuration").is_undefined());
    s.call(snd, "attachSound", {Value("nothing")});
    EXPECT_TRUE(s.call(snd, "getDuration").is_undefined());
    s.call(snd, "attachSound", {Value("beep")});
    EXPECT_EQ(s.str(s.call(snd, "getDuration")), "1071");
    EXPECT_EQ(s.str(s.get(snd, "duration")), "1071");
    EXPECT_EQ(s.str(s.call(snd, "getPosition")), "0");
    s.call(snd, "setVolume", {Value(30)});
    EXPECT_EQ(s.str(s.call(snd, "getVolume")), "30");
    // A sound for a clip path that names nothing attaches nothing.
    Value for_clip = s.make("Sound", {Value("no_such_clip")});
    s.call(for_clip, "attachSound", {Value("beep")});
    EXPECT_TRUE(s.call(for_clip, "getDuration").is_undefined());
    // Sounds for one target share volume, pan and transform; sounds for no
    // target share the movie's.
    Value other = s.make("Sound");
    EXPECT_EQ(s.str(s.call(other, "getVolume")), "30");
    Args pan{Value(-40)};
    s.call(other, "setPan", pan);
    EXPECT_EQ(s.str(s.call(snd, "getPan")), "-40");
    Object* tr = s.interp->new_object();
    tr->put("lr", Value(25));
    s.call(snd, "setTransform", {Value(tr)});
    Value got = s.call(other, "getTransform");
    EXPECT_EQ(s.str(s.get(got, "lr")) + "," + s.str(s.get(got, "ll")), "25,100");
    // A sound whose target names no clip has no settings to read.
    EXPECT_TRUE(s.call(s.make("Sound", {Value("no_such_clip")}), "getVolume").is_undefined());
    // A target that is no clip is taken by its name, converted at once.
    Object* named = s.interp->new_object();
    named->put("toString", Value(s.interp->new_native("toString", [](Interp& I, const Value&, Args&) -> Value {
        I.host().trace("converted");
        return Value("no_such_clip");
    })));
    s.host.lines.clear();
    Value by_name = s.make("Sound", {Value(named)});
    EXPECT_EQ(s.host.lines, (std::vector<std::string>{"converted"}));
    s.call(by_name, "attachSound", {Value("beep")});
    EXPECT_EQ(s.host.lines.size(), 1u);
    EXPECT_TRUE(s.call(by_name, "getDuration").is_undefined());
    // The methods do nothing on objects that are no sounds.
    Args none;
    Value get_volume = s.get(snd, "getVolume");
    EXPECT_TRUE(s.interp->call(get_volume, s.make("Object"), none).is_undefined());
}

TEST(LocalConnection, NamesAndDeliveryAtTheEndOfTheFrame) {
    Scripts s;
    Value rx = s.make("LocalConnection"), other = s.make("LocalConnection"), tx = s.make("LocalConnection");
    rx.o->put("hello", recorder(s, "rx.hello"));
    tx.o->put("onStatus", recorder(s, "tx.onStatus"));
    struct Connect {
        Value* who;
        const char* name;
        bool ok;
    } connects[] = {
        {&rx, "Chan", true}, {&other, "chan", false},  // names ignore case
        {&rx, "again", false},                          // one name a connection
        {&other, "host:x", false},                      // no domain in a name
        {&other, "", false},
    };
    for (const auto& c : connects)
        EXPECT_EQ(s.str(s.call(*c.who, "connect", {Value(c.name)})), c.ok ? "true" : "false") << c.name;
    EXPECT_EQ(s.str(s.call(other, "connect", {Value(0)})), "false");

    struct Send {
        const char* channel;
        const char* method;
        bool accepted;
    } sends[] = {
        {"chan", "hello", true},   {"LOCALHOST:chan", "hello", true}, {"nobody", "hello", true},
        {"chan", "send", false},   {"chan", "", false},               {"", "hello", false},
        {"chan", "Send", false},   {"chan", "DOMAIn", false},         {"chan", "onStatus", false},
        {"chan", "ALLOWDOMAIN", false},
    };
    for (const auto& c : sends)
        EXPECT_EQ(s.str(s.call(tx, "send", {Value(c.channel), Value(c.method), Value(7)})), c.accepted ? "true" : "false")
            << c.channel << "." << c.method;
    EXPECT_TRUE(s.host.lines.empty());  // nothing arrives during the frame
    s.interp->run_intervals();
    EXPECT_EQ(s.host.lines, (std::vector<std::string>{"tx.onStatus status", "rx.hello 7", "tx.onStatus status",
                                                      "rx.hello 7", "tx.onStatus error"}));

    // A message sent before anyone listens stays undelivered; after close the
    // name is free for another connection.
    s.host.lines.clear();
    s.call(tx, "send", {Value("late"), Value("hello")});
    s.call(rx, "close");
    EXPECT_EQ(s.str(s.call(rx, "connect", {Value("late")})), "true");
    EXPECT_EQ(s.str(s.call(other, "connect", {Value("chan")})), "true");
    s.interp->run_intervals();
    EXPECT_EQ(s.host.lines, (std::vector<std::string>{"tx.onStatus error"}));
}

TEST(LocalConnection, ArgumentsTravelAsCopies) {
    Scripts s;
    Value date = s.make("Date", {Value(2023), Value(0), Value(1)});
    Value doc = s.xml("<root><n/></root>");
    Object* obj = s.interp->new_object();
    obj->put("self", Value(obj));  // cycles survive
    obj->put("n", Value(3));
    Array* list = s.interp->new_array({Value(1), Value("two"), Value(obj)});
    Value fn = recorder(s, "fn");
    struct Case {
        const char* what;
        Value in;
        const char* type;
        const char* printed;
    } cases[] = {
        {"number", Value(1.5), "number", "1.5"},
        {"string", Value("s"), "string", "s"},
        {"null", Value::null(), "null", "null"},
        {"date", date, "object", nullptr},
        {"xml", doc, "object", "<root><n /></root>"},
        {"clip", Value(s.host.root_clip), "undefined", "undefined"},
        {"function", fn, "object", "[object Object]"},
        {"array", Value(list), "object", "1,two,[object Object]"},
    };
    for (const auto& c : cases) {
        Value out = swf::avm1::amf_copy(*s.interp, c.in);
        EXPECT_EQ(s.interp->type_of(out), c.type) << c.what;
        if (c.printed) EXPECT_EQ(s.str(out), c.printed) << c.what;
        if (c.in.is_object() && out.is_object()) EXPECT_NE(out.o, c.in.o) << c.what;
    }
    Value d = swf::avm1::amf_copy(*s.interp, date);
    EXPECT_EQ(s.str(s.call(d, "getTime")), s.str(s.call(date, "getTime")));
    Value copy = swf::avm1::amf_copy(*s.interp, Value(obj));
    EXPECT_EQ(s.get(copy, "self").o, copy.o);
    EXPECT_EQ(s.str(s.get(copy, "n")), "3");
}

TEST(NetConnection, LocalConnectAndCloseReportStatus) {
    Scripts s;
    Value nc = s.make("NetConnection");
    Function* on_status = s.interp->new_native("onStatus", [](Interp& I, const Value&, Args& a) -> Value {
        Value e = a.empty() ? Value() : a[0];
        I.host().trace(e.is_object() ? I.to_string(I.get_member(e, "code")) : I.type_of(e));
        return {};
    });
    nc.o->put("onStatus", Value(on_status));
    using Lines = std::vector<std::string>;
    struct Step {
        const char* method;
        Value arg;
        Lines heard;
        const char* connected;
    } steps[] = {
        {"close", Value(), {}, "false"},
        {"connect", Value::null(), {"NetConnection.Connect.Success"}, "true"},
        {"connect", Value::null(), {"NetConnection.Connect.Closed", "NetConnection.Connect.Success"}, "true"},
        {"close", Value(), {"NetConnection.Connect.Closed"}, "false"},
        {"connect", Value("http://example.org"), {}, "false"},
        {"close", Value(), {"NetConnection.Connect.Closed", "undefined"}, "false"},
    };
    for (const auto& st : steps) {
        s.host.lines.clear();
        s.call(nc, st.method, st.method == std::string("connect") ? Args{st.arg} : Args{});
        EXPECT_EQ(s.host.lines, st.heard) << st.method << " " << s.str(st.arg);
        EXPECT_EQ(s.str(s.get(nc, "isConnected")), st.connected) << st.method;
    }
}

TEST(NetStream, PropertiesNeedAConnectionAndPlayReportsAtTheFrameEnd) {
    Scripts s;
    s.host.files["clip.flv"] = "FLV...";
    Value proto = s.get(s.interp->get_variable("NetStream"), "prototype");
    Args name{Value("time")};
    EXPECT_EQ(s.str(s.call(proto, "hasOwnProperty", name)), "false");
    Value loose = s.make("NetStream");
    EXPECT_TRUE(s.get(loose, "bytesTotal").is_undefined());
    Value nc = s.make("NetConnection");
    s.call(nc, "connect", {Value::null()});
    Value ns = s.make("NetStream", {nc});
    EXPECT_EQ(s.str(s.call(proto, "hasOwnProperty", name)), "true");
    EXPECT_EQ(s.str(s.get(ns, "time")), "0");
    EXPECT_EQ(s.str(s.get(ns, "bufferTime")), "0.1");
    EXPECT_TRUE(s.get(loose, "time").is_undefined());  // still no connection
    ns.o->put("onStatus", recorder(s, "status"));
    struct Case {
        const char* file;
        std::vector<std::string> heard;
    } cases[] = {
        {"clip.flv", {"status status", "status status"}},
        {"missing.flv", {"status error"}},
        {"../clip.flv", {"status error"}},
    };
    for (const auto& c : cases) {
        s.host.lines.clear();
        s.call(ns, "play", {Value(c.file)});
        EXPECT_TRUE(s.host.lines.empty()) << c.file;
        s.interp->run_intervals();
        EXPECT_EQ(s.host.lines, c.heard) << c.file;
    }
    EXPECT_EQ(s.str(s.get(ns, "bytesTotal")), "6");
}

}  // namespace
