// Arrays as Flash has them: a 32-bit length that big and negative indices
// move, holes that for-in skips, and the ExternalInterface XML helpers that
// walk arrays and objects.
#include <gtest/gtest.h>

#include "engine.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

// a[key] = "x"; trace(a.length)
void set_and_trace_length(w::Actions& a, w::PushValue key) {
    a.push(S("a")).op("GetVariable").push(key).push(S("x")).op("SetMember");
    a.push(S("a")).op("GetVariable").push(S("length")).op("GetMember").op("Trace");
}

// for (k in a) s = s + k + ","; trace(s)
void trace_keys(w::Actions& a, const std::string& var) {
    static int n = 0;
    std::string loop = "loop" + std::to_string(++n), done = "done" + std::to_string(n);
    a.push({S("s"), S("")}).op("SetVariable");
    a.push(S(var)).op("GetVariable").op("Enumerate2");
    a.label(loop).storeRegister(0).push(N()).op("Equals2").ifTrue(done);
    a.push(S("s")).push(S("s")).op("GetVariable").push(R(0)).op("Add2").push(S(",")).op("Add2").op("SetVariable");
    a.jump(loop);
    a.label(done);
    a.push(S("s")).op("GetVariable").op("Trace");
}

TEST(Arrays, LengthIsA32BitIntegerMovedByIndices) {
    w::Actions a;
    a.push(S("a")).push(I(0)).op("InitArray").op("SetVariable");
    struct Step {
        w::PushValue key;
        const char* length;
    };
    const Step steps[] = {
        {I(1), "2"},
        {I(3), "4"},
        {I(-5), "4"},                         // below the length: no change
        {D(2147483648.0), "4"},               // reads as -2^31
        {I(2147483647), "-2147483648"},       // index+1 wraps
        {D(4294967295.0), "0"},               // -1 + 1
        {D(4294967296.0), "1"},               // 0 + 1
        {S("302231454903659441160191"), "-2147483648"},  // the name modulo 2^32 is 2^31-1
    };
    for (const Step& s : steps) set_and_trace_length(a, s.key);
    // Shrinking from 4 to -2^31 dropped indices 0..3; the others stay.
    trace_keys(a, "a");
    Engine e(7);
    Lines want;
    for (const Step& s : steps) want.push_back(s.length);
    want.push_back("302231454903659441160191,4294967296,4294967295,2147483647,2147483648,-5,");
    EXPECT_EQ(e.run(a), want);
}

TEST(Arrays, HolesAreNotElements) {
    // a = new Array(3); a[1] = "b"; b = [1, 2, 3]; delete b[1]; a.length = 5
    w::Actions a;
    a.push(S("a")).push(I(3)).push(I(1)).push(S("Array")).op("NewObject").op("SetVariable");
    a.push(S("a")).op("GetVariable").push(I(1)).push(S("b")).op("SetMember");
    trace_keys(a, "a");
    a.push(S("b")).push({I(3), I(2), I(1), I(3)}).op("InitArray").op("SetVariable");
    a.push(S("b")).op("GetVariable").push(I(1)).op("Delete").op("Trace");
    trace_keys(a, "b");
    a.push(S("b")).op("GetVariable").push(S("length")).op("GetMember").op("Trace");
    a.push(I(1)).push(I(1)).push(S("b")).op("GetVariable").push(S("hasOwnProperty")).op("CallMethod").op("Trace");
    // A hole reads through the prototype.
    a.push(S("Array")).op("GetVariable").push(S("prototype")).op("GetMember").push(I(1)).push(S("from proto")).op("SetMember");
    a.push(S("b")).op("GetVariable").push(I(1)).op("GetMember").op("Trace");
    a.push(S("a")).op("GetVariable").push(S("length")).push(I(5)).op("SetMember");
    trace_keys(a, "a");
    a.push(S("a")).op("GetVariable").op("Trace");
    // new Array(-1) keeps its negative length and joins to nothing.
    a.push(S("n")).push(I(-1)).push(I(1)).push(S("Array")).op("NewObject").op("SetVariable");
    a.push(S("n")).op("GetVariable").push(S("length")).op("GetMember").op("Trace");
    a.push(S("n")).op("GetVariable").op("Trace");
    Engine e(7);
    EXPECT_EQ(e.run(a), (Lines{"1,", "true", "2,0,", "3", "false", "from proto", "1,",
                               "undefined,b,undefined,undefined,undefined", "-1", ""}));
}

