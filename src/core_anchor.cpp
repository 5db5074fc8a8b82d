// Keeps the portable core library non-empty while its parts are added.
namespace swfsaver { int core_anchor = 0; }
