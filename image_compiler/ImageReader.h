#pragma once
// Turns a flash image in the project's buffer back into the project: the
// file form a project file carries and the device form read back from a
// controller or the simulator, for the newer families and for the oldest
// family's banked layout, whose old records are then upgraded.
//
// The reading runs on the caller's worker, touches no widgets and relies on
// the caller setting the project's quiet reports. Every offset, count and
// length taken from the image is checked against the bytes loaded
// (`buffer_size`) before it is used; an image that points outside is
// refused with "Found invalid flash data" and a one-line detail. Nothing is
// rolled back after a refusal: the caller closes the open project first.
// Exceptions (paged pointers of the oldest layout, the command codec, a
// checked list access) pass to the caller, which shows their text.
#include <array>
#include <cstdint>
#include <vector>

class TDevice;
class TEEProm;
class IJavaAppProvider;
class IUserInteraction;
struct font_t;
struct font_qkt52xx_t;
struct graphic_t;
struct graphic_qkt52xx_t;

struct TInterpretContext {
    // The target model: both model pairs, the simulator's flash address,
    // the default settings and the command-text conversions; null: the
    // project's own.
    TDevice *device = nullptr;
    // Where the Java section goes; null: it cannot be read.
    IJavaAppProvider *java = nullptr;
    // The message box for the Java failure; null: the installed one.
    IUserInteraction *ui = nullptr;
    // Only the program's own project updates its memory-usage figures
    // (not the second container of a read-back).
    bool own_project = false;
    // A device-form image lies at the simulator's flash address (a read-back
    // from the simulator) rather than at the model's own base (an image kept
    // in a project file, whatever the target is now).
    bool use_simulator_base = false;

    // The context the program uses for a project: its target model, the
    // installed Java source and the installed message box.
    static TInterpretContext For(TEEProm &project);
};

// Reads the image in `flash_buffer[0, buffer_size)`. `version` is the
// project file's data version for the file form; a device-form image is
// read as version 3, or 2 while the project's family is the oldest.
// `sdGraphics`: the image keeps its graphics on the SD card.
bool InterpretFlashImage(TEEProm &project, const TInterpretContext &context, bool fileForm, int version,
                         bool sdGraphics);
// A complete image of the newer families; the flash layout is set.
bool InterpretImageBody(TEEProm &project, const TInterpretContext &context, bool fileForm, int version,
                        bool sdGraphics);
// The quick check of an image just read back from the connected controller:
// header, setup tables and byte sum, no sections. It changes neither family
// nor model and never marks the image as present.
bool CheckReadBackHeader(TEEProm &project, const TInterpretContext &context);
// The graphics section of the image whose header the project holds (file
// or device header by the form); false after a report.
bool ReadGraphicsTable(TEEProm &project, bool fileForm);

// The oldest family's records into current ones, one way only.
void UpgradeOldData(TEEProm &project);
void UpgradeOldFonts(TEEProm &project, std::vector<font_qkt52xx_t> &fonts, const std::vector<font_t> &oldFonts);
void UpgradeOldGraphics(TEEProm &project, std::vector<graphic_qkt52xx_t> &graphics,
                        const std::vector<graphic_t> &oldGraphics);
void ConvertOldPanelInfo(TEEProm &project, std::array<uint8_t, 115> &panelInfo,
                         const std::array<uint8_t, 110> &oldPanelInfo);
