// Movies made to hurt the saver: each does one thing a hostile or broken
// movie does, without end.
#include "bench.h"
#include "swfwriter.h"

#include <string>

namespace e2e {
namespace {


swfwriter::PushValue S(std::string s) { return swfwriter::PushValue::str(std::move(s)); }
swfwriter::PushValue I(int32_t v) { return swfwriter::PushValue::integer32(v); }

// A 640 x 360 movie, every frame of which runs `script`.
swfwriter::Bytes EveryFrame(const swfwriter::Actions& script, int frames = 2) {
    swfwriter::Movie m;
    m.version = 8;
    m.frameSize = {0, 640 * 20, 0, 360 * 20};
    m.frameRate = 12;
    m.tags.push_back(swfwriter::setBackgroundColor({40, 90, 160}));
    for (int i = 0; i < frames; ++i) {
        m.tags.push_back(swfwriter::doAction(script));
        m.tags.push_back(swfwriter::showFrame());
    }
    return swfwriter::encodeMovie(m);
}

// call(1) on the frame itself: nesting without end.
swfwriter::Bytes CallsItself() { return EveryFrame(swfwriter::Actions().push(S("1")).op("Call"), 1); }

// Loads of every spelling of a Windows device, by LoadVars and as movies into a level.
swfwriter::Bytes LoadsDevices() {
    swfwriter::Actions a;
    for (const char* name : {"COM1", "aux", "CON.txt", "lpt1 ", "nul.", "CONIN$", "sub/COM2.dat", "PRN"}) {
        a.push({S("lv"), I(0), S("LoadVars")}).op("NewObject").op("SetVariable");
        a.push(S(name)).push(I(1)).push(S("lv")).op("GetVariable").push(S("load")).op("CallMethod").op("Pop");
        a.getURL(name, "_level1");
    }
    return EveryFrame(a);
}

// s = 32 letters; while (true) { s = s + s; a.push(s) }
swfwriter::Bytes TakesMemory() {
    swfwriter::Actions a;
    a.push({S("a"), I(0)}).op("InitArray").op("SetVariable");
    a.push({S("s"), S(std::string(32, 'm'))}).op("SetVariable").label("top");
    a.push(S("s")).push(S("s")).op("GetVariable").push(S("s")).op("GetVariable").op("Add2").op("SetVariable");
    a.push(S("s")).op("GetVariable").push(I(1)).push(S("a")).op("GetVariable").push(S("push")).op("CallMethod")
        .op("Pop");
    a.jump("top");
    return EveryFrame(a);
}

// while (true) {} in every frame, the first one too.
swfwriter::Bytes NeverEnds() { return EveryFrame(swfwriter::Actions().label("top").jump("top")); }

// trace(s) of 128 KB, every frame.
swfwriter::Bytes TracesALot() {
    swfwriter::Actions a;
    a.push({S("s"), S(std::string(32, 't'))}).op("SetVariable");
    for (int i = 0; i < 12; ++i)
        a.push(S("s")).push(S("s")).op("GetVariable").push(S("s")).op("GetVariable").op("Add2").op("SetVariable");
    a.push(S("s")).op("GetVariable").op("Trace");
    return EveryFrame(a);
}

// One shape of three million edges, a hundred kilobytes compressed.
swfwriter::Bytes HugeShape() {
    swfwriter::Shape s;
    s.styles.fills.push_back(swfwriter::FillStyle::solid({200, 0, 0}));
    s.fill1(1).moveTo(0, 0);
    for (int i = 0; i < 3000000; ++i) s.lineTo((i * 37) % 12800, (i * 91) % 7200);
    swfwriter::Movie m;
    m.version = 8;
    m.frameSize = {0, 640 * 20, 0, 360 * 20};
    m.frameRate = 12;
    m.compressed = true;
    m.tags = {swfwriter::defineShape(1, s, 3), swfwriter::placeObject(1, 1, swfwriter::Matrix{}), swfwriter::showFrame()};
    return swfwriter::encodeMovie(m);
}

}  // namespace

std::vector<HostileMovie> HostileMovies() {
    return {{"call-itself", CallsItself(), false}, {"devices", LoadsDevices(), false},
            {"memory", TakesMemory(), false},      {"never-ends", NeverEnds(), true},
            {"traces", TracesALot(), false},       {"huge-shape", HugeShape(), false}};
}

}  // namespace e2e
