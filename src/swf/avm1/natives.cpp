#include "swf/avm1/natives.h"

#include "swf/avm1/interp.h"

namespace swf::avm1 {

uint16_t version_flags(int since) {
    switch (since) {
    case 6: return 0x80;
    case 7: return 0x400;
    case 8: return 0x1000;
    case 9: return 0x2000;
    case 10: return 0x4000;
    default: return 0;
    }
}

std::span<const NumberedNatives> numbered_natives() {
    static const NumberedNatives rows[] = {
        {1, 0, "", "ASSetPropFlags"},
        {4, 0, "", "ASSetNative,ASSetNativeAccessor"},
        {5, 0, "Mouse", "show,hide"},
        {100, 0, "", "escape,unescape,parseInt,parseFloat"},
        {101, 0, "Object.prototype",
         "watch,unwatch,addProperty,valueOf,toString,hasOwnProperty,isPrototypeOf,isPropertyEnumerable"},
        {101, 8, "Object", "registerClass"},
        {101, 12, "AsBroadcaster", "broadcastMessage"},
        {103, 0, "Date.prototype",
         "getFullYear,getYear,getMonth,getDate,getDay,getHours,getMinutes,getSeconds,getMilliseconds,"
         "setFullYear,setMonth,setDate,setHours,setMinutes,setSeconds,setMilliseconds,getTime,setTime,"
         "getTimezoneOffset,toString,setYear"},
        {103, 128, "Date.prototype",
         "getUTCFullYear,getUTCYear,getUTCMonth,getUTCDate,getUTCDay,getUTCHours,getUTCMinutes,getUTCSeconds,"
         "getUTCMilliseconds,setUTCFullYear,setUTCMonth,setUTCDate,setUTCHours,setUTCMinutes,setUTCSeconds,"
         "setUTCMilliseconds"},
        {103, 256, "", "Date"},
        {103, 257, "Date", "UTC"},
        {104, 200, "MovieClip.prototype", "createTextField"},
        {104, 201, "TextField", "getFontList"},
        {106, 0, "Number.prototype", "valueOf,toString"},
        {106, 2, "", "Number"},
        {107, 0, "Boolean.prototype", "valueOf,toString"},
        {107, 2, "", "Boolean"},
        {200, 0, "Math",
         "abs,min,max,sin,cos,atan2,tan,exp,log,sqrt,round,random,floor,ceil,atan,asin,acos,pow"},
        {200, 18, "", "isNaN,isFinite"},
        {251, 0, "", "String"},
        {251, 1, "String.prototype",
         "valueOf,toString,toUpperCase,toLowerCase,charAt,charCodeAt,concat,indexOf,lastIndexOf,slice,substring,"
         "split,substr"},
        {251, 14, "String", "fromCharCode"},
        {252, 0, "", "Array"},
        {252, 1, "Array.prototype", "push,pop,concat,shift,unshift,slice,join,splice,toString,sort,reverse,sortOn"},
        {253, 0, "", "XMLNode"},
        {253, 1, "XMLNode.prototype",
         "cloneNode,removeNode,insertBefore,appendChild,hasChildNodes,toString,getNamespaceForPrefix,"
         "getPrefixForNamespace"},
        {253, 9, "", "XML"},
        {253, 10, "XML.prototype", "createElement,createTextNode,parseXML"},
        {301, 0, "LoadVars.prototype", "load,send,sendAndLoad,decode"},
        {500, 0, "Sound.prototype",
         "getPan,getTransform,getVolume,setPan,setTransform,setVolume,stop,attachSound,start,getDuration,"
         "setDuration,getPosition,setPosition,loadSound,getBytesLoaded,getBytesTotal"},
        {666, 1, "Stage", "scaleMode,align,width,height,showMenu,displayState", true},
        {700, 0, "Color.prototype", "setRGB,setTransform,getRGB,getTransform"},
        {800, 0, "Key", "getAscii,getCode,isDown,isToggled"},
        {900, 0, "MovieClip.prototype",
         "attachMovie,swapDepths,localToGlobal,globalToLocal,hitTest,getBounds,getBytesTotal,getBytesLoaded,"
         "attachAudio,attachVideo,getDepth,setMask,play,stop,nextFrame,prevFrame,gotoAndPlay,gotoAndStop,"
         "duplicateMovieClip,removeMovieClip,startDrag,stopDrag,getNextHighestDepth,getInstanceAtDepth,"
         "getSWFVersion,attachBitmap,getRect"},
        {901, 0, "MovieClip.prototype",
         "createEmptyMovieClip,beginFill,beginGradientFill,moveTo,lineTo,curveTo,lineStyle,endFill,clear,"
         "lineGradientStyle,beginMeshFill,beginBitmapFill"},
    };
    return rows;
}

void declare(Interp& I, Object* on, std::span<const Native> rows) {
    for (const Native& row : rows) {
        if (row.since > I.version() && row.earlier == Native::Earlier::Undefined) {
            on->put(row.name, Value(), row.flags);
            continue;
        }
        const uint16_t hide = row.earlier == Native::Earlier::Hidden ? version_flags(row.since) : 0;
        const auto flags = static_cast<uint16_t>(row.flags | hide);
        if (row.kind == Native::Kind::Method) {
            on->put(row.name, Value(I.new_native(row.name, row.call)), flags);
            continue;
        }
        Property& p = on->put(row.name, Value(), flags);
        p.getter = I.new_native(row.name, row.call);
        if (row.set) p.setter = I.new_native(row.name, row.set);
    }
}

}  // namespace swf::avm1
