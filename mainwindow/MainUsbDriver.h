#pragma once
// The USB access check in the main window: made at "TUSBDriver", run once
// after an update at the "USB driver" follow-up step, and reachable from
// message boxes through the "UsbSetup" link.

// Binds the USB access check into every main window made afterwards.
void RegisterUsbDriverSteps();
