// Stand-ins for the modes until the forms, show, dialog and preview land: each
// returns at once, so every start ends with exit code 0.
#include "startup/modes.h"

#include <windows.h>

void HideApplicationWindow() {}
void RestoreApplicationWindow() {}
void RunShowMode() {}
void RunConfigureMode() {}
