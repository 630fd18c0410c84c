#pragma once
// The program options the picture import works with, read from the settings
// store as the options dialog wrote them.
#include "foundation/MyRegistry.h"
#include "graphics/import/GraphicImport.h"
#include "mainwindow/dialogs/ProgramOptions.h"

inline TImportOptions ImportOptionsFromSettings(const TMyRegistry *registry)
{
    TProgramOptions options;
    options.TempGraphPath = TProgramOptions::DefaultTempGraphPath();
    if (registry)
        options.Load(*registry);
    TImportOptions import;
    import.Color8Bit = options.Color8Bit;
    import.Dither8Bit = options.Dither8Bit;
    import.Color16Bit = options.Color16Bit;
    import.Dither16Bit = options.Dither16Bit;
    import.TempGraphFiles = options.TempGraphFiles;
    import.TempGraphPath = options.TempGraphPath;
    return import;
}
