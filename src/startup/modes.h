// The modes that the main block hands over to, and the application window
// around them. The form layer, the show and the dialog implement these (the
// preview and the password change are w95's).
//
// Errors: an exception that escapes RunShowMode or RunConfigureMode (creating
// the form failed) is reported by the main block with a message box and exit
// code 1. Errors inside a form's own handlers are the form layer's to report.
#pragma once

// The hidden top-level window of the application object, which owns the forms.
void HideApplicationWindow();
void RestoreApplicationWindow();

// rmShow: initialise the application (COM as a single-threaded apartment),
// create the show window as the main form and run the message loop until it
// has closed.
void RunShowMode();

// rmConfigure and rmNoArguments: initialise the application, create the
// settings dialog as the main form and run the message loop until it has
// closed.
void RunConfigureMode();

