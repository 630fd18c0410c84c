// The simulator reads its panels from the shipped catalogue.
#include "device/sim/CatalogueSimPanels.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// Loads the catalogue shipped under the program directory. Panel 1143 must have a positive size
// and a plug-in file under SimDLLs named after its controller; panels 2055 and 1999 must not be
// found.
TEST(CatalogueSimPanels, DefaultPanelHasABuiltPlugIn)
{
    const TPanelsAndControllers catalogue(vylatest::ProgramDir() +
                                          QStringLiteral("/Data/Projects/Info/PanelsAndControllers.vylp-cinfo"));
    const TCatalogueSimPanels panels(catalogue);
    const auto entry = panels.FindPanel(1143);
    ASSERT_TRUE(entry.has_value());
    EXPECT_GT(entry->width, 0);
    EXPECT_GT(entry->height, 0);
    EXPECT_GE(entry->simFeatures, 0);
    // The controller name comes from the chip id and its family, and the .so suffix is appended to
    // form the file name.
    const QString plugin = QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(entry->chipId), entry->chipId));
    EXPECT_TRUE(QFileInfo(vylatest::ProgramDir() + QStringLiteral("/SimDLLs/") + plugin + QStringLiteral(".so")).isFile())
        << plugin.toStdString();
    EXPECT_FALSE(panels.FindPanel(2055).has_value());
    EXPECT_FALSE(panels.FindPanel(1999).has_value());
}
