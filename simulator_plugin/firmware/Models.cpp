#include "simulator_plugin/firmware/ModelConstants.h"

#include "simulator_plugin/display/PanelTable.h"

namespace simfw {

// The reply work buffer holds a coded row of the line buffer's width in its
// true worst case behind the two length bytes: 2 + MaxCodedLineBytes(1280)
// = 2582 and 2 + MaxCodedLineBytes(1024) = 2066; a raw read takes at most
// (work buffer - 6) / 2 pixels.
// The Java VM rows and the VM itself exist in the two larger builds.
const TModelConstants kModelQKM7550 = {"QKM7550", "5.70", 0x60100000u, 0x1F00000u, 0x10, 2582, 2560, 1280, 35,
                                       true, false, true, &kPanelsQKM7550, "32"};
const TModelConstants kModelQKT6390 = {"QKT6390", "5.08", 0x90000000u, 0x7FA0000u, 0x30, 2066, 2048, 1024, 22,
                                       true, true, true, &kPanelsQKT6390, "128"};
// The older revision of these two is not settled; they take the QKT6390
// column without the Java rows until the table says otherwise.
const TModelConstants kModelQKT6380 = {"QKT6380", "4.72", 0x90000000u, 0x1FF4000u, 0x30, 2066, 2048, 1024, 22,
                                       false, true, false, &kPanelsQKT6380, "32"};
const TModelConstants kModelQKT6350 = {"QKT6350", "4.72", 0xC0000000u, 0x200000u, 0x30, 2066, 2048, 1024, 22,
                                       false, true, false, &kPanelsQKT6350, "2"};

} // namespace simfw
