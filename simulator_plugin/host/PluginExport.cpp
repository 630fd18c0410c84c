// The one export of a firmware plug-in. Compiled into every model's module;
// the plug-in owns its object, and the module's static destructor deletes it
// (stopping the firmware and unmapping) when the host unloads the module.
#include "simulator_plugin/host/PluginObject.h"

#include <memory>

namespace {
std::unique_ptr<simfw::TPluginObject> instance;
} // namespace

extern "C" __attribute__((visibility("default"))) TToDLLInterface *GetClassInstance(const TSimMemoryNames *names)
{
    if (!instance)
        instance = std::make_unique<simfw::TPluginObject>(simfw::BuildModel(), names);
    return instance.get();
}
