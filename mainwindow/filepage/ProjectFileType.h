#pragma once
// The project file type as the desktop learns it: ".vylp-flash" ("Flash
// Data", "application/x-vyla-flash"), opened by the loader, with the
// program's and the type's icons. The program's registration for its user
// and the files installed for every user (written by VylaDesktopFiles at
// build and install time) both come from this one declaration.
#include <QString>

#include <memory>

class TFileRegistrationHelper;

// The registration of the type for the loader at loaderPath.
std::unique_ptr<TFileRegistrationHelper> MakeProjectFileRegistration(const QString &loaderPath);
