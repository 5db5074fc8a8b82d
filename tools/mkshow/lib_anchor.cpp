// Keeps the SWF writer library non-empty while its parts are added.
namespace swfwriter { int lib_anchor = 0; }
