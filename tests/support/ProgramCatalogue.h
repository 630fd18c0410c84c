#pragma once
// The panel and controller catalogue of the build's data folder, installed as
// the program's catalogue while the object lives; the one before comes back
// when it goes.
#include "project/PanelsAndControllers.h"
#include "tests/support/TestEnvironment.h"

namespace vylatest {

class TProgramCatalogue {
public:
    TProgramCatalogue()
        : catalogue_(ProgramDir() + "/Data/Projects/Info/PanelsAndControllers.vylp-cinfo"),
          previous_(PanelsAndControllers)
    {
        PanelsAndControllers = &catalogue_;
    }
    ~TProgramCatalogue() { PanelsAndControllers = previous_; }
    TProgramCatalogue(const TProgramCatalogue &) = delete;
    TProgramCatalogue &operator=(const TProgramCatalogue &) = delete;

    TPanelsAndControllers *Get() { return &catalogue_; }

private:
    TPanelsAndControllers catalogue_;
    TPanelsAndControllers *previous_;
};

} // namespace vylatest
