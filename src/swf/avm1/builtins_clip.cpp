// MovieClip and the Stage and Color objects, whose work the host does, and
// the classes of the player that are names only here.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include "swf/avm1/builtins.h"
#include "swf/avm1/builtins_load.h"
#include "swf/avm1/natives.h"

namespace swf::avm1 {

void Builtins::clips_and_host_objects() {
    Object* mp = make_proto(I.object_proto_);
    I.clip_proto_ = mp;
    ctor("MovieClip", mp, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [mp](Interp& I, const Value&, Args&) -> Value {
             // A plain object on MovieClip.prototype: no clip of the stage.
             return Value(I.heap().make<Object>(Object::Kind::Plain, mp));
         });
    def(mp, "play", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip) I.host().set_playing(self.o, true);
        return {};
    });
    def(mp, "stop", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip) I.host().set_playing(self.o, false);
        return {};
    });
    def(mp, "nextFrame", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip) I.host().step_frame(self.o, 1);
        return {};
    });
    def(mp, "prevFrame", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip) I.host().step_frame(self.o, -1);
        return {};
    });
    def(mp, "gotoAndPlay", [](Interp& I, const Value& self, Args& a) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip && !a.empty()) I.host().goto_frame(self.o, a[0], true);
        return {};
    });
    def(mp, "gotoAndStop", [](Interp& I, const Value& self, Args& a) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip && !a.empty()) I.host().goto_frame(self.o, a[0], false);
        return {};
    });
    // The rest is the stage's work: duplicateMovieClip, attachMovie, depths,
    // bounds, drawing, blendMode, ...
    host_natives(mp, HostClass::MovieClip);

    // Stage: listeners and host state (Key and Mouse are with the input objects).
    Object* stage = broadcaster("Stage");
    // SWF 5 movies see the Stage's properties but not its listener methods.
    for (const char* name : {"addListener", "removeListener"})
        if (Property* p = stage->find_own(name)) p->flags |= version_flags(6);
    host_natives(stage, HostClass::Stage);

    // Color(clip): the clip's colour transform through the host.
    Object* cp = make_proto(I.object_proto_);
    ctor("Color", cp, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args& a) -> Value {
             Object* c = I.new_object();
             c->proto = I.prototype_of("Color");
             c->put("target", arg(a, 0), DontEnum);
             return Value(c);
         });
    host_natives(cp, HostClass::Color);

    Object* tp = make_proto(I.object_proto_);
    ctor("TextField", tp, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args&) -> Value { return Value(I.new_object()); });
    Object* tf = make_proto(I.object_proto_);
    ctor("TextFormat", tf, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args&) -> Value {
             Object* o = I.new_object();
             o->proto = I.prototype_of("TextFormat");
             return Value(o);
         });
    // Error: message and name, toString gives the message.
    Object* ep = make_proto(I.object_proto_);
    auto make_error = [](Interp& I, const Value&, Args& a) -> Value {
        Object* e = I.new_object();
        e->proto = I.prototype_of("Error");
        if (!a.empty() && !a[0].is_undefined()) e->put("message", a[0]);
        return Value(e);
    };
    // Called as a function (without new) Error makes nothing.
    ctor("Error", ep, [](Interp&, const Value&, Args&) -> Value { return {}; }, make_error);
    ep->put("name", Value("Error"), DontEnum);
    ep->put("message", Value("Error"), DontEnum);
    def(ep, "toString", [](Interp& I, const Value& self, Args&) -> Value { return I.get_member(self, "message"); });

    // Classes of the player that this engine gives only their names (their
    // objects do nothing here): scripts that test for them find them.
    for (const char* name : {"Button", "Camera", "ContextMenu", "ContextMenuItem", "LoadVars", "LocalConnection",
                             "Microphone", "MovieClipLoader", "NetConnection", "NetStream", "PrintJob",
                             "SharedObject", "TextSnapshot", "Video", "XML", "XMLNode", "XMLSocket"}) {
        std::string n = name;
        // PrintJob's prototype stands alone: no Object.prototype behind it
        // (so no toString: its objects print as "[type Object]").
        Object* proto = make_proto(n == "PrintJob" ? nullptr : I.object_proto_);
        ctor(name, proto, [](Interp&, const Value&, Args&) -> Value { return {}; },
             [n](Interp& I, const Value&, Args&) -> Value {
                 Object* o = I.new_object();
                 o->proto = I.prototype_of(n.c_str());
                 return Value(o);
             });
    }
    // PrintJob: no printer here. The page sizes are read-only getters of 0
    // on the prototype, listed by for-in (orientation first); sets are lost.
    // The methods come with SWF 7.
    Object* print_proto = I.prototype_of("PrintJob");
    for (const char* prop : {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "orientation"})
        print_proto->put(prop, Value(), 0).getter =
            I.new_native(prop, [](Interp&, const Value&, Args&) -> Value { return Value(0.0); });
    for (const char* method : {"start", "addPage", "send"})
        def(print_proto, method, [](Interp&, const Value&, Args&) -> Value { return Value(false); },
            DontEnum | 0x80 | 0x100);
    Object* accessibility = I.new_object();
    global->put("Accessibility", Value(accessibility), DontEnum);
    I.pinned_.push_back(accessibility);
    // The methods of devices and connections this player has none of, with
    // the SWF version each came with and the flags the player gives them:
    // they do nothing (no screen reader is active, no socket connects).
    struct DeviceMethod {
        Object* on;
        const char* name;
        int since;
        uint16_t flags;
        Value result;
    };
    auto proto = [this](const char* cls) { return I.prototype_of(cls); };
    const uint16_t kDevice = DontEnum | DontDelete;
    const DeviceMethod device_methods[] = {
        {accessibility, "isActive", 6, DontDelete | ReadOnly, Value(false)},
        {accessibility, "sendEvent", 6, DontDelete | ReadOnly, Value()},
        {accessibility, "updateProperties", 6, DontDelete | ReadOnly, Value()},
        {proto("Camera"), "setMode", 6, kDevice, Value()},
        {proto("Camera"), "setQuality", 6, kDevice, Value()},
        {proto("Camera"), "setKeyFrameInterval", 6, kDevice, Value()},
        {proto("Camera"), "setMotionLevel", 6, kDevice, Value()},
        {proto("Camera"), "setLoopback", 6, kDevice, Value()},
        {proto("Camera"), "setCursor", 6, kDevice, Value()},
        {proto("Microphone"), "setSilenceLevel", 6, kDevice, Value()},
        {proto("Microphone"), "setRate", 6, kDevice, Value()},
        {proto("Microphone"), "setGain", 6, kDevice, Value()},
        {proto("Microphone"), "setUseEchoSuppression", 6, kDevice, Value()},
        {proto("Video"), "attachVideo", 6, kDevice, Value()},
        {proto("Video"), "clear", 6, kDevice, Value()},
        {proto("XMLSocket"), "connect", 5, kDevice, Value(false)},
        {proto("XMLSocket"), "send", 5, kDevice, Value()},
        {proto("XMLSocket"), "close", 5, kDevice, Value()},
    };
    for (const DeviceMethod& m : device_methods) {
        Value result = m.result;
        def(m.on, m.name, [result](Interp&, const Value&, Args&) -> Value { return result; },
            static_cast<uint16_t>(m.flags | version_flags(m.since)));
    }
    // What a socket receives goes to onXML as a parsed document by default.
    def(proto("XMLSocket"), "onData", [](Interp& I, const Value& self, Args& a) -> Value {
        Value xml = I.get_member(Value(I.global()), "XML");
        Args text{arg(a, 0)};
        Args doc{xml.is_object() ? I.construct(xml.o, text) : Value()};
        I.call_method(self, "onXML", doc);
        return {};
    }, kDevice);
    if (Property* fn = global->find_own("Function")) fn->flags |= 0x80;  // not in SWF 5

    system_object();
}

