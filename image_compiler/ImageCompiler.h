#pragma once
// Turns the project into the flash image of its target controller, in the
// file form kept in project files or the device form written to a
// controller, the simulator, raw flash files and data files.
//
// The compile runs on a worker while the GUI thread waits; it uses no
// event loop and no widgets. The caller owns the job and the busy pop-up,
// catches every exception, and raises the project's before-compile event on
// the GUI thread just before it starts the job: the handlers copy edits
// from the editors into the project, which is GUI work.
#include <QDateTime>
#include <functional>

class TDevice;
class TEEProm;
class IJavaAppProvider;

struct TCompileContext {
    // The target model: family, model and the simulator's flash address;
    // null: the project's own. The size accounting always asks the
    // project's own, so a caller passes that one or one that agrees.
    TDevice *device = nullptr;
    // Where the Java section comes from; null: the project has no Java App.
    IJavaAppProvider *java = nullptr;
    // The build's date and time; null: the local time now.
    std::function<QDateTime()> clock;
    // Only the program's own project updates its memory-usage figures
    // (not the second container of a read-back).
    bool own_project = false;

    // The context the program uses for a project: its target model, the
    // installed Java source and the local time.
    static TCompileContext For(TEEProm &project);
};

// Builds the image into the project's flash buffer; true when a complete
// image was built. A refused build reports through the project's
// conversion-error report and leaves the previous image as it was.
// `use_simulator_base` applies to the device form only: false builds for
// the model's own flash base even while the simulator is the target (raw
// flash and data-file export).
bool Compile(TEEProm &project, const TCompileContext &context, bool file_form, bool sd_card_graphics, bool two_setups,
             bool use_simulator_base = true);

// The build itself, without the oldest family's refusal.
bool BuildFlashImage(TEEProm &project, const TCompileContext &context, bool file_form, bool sd_card_graphics,
                     bool two_setups, bool use_simulator_base = true);
