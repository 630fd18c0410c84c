#pragma once
// What the simulator benchmarks share: one panel in the catalogue, the
// plug-in folder, the settings that choose that panel (in a settings folder
// of the run's own, so that the user's stay as they are), and the wait for
// the firmware's first acknowledged "'".
#include "bench/support/BenchMain.h"
#include "device/link/Comm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace vyla_bench {

class TBenchCatalogue final : public ISimPanelCatalogue {
public:
    std::optional<TSimPanelEntry> FindPanel(int id) const override
    {
        if (id != 1143)
            return std::nullopt;
        return TSimPanelEntry{55, 800, 480, 3, 0x0040};
    }
};

inline QString PluginFolder()
{
    return QCoreApplication::applicationDirPath() + "/../bin/SimDLLs";
}

inline bool FirstAcknowledge(TComm &comm)
{
    const uint8_t nop[2] = {0xAA, 0x27};
    for (int i = 0; i < 1000; ++i) {
        comm.Write(nop, 2);
        uint8_t reply = 0;
        if (comm.ReadTimeout(&reply, 1, 2) == 1 && reply == 0x06)
            return true;
    }
    return false;
}

inline void SimulatorSettings()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    TMyRegistry registry;
    registry.WriteInteger("Panel", 1143, "Simulator");
    registry.WriteInteger("Touch", 0, "Simulator");
}

} // namespace vyla_bench
