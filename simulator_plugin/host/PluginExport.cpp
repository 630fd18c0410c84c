// The one export of a firmware plug-in. Compiled into every model's module;
// the plug-in owns its objects, and the module's static destructor deletes
// them (stopping the firmware and unmapping) when the host unloads it.
#include "simulator_plugin/host/PluginObject.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {
std::mutex instancesMutex;
std::vector<std::unique_ptr<simfw::TPluginObject>> instances;
} // namespace

extern "C" __attribute__((visibility("default"))) TToDLLInterface *GetClassInstance(const TSimMemoryNames *names)
{
    std::lock_guard<std::mutex> lock(instancesMutex);
    // Each call maps the memories it is given. An earlier object whose
    // firmware has ended goes; one whose firmware never ended stays, since
    // its thread still uses it.
    for (auto it = instances.begin(); it != instances.end();) {
        if ((*it)->ThreadEnded())
            it = instances.erase(it);
        else
            ++it;
    }
    instances.push_back(std::make_unique<simfw::TPluginObject>(simfw::BuildModel(), names));
    return instances.back().get();
}
