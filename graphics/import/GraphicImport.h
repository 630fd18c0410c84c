#pragma once
// The one entry for turning a picture file into a project graphic: adding a
// new graphic, replacing one with a newly chosen file, or refreshing one
// from its stored source file with other conversion settings.
#include "graphics/convert/Fitting.h"
#include "graphics/import/GraphicFileReader.h"

#include <QString>

#include <cstdint>
#include <functional>

class TEEProm;
class TMyGraphics;

// The program options the import reads (the options dialog owns them).
struct TImportOptions {
    int Color8Bit = 1;
    int Dither8Bit = 0;
    int Color16Bit = 2;
    int Dither16Bit = 0;
};

class TGraphicImport {
public:
    TGraphicImport(TMyGraphics &graphics, TEEProm &project);

    // index < 0: add; otherwise replace (colourMode -1) or refresh (a given
    // colour mode). colourMode -1 takes the mode and dither value from the
    // options and is written back with the mode used. True when the graphic
    // was loaded; false after one message saying why. A failed call changes
    // nothing in the project, except that a refresh whose file is found
    // nowhere clears the graphic's has_source_file. Replace and refresh
    // with an index beyond the graphics raise "LoadImage: Index is out of
    // bounds".
    bool LoadImage(int32_t index, const QString &fileName, TSelectionRect selection, int32_t &colourMode,
                   uint8_t dither, bool scaleDown);

    // Whether the file exists and has one of the extensions the drop
    // targets accept.
    static bool IsSupportedImageFile(const QString &fileName);

    // Finds a graphic's source file; the default looks only at the path as
    // it stands. Empty when not found.
    std::function<QString(int32_t index, const QString &path)> ResolveGraphicPath;
    // The options in force; the default answers the built-in defaults.
    std::function<TImportOptions()> Options;

    // The reader of the Select Image Area dialog, until the dialog owns one.
    TGraphicFileReader Reader;

private:
    TMyGraphics &Graphics;
    TEEProm &Project;
};
