#pragma once
// The program's help in the main window: the help window made at the
// "THelp" step of the creation order (bound to the ribbon's help button,
// F1, the command editors and the File view's Help page when the help
// folder is installed), closed at the "help" step of the destruction
// order, and the first-run welcome question at the end of the start-up.
#include <QString>

class TMForm;
class THelp;

// Binds help and the welcome question into every main window made afterwards.
void RegisterHelpSteps();
// The documentation folder help and the File view's Help page read
// ("Documentation/" in the program folder unless set).
QString DocumentationRoot();
// The run's help, or null before the "THelp" step.
THelp *MainHelp();
// The maker's web site the build names ("https://..."), or empty.
QString VylaWebSite();

// Test window: the tests look inside through these; the program does not call them.
// A seam: the program reads "Documentation/" in its folder; tests set
// another folder (empty: the program's again), for windows made afterwards.
void SetDocumentationRoot(const QString &folder);
