// The command editors under test get their hints, help and completion from
// the command reference, as they do in the program.
#include "command_reference/popup/ReferenceAssist.h"

namespace {
const bool installed = [] {
    InstallReferenceAssist();
    return true;
}();
} // namespace
