// The player library's version text, shown by swfrender --info.
namespace swf { const char* library_version() { return "swfsaver-player 0.1"; } }