TEST(Arrays, PoppedHolesAreUndefinedInOtherArrays) {
    // a = new Array(2); b = []; b.push(a.pop()); for (k in b) ...
    w::Actions a;
    a.push(S("a")).push(I(2)).push(I(1)).push(S("Array")).op("NewObject").op("SetVariable");
    a.push(S("b")).push(I(0)).op("InitArray").op("SetVariable");
    a.push(I(0)).push(S("a")).op("GetVariable").push(S("pop")).op("CallMethod");
    a.push(I(1)).push(S("b")).op("GetVariable").push(S("push")).op("CallMethod").op("Pop");
    trace_keys(a, "b");
    Engine e(7);
    EXPECT_EQ(e.run(a), (Lines{"0,"}));
}

TEST(Arrays, UnshiftMovesElementsFromTheLastAndFillsHoles) {
    // a = []; a[2] = "x"; a.unshift("p", "q"): the hole before x becomes an
    // element, and for-in lists the new ones first, then the moved from the lowest.
    w::Actions a;
    a.push(S("a")).push(I(0)).op("InitArray").op("SetVariable");
    a.push(S("a")).op("GetVariable").push(I(2)).push(S("x")).op("SetMember");
    a.push(S("q")).push(S("p")).push(I(2)).push(S("a")).op("GetVariable").push(S("unshift")).op("CallMethod").op("Trace");
    trace_keys(a, "a");
    Engine e(7);
    EXPECT_EQ(e.run(a), (Lines{"5", "1,0,2,3,4,"}));
}

TEST(ExternalInterface, ValuesToXml) {
    auto to_xml = [](const char* helper, w::Actions value) {
        w::Actions a = std::move(value);
        a.push(I(1)).push(S("flash")).op("GetVariable").push(S("external")).op("GetMember");
        a.push(S("ExternalInterface")).op("GetMember").push(S(helper)).op("CallMethod").op("Trace");
        return a;
    };
    auto push = [](w::PushValue v) { return w::Actions().push(v); };
    // ["a<", true, [null]]
    w::Actions arr;
    arr.push(N()).push(I(1)).op("InitArray").push(B(true)).push(S("a<")).push(I(3)).op("InitArray");
    // {x: 1}
    w::Actions obj;
    obj.push({S("x"), I(1), I(1)}).op("InitObject");
    struct Case {
        const char* helper;
        w::Actions value;
        const char* want;
    };
    const Case cases[] = {
        {"_toXML", push(U()), "<undefined/>"},
        {"_toXML", push(D(-2.5)), "<number>-2.5</number>"},
        {"_toXML", push(S("")), "<string>null</string>"},
        {"_toXML", push(S("&'\"")), "<string>&amp;&apos;&quot;</string>"},
        {"_toXML", arr, "<array><property id=\"0\"><string>a&lt;</string></property><property id=\"1\"><true/></property>"
                        "<property id=\"2\"><array><property id=\"0\"><null/></property></array></property></array>"},
        {"_toXML", obj, "<object><property id=\"x\"><number>1</number></property></object>"},
        {"_argumentsToXML", arr, "<arguments><true/><array><property id=\"0\"><null/></property></array></arguments>"},
        {"_arrayToXML", push(S("ab")), "<array><property id=\"0\"><undefined/></property>"
                                       "<property id=\"1\"><undefined/></property></array>"},
        {"_objectToXML", push(I(4)), "<object></object>"},
        {"_escapeXML", push(S("")), "null"},
        {"_escapeXML", push(S("<a>")), "&lt;a&gt;"},
    };
    for (const Case& c : cases) {
        Engine e(8);
        EXPECT_EQ(e.run(to_xml(c.helper, c.value)), (Lines{c.want})) << c.helper;
    }
    Engine e(8);
    w::Actions avail;
    avail.push(S("flash")).op("GetVariable").push(S("external")).op("GetMember").push(S("ExternalInterface")).op("GetMember");
    avail.push(S("available")).op("GetMember").op("Trace");
    EXPECT_EQ(e.run(avail), (Lines{"false"}));
}

