// The application window around the modes: the main block hides it before a
// mode runs and shows it again afterwards.
#include "forms/forms.h"
#include "startup/modes.h"

void HideApplicationWindow() { ShowWindow(forms::Application().Handle(), SW_HIDE); }

// Shown without activation, so that the window the main block brought to the
// front keeps the foreground.
void RestoreApplicationWindow() { ShowWindow(forms::Application().Handle(), SW_SHOWNA); }
