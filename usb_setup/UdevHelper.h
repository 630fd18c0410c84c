#pragma once
// The core of the root helper that installs the controllers' udev rules:
// one fixed text, written under a root folder (the tests give a temporary
// one). Plain C++ without Qt: the helper runs as root and keeps small.
#include <string>
#include <string_view>

// The rules text compiled into the helper.
std::string_view EmbeddedUdevRules();

// Writes the rules to <root>/etc/udev/rules.d/70-vyla-controllers.rules
// through a temporary file in that folder, fsync and rename, mode 0644.
// False with the reason.
bool WriteUdevRules(const std::string &root, std::string &error);

// The helper's whole run: exactly the one argument "install", effective
// uid 0, then the rules and udevadm. 0 done, 1 refused or failed, 3 the
// rules are in place but udevadm failed.
int RunUdevHelper(int argc, const char *const argv[], std::string &message);