TEST(Globals, AsNativeMathAndTheBareGlobal) {
    w::Actions a;
    // ASnative(200, 0)(-3); ASnative(200, 50)(1); _global == null
    a.push(I(-3)).push(I(1)).push(I(0)).push(I(200)).push(I(2)).push(S("ASnative")).op("CallFunction");
    a.push(S("")).op("CallMethod").op("Trace");
    a.push(I(1)).push(I(1)).push(I(50)).push(I(200)).push(I(2)).push(S("ASnative")).op("CallFunction");
    a.push(S("")).op("CallMethod").op("Trace");
    a.push(S("_global")).op("GetVariable").push(N()).op("Equals2").op("Trace");
    a.push(I(0)).op("InitObject").push(N()).op("Equals2").op("Trace");
    Engine e(7);
    EXPECT_EQ(e.run(a), (Lines{"3", "NaN", "true", "false"}));
}

// ASnative(101, n): Object.prototype's methods by number, SWF 5 too (where
// the prototype hides hasOwnProperty): o = {a: 1}; f = ASnative(101, n);
// f.call(o, "a"). (101, 8 is Object.registerClass; 50 is no built-in.)
TEST(Globals, AsNativeObjectMethodsInEveryVersion) {
    struct Case {
        int index;
        const char* want;
    };
    const Case cases[] = {{5, "true"}, {7, "true"}, {6, "false"}, {50, "undefined"}};
    for (int version : {5, 6, 8}) {
        for (const Case& c : cases) {
            w::Actions a;
            a.push(S("o")).push(S("a")).push(I(1)).push(I(1)).op("InitObject").op("SetVariable");
            a.push(S("a")).push(S("o")).op("GetVariable").push(I(2));
            a.push(I(c.index)).push(I(101)).push(I(2)).push(S("ASnative")).op("CallFunction");
            a.push(S("call")).op("CallMethod").op("Trace");
            Engine e(version);
            EXPECT_EQ(e.run(a), (Lines{c.want})) << "ASnative(101, " << c.index << ") in SWF " << version;
        }
    }
}

TEST(Globals, UpdateAfterEventIsAFunctionThatDoesNothing) {
    w::Actions a;
    a.push(S("updateAfterEvent")).op("GetVariable").op("TypeOf").op("Trace");
    a.push({I(0), S("updateAfterEvent")}).op("CallFunction").op("Trace");
    for (int version : {5, 6, 7, 8}) {
        Engine e(version);
        EXPECT_EQ(e.run(a), (Lines{"function", "undefined"})) << "SWF " << version;
    }
}

TEST(Globals, ThePackagesAreThereFromSwf8) {
    // typeof(flash); typeof(flash.geom.Point); typeof(_global.flash)
    w::Actions a;
    a.push(S("flash")).op("GetVariable").op("TypeOf").op("Trace");
    a.push(S("flash")).op("GetVariable").push(S("geom")).op("GetMember").push(S("Point")).op("GetMember");
    a.op("TypeOf").op("Trace");
    a.push(S("_global")).op("GetVariable").push(S("flash")).op("GetMember").op("TypeOf").op("Trace");
    struct Case {
        int version;
        Lines traced;
    } cases[] = {
        {5, {"undefined", "undefined", "undefined"}}, {6, {"undefined", "undefined", "undefined"}},
        {7, {"undefined", "undefined", "undefined"}}, {8, {"object", "function", "object"}},
        {9, {"object", "function", "object"}},        {10, {"object", "function", "object"}},
    };
    for (const Case& c : cases) {
        Engine e(c.version);
        EXPECT_EQ(e.run(a), c.traced) << "SWF " << c.version;
    }
}

}  // namespace

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

