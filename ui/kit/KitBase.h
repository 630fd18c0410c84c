#pragma once
// What every kit control shares: the GUI-thread rule and the one-time
// registration of the kit's DPI fixes.
class QWidget;

// Throws EVylaError naming the method when called off the GUI thread.
void RequireGuiThread(const char *method);

// Registers the kit's rows of the DPI fixes (once; every kit control's
// constructor calls it).
void RegisterKitDpiFixes();
