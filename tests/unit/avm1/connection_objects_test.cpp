// NetStream's stream properties and XMLSocket's default onData, as the
// player's prototypes get them.
#include <gtest/gtest.h>

#include "engine.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

// holder.hasOwnProperty(name), taken by number where SWF 5 hides the name.
void has_own(w::Actions& a, const std::string& holder, const char* name) {
    path(a, holder).push({S("hasOwnProperty"), I(5), I(101), I(2), S("ASnative")}).op("CallFunction").op("SetMember");
    path(a.push({S(name), I(1)}), holder).push(S("hasOwnProperty")).op("CallMethod").op("Trace");
}

void new_stream(w::Actions& a, bool with_connection) {
    a.push(S("ns"));
    if (with_connection) path(a, "nc").push(I(1));
    else a.push(I(0));
    a.push(S("NetStream")).op("NewObject").op("SetVariable");
}

TEST(ConnectionObjects, StreamPropertiesJoinThePrototypeOnAConnectedConnection) {
    // A look-alike object and an unconnected NetConnection add nothing; once
    // connected, a new stream puts them on the prototype it is made with,
    // a replaced one too.
    w::Actions a;
    a.push({S("nc"), S("isConnected"), B(true), I(1)}).op("InitObject").op("SetVariable");
    new_stream(a, true);
    has_own(a, "NetStream.prototype", "currentFps");
    a.push({S("nc"), I(0), S("NetConnection")}).op("NewObject").op("SetVariable");
    new_stream(a, true);
    has_own(a, "NetStream.prototype", "currentFps");
    a.push({N(), I(1)});
    path(a, "nc").push(S("connect")).op("CallMethod").op("Pop");
    path(a, "NetStream").push({S("prototype"), I(0)}).op("InitObject").op("SetMember");
    new_stream(a, false);
    has_own(a, "NetStream.prototype", "bufferLength");
    new_stream(a, true);
    has_own(a, "NetStream.prototype", "bufferLength");
    has_own(a, "ns", "bufferLength");
    for (int version : {6, 7, 8}) {
        Engine e(version);
        EXPECT_EQ(e.run(a), (Lines{"false", "false", "false", "true", "false"})) << "SWF " << version;
    }
}

TEST(ConnectionObjects, XmlSocketDataGoesToOnXmlAsADocument) {
    // s = new XMLSocket(); s.onXML = function (doc) { trace(doc.firstChild.nodeName) }; s.onData("<a/>")
    w::Actions on_xml;
    path(on_xml, "doc.firstChild.nodeName").op("Trace");
    w::Actions a;
    a.push({S("s"), I(0), S("XMLSocket")}).op("NewObject").op("SetVariable");
    path(a, "s").push(S("onXML")).defineFunction("", {"doc"}, on_xml).op("SetMember");
    a.push({S("<a/>"), I(1)});
    path(a, "s").push(S("onData")).op("CallMethod").op("Pop");
    has_own(a, "XMLSocket.prototype", "onData");
    for (int version : {5, 6, 7, 8}) {
        Engine e(version);
        EXPECT_EQ(e.run(a), (Lines{"a", "true"})) << "SWF " << version;
    }
}

}  // namespace