TEST(Arrays, SortArgumentForms) {
    // trace([2, 3, 1].sort(args...)), the array pushed fresh each time.
    auto sorted = [](std::vector<w::PushValue> args) {
        w::Actions a;
        for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
        a.push(I(static_cast<int32_t>(args.size()))).push({I(1), I(3), I(2), I(3)}).op("InitArray");
        a.push(S("sort")).op("CallMethod").op("Trace");
        return a;
    };
    struct Case {
        std::vector<w::PushValue> args;
        const char* want;
    };
    const Case cases[] = {
        {{}, "1,2,3"},
        {{I(2)}, "3,2,1"},              // DESCENDING
        {{I(2), I(16)}, "1,2,3"},       // the second argument gives the flags
        {{I(2), U()}, "3,2,1"},         // unless it is undefined
        {{U()}, "undefined"},           // neither function, number nor object: no sort
        {{B(true), I(0)}, "undefined"},
        {{N(), I(0)}, "undefined"},
    };
    for (const Case& c : cases) {
        Engine e(7);
        EXPECT_EQ(e.run(sorted(c.args)), (Lines{c.want}));
    }
    // Case-insensitive order folds letters beyond ASCII: "Éc" sorts after "éb".
    w::Actions a;
    a.push(I(1)).push(I(1)).push({S("éa"), S("Éc"), S("éb"), I(3)}).op("InitArray").push(S("sort")).op("CallMethod").op("Trace");
    Engine e(7);
    EXPECT_EQ(e.run(a), (Lines{"éa,éb,Éc"}));
}

TEST(Classes, SuperOfANativeClassInitialisesTheInstance) {
    // function Sub() { super(v) }  Sub.prototype.__proto__ = Base.prototype; o = new Sub(); trace(o + 1 / o.length)
    auto run = [](const char* base, w::PushValue v, const char* member) {
        w::Actions body;
        body.push(v).push(I(1)).push(R(1)).push(U()).op("CallMethod").op("Pop");
        w::Actions a;
        a.defineFunction2("Sub", {}, 2, swfwriter::fn2::PreloadSuper | swfwriter::fn2::SuppressThis, body);
        a.push(S("Sub")).op("GetVariable").push(S("prototype")).op("GetMember").push(S("__proto__"));
        a.push(S(base)).op("GetVariable").push(S("prototype")).op("GetMember").op("SetMember");
        a.push(S("o")).push(I(0)).push(S("Sub")).op("NewObject").op("SetVariable");
        if (member[0]) a.push(S("o")).op("GetVariable").push(S(member)).op("GetMember").op("Trace");
        else a.push(S("o")).op("GetVariable").push(I(1)).op("Add2").op("Trace");
        Engine e(8);
        return e.run(a);
    };
    EXPECT_EQ(run("Number", D(5), ""), (Lines{"6"}));
    EXPECT_EQ(run("String", S("abc"), "length"), (Lines{"3"}));
    EXPECT_EQ(run("String", S("abc"), ""), (Lines{"abc1"}));
}

}  // namespace

namespace {

// sort(f) asks f about the pivot first: what a comparator that does not
// order anything leaves behind shows it.
TEST(Arrays, SortAsksThePivotFirst) {
    struct Case {
        int answer;  // what the comparator always returns
        const char* sorted;
    };
    const Case cases[] = {
        {-1, "a,b,c,d"},  // the pivot is below everything: nothing moves
        {1, "b,c,d,a"},   // above everything: the rest moves in front of it
        {0, "a,b,c,d"},
    };
    for (int version : {5, 6, 7, 8}) {
        for (const Case& c : cases) {
            w::Actions cmp, a;
            cmp.push(I(c.answer)).op("Return");
            a.push({S("t"), S("d"), S("c"), S("b"), S("a"), I(4)}).op("InitArray").op("SetVariable");
            a.defineFunction("", {"x", "y"}, cmp).push(I(1)).push(S("t")).op("GetVariable");
            a.push(S("sort")).op("CallMethod").op("Pop");
            a.push(S("t")).op("GetVariable").op("Trace");
            Engine e(version);
            EXPECT_EQ(e.run(a), Lines{c.sorted}) << c.answer << " in SWF " << version;
        }
    }
    // The first call: pivot "a", then "b".
    w::Actions first, a;
    first.push(S("x")).op("GetVariable").push(S("y")).op("GetVariable").op("Add2").op("Trace").push(I(0)).op("Return");
    a.push({S("t"), S("b"), S("a"), I(2)}).op("InitArray").op("SetVariable");
    a.defineFunction("", {"x", "y"}, first).push(I(1)).push(S("t")).op("GetVariable");
    a.push(S("sort")).op("CallMethod").op("Pop");
    Engine e(6);
    EXPECT_EQ(e.run(a), Lines{"ab"});
}

}  // namespace
