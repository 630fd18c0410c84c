/*
 * Gives the simulator window tests a catalogue file and FormRig, a TSimForm built over the rig's
 * own TSimState, frame memory and clock. WriteCatalogue writes a fixed six-panel catalogue into a
 * scratch directory and returns its path. FormRig loads that catalogue, creates the form with a
 * clock that reads the rig's `now` field, hands it the catalogue, and attaches the rig's state
 * with a reader into the rig's zero-filled 2 MiB memory. The form is declared last, so it is
 * destroyed before the state, memory and catalogue it points into.
 */
#pragma once
// Shared by the simulator window tests: a catalogue the test writes, and a
// window over a TSimState of its own (no plug-in) or a real simulator.
#include "device/sim/SimState.h"
#include "device/sim/windows/SimForm.h"
#include "project/PanelsAndControllers.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <memory>
#include <vector>

namespace simwin {

inline QString WriteCatalogue()
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("simwin-catalogue"));
    const QString file = dir + QStringLiteral("/PanelsAndControllers.vylp-cinfo");
    QFile out(file);
    // If the file cannot be opened the path is an empty QString, and FormRig passes that empty
    // path on to TPanelsAndControllers.
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    // Six panels and no controllers. PanelItem_3 is the only one with IsCurrent=0, and PanelItem_5
    // is the only one without a SimFeatures line.
    out.write("[General]\nPanelItemCount=6\nControllerItemCount=0\n"
              "[PanelItem_1]\nID=1143\nName=VY43(T)-480\nWidth=480\nHeight=272\nSize=43\nSimFeatures=0\nTouch=3\n"
              "IsCurrent=1\nChipID=55\n"
              "[PanelItem_2]\nID=1144\nName=VY70-800\nWidth=800\nHeight=480\nSize=70\nSimFeatures=0\nTouch=2\n"
              "IsCurrent=1\nChipID=55\n"
              "[PanelItem_3]\nID=1150\nName=VY101-1280\nWidth=1280\nHeight=800\nSize=101\nSimFeatures=0\nTouch=1\n"
              "IsCurrent=0\nChipID=39\n"
              "[PanelItem_4]\nID=1151\nName=VY35-320\nWidth=320\nHeight=240\nSize=35\nSimFeatures=0\nTouch=0\n"
              "IsCurrent=1\nChipID=35\n"
              "[PanelItem_5]\nID=1152\nName=VY50-nosim\nWidth=800\nHeight=480\nSize=50\nTouch=0\nIsCurrent=1\n"
              "ChipID=38\n"
              "[PanelItem_6]\nID=1153\nName=VY57-640\nWidth=640\nHeight=480\nSize=57\nSimFeatures=0\nTouch=1\n"
              "IsCurrent=1\nChipID=38\n");
    return file;
}

// A window over a state and a frame memory of its own.
struct FormRig {
    std::unique_ptr<TPanelsAndControllers> catalogue = std::make_unique<TPanelsAndControllers>(WriteCatalogue());
    TSimState state;
    std::vector<uint8_t> memory = std::vector<uint8_t>(2 * 1024 * 1024, 0);
    // The clock lambda reads this field through `this` on every call, so a test changes the form's
    // time by assigning to `now`.
    qint64 now = 100000;
    std::unique_ptr<TSimForm> form;

    FormRig()
    {
        form = std::make_unique<TSimForm>(nullptr, false, [this] { return now; });
        form->SetCatalogue(catalogue.get());
        form->AttachState(&state, [this](uint64_t offset, uint64_t bytes) -> const uint8_t * {
            // Returns a pointer only when the whole range offset..offset+bytes lies inside memory.
            // Checking bytes against size minus offset, after offset <= size, keeps the sum from
            // overflowing. With 2097152 bytes, offset 2097150 gives a pointer for 2 bytes and
            // nullptr for 3.
            return offset <= memory.size() && bytes <= memory.size() - offset ? memory.data() + offset : nullptr;
        });
    }
};

} // namespace simwin
