#pragma once
// The groups of rows of the built-in native table, each in its own source:
// core library (VmCoreNatives.cpp), events, timers and inputs
// (VmEventNatives.cpp), console (VmConsoleNatives.cpp), command bridges
// (VmBridges.cpp). The table itself is
// VmNatives.cpp.
#include "simulator_plugin/java_vm/VmCore.h"

namespace simvm {

// A row's function for the table, or null when the group has none there.
NativeFunction CoreNative(uint32_t row);
NativeFunction EventNative(uint32_t row);
NativeFunction ConsoleNative(uint32_t row);
NativeFunction BridgeNative(uint32_t row);

// Statuses natives give.
constexpr uint16_t kNativeNull = Error::NullPointer, kNativeIndex = Error::IndexOutOfBounds, kNativeStore = Error::ArrayStore,
                   kNativeMissing = Error::NativeMissing;

} // namespace simvm
