#pragma once
// The oldest family's banked image layout, read into old records and
// upgraded; the reader's own entry points call it.
class TDevice;
class TEEProm;
struct TInterpretContext;

bool InterpretOldImage(TEEProm &project, const TInterpretContext &context, TDevice &device, bool fileForm);
bool CheckOldReadBackHeader(TEEProm &project, const TInterpretContext &context, TDevice &device);
// The flash size and base of a model, with the simulator's base when asked
// and the simulator is the target.
void SetReaderFlashLayout(TEEProm &project, TDevice &device, int family, int model, bool useSimulatorBase);
