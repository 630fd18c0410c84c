/*
 * Keeps one process-wide copy of the firmware update hooks; they count as bound once
 * FillUpdatePage is set.
 */
#include "settings/device_properties/FirmwareUpdateHooks.h"

namespace {
TFirmwareUpdateHooks g_hooks;
} // namespace

void SetFirmwareUpdateHooks(const TFirmwareUpdateHooks &hooks) { g_hooks = hooks; }

const TFirmwareUpdateHooks &FirmwareUpdateHooks() { return g_hooks; }

bool FirmwareUpdateHooksBound() { return bool(g_hooks.FillUpdatePage); }
