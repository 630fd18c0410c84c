#pragma once
// The oldest family's banked image layout, read into old records and
// upgraded; the reader's own entry points call it.
#include <cstdint>

class TDevice;
class TEEProm;
struct TInterpretContext;
struct message_qkt52xx_t;

bool InterpretOldImage(TEEProm &project, const TInterpretContext &context, TDevice &device, bool fileForm);
bool CheckOldReadBackHeader(TEEProm &project, const TInterpretContext &context, TDevice &device);
// The flash size and base of a model, with the simulator's base when asked
// and the simulator is the target.
void SetReaderFlashLayout(TEEProm &project, TDevice &device, int family, int model, bool useSimulatorBase);
// A macro's (mode 0) or message's (mode 1) content from the image: in the
// file form its command text, 8-bit or, when `wide`, 16-bit big-endian
// units, which the device compiles; in the device form its command bytes,
// which the device turns back into text. Both layouts' readers use it.
void TakeItemContent(TDevice &device, message_qkt52xx_t &item, const uint8_t *p, uint64_t length, bool fileForm,
                     bool wide, int mode);
