// Stand-ins for the modes whose own code has not landed yet: each ends at
// once, so such a start ends with exit code 0. Whoever lands a mode removes
// its stand-in here in the same change.
#include "startup/modes.h"

#include <windows.h>

void RunConfigureMode() {}