// System: what the player is and allows. capabilities holds the Flash 8
// player's answers for a Windows desktop, each its own property, with
// serverString the same answers in short form.
void Builtins::system_object() {
    Object* sys = I.new_object();
    global->put("System", Value(sys), DontEnum);
    I.pinned_.push_back(sys);
    sys->put("IME", Value(I.new_object()), DontEnum);
    Object* caps = I.new_object();
    sys->put("capabilities", Value(caps), DontEnum);
    struct Capability {
        const char* name;
        const char* code;  // its key in serverString
        Value value;
    };
    const Capability capabilities[] = {
        {"avHardwareDisable", "AVD", Value(false)},  {"hasAccessibility", "ACC", Value(true)},
        {"hasAudio", "A", Value(true)},              {"hasAudioEncoder", "AE", Value(true)},
        {"hasEmbeddedVideo", "EV", Value(true)},     {"hasIME", "IME", Value(true)},
        {"hasMP3", "MP3", Value(true)},              {"hasPrinting", "PR", Value(true)},
        {"hasScreenBroadcast", "SB", Value(false)},  {"hasScreenPlayback", "SP", Value(false)},
        {"hasStreamingAudio", "SA", Value(true)},    {"hasStreamingVideo", "SV", Value(true)},
        {"hasTLS", "TLS", Value(true)},              {"hasVideoEncoder", "VE", Value(true)},
        {"isDebugger", "DEB", Value(false)},         {"language", "L", Value("en")},
        {"localFileReadDisable", "LFD", Value(false)}, {"manufacturer", "M", Value("Adobe Windows")},
        {"os", "OS", Value("Windows XP")},           {"pixelAspectRatio", "AR", Value(1.0)},
        {"playerType", "PT", Value("StandAlone")},   {"screenColor", "COL", Value("color")},
        {"screenDPI", "DP", Value(72.0)},            {"screenResolutionX", "", Value(1024.0)},
        {"screenResolutionY", "", Value(768.0)},     {"version", "V", Value(kPlayerVersion)},
        {"windowlessDisable", "WD", Value(false)},
    };
    std::string server = "R=1024x768";
    for (const Capability& c : capabilities) {
        caps->put(c.name, c.value);
        if (!*c.code) continue;
        const std::string v = c.value.is_bool() ? (c.value.b ? "t" : "f") : url_escape(I.to_string(c.value));
        server += std::string("&") + c.code + "=" + v;
    }
    caps->put("serverString", Value(server));
    auto nothing = [](Interp&, const Value&, Args&) -> Value { return {}; };
    def(sys, "setClipboard", nothing);
    def(sys, "showSettings", nothing);
    // exactSettings (true from SWF 7 on) and useCodepage are settings a movie sets and reads back.
    sys->put("exactSettings", Value(I.version() >= 7), DontEnum);
    sys->put("useCodepage", Value(false), DontEnum);
    Object* security = I.new_object();
    sys->put("security", Value(security), DontEnum);
    // allowDomain and allowInsecureDomain grant what they are given: true with a domain.
    auto allow = [](Interp&, const Value&, Args& a) -> Value { return Value(!a.empty()); };
    def(security, "allowDomain", allow);
    def(security, "allowInsecureDomain", allow);
    def(security, "loadPolicyFile", nothing);
    // System.Product: another player product by name; nothing launches or downloads here.
    Object* product = make_proto(I.object_proto_);
    ctor("Product", product, nothing, nullptr, sys);
    for (const char* m : {"isRunning", "isInstalled", "launch", "download", "installedVersion", "validate"})
        def(product, m, [](Interp&, const Value&, Args&) -> Value { return Value(false); });
}

}  // namespace swf::avm1
