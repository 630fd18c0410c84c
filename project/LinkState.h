#pragma once
// What the project model needs to know of the device link: whether the link
// runs on the simulator, and where the simulated firmware sees its flash.
// The device link (port kind 4) and the simulator host install the answer;
// with none installed there is no simulator target and the base is 0.
#include <cstdint>

class ILinkState {
public:
    virtual ~ILinkState() = default;
    virtual bool IsSimulatorTarget() const = 0;
    // A 32-bit controller address, never a host pointer; 0 when unknown.
    virtual uint32_t SimulatorFlashBase() const = 0;
};

ILinkState *GetLinkState();
// Installs the link state (null uninstalls); returns the previous one.
ILinkState *SetLinkState(ILinkState *state);
