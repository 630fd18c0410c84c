#pragma once
// The one entry for turning a picture file into a project graphic: adding a
// new graphic, replacing one with a newly chosen file, or refreshing one
// from its stored source file with other conversion settings.
#include "graphics/convert/Fitting.h"
#include "graphics/import/GraphicFileReader.h"
#include "project/ProjectServices.h"

#include <QString>

#include <cstdint>
#include <functional>

class IProjectFileNames;
class TEEProm;
class TMyGraphics;

// The program options the import reads (the options dialog owns them).
struct TImportOptions {
    int Color8Bit = 1;
    int Dither8Bit = 0;
    int Color16Bit = 2;
    int Dither16Bit = 0;
    // Temporary files at a save: 0 ask, 1 delete, 2 keep.
    int TempGraphFiles = 0;
    // The folder of the temporary graphic files; empty: none chosen.
    QString TempGraphPath;
};

// Message-box answers of AskRemoveTemporaryFiles.
enum : int { TEMP_FILES_DELETED = 6, TEMP_FILES_KEPT = 7, TEMP_FILES_CANCELLED = 2 };

class TGraphicImport : public IGraphicSources {
public:
    // document: the open project's file names for finding moved source
    // files (none: only the stored path and the temporary folder).
    TGraphicImport(TMyGraphics &graphics, TEEProm &project, const IProjectFileNames *document = nullptr);

    // colourMode -1: add (index < 0) or replace the graphic at index, with
    // the mode and dither value from the options, written back with the
    // mode used; any other colour mode: refresh the graphic at index. True when the graphic
    // was loaded; false after one message saying why. A failed call changes
    // nothing in the project, except that a refresh whose file is found
    // nowhere clears the graphic's has_source_file. Replace and refresh
    // with an index outside the graphics raise "LoadImage: Index is out of
    // bounds".
    bool LoadImage(int32_t index, const QString &fileName, TSelectionRect selection, int32_t &colourMode,
                   uint8_t dither, bool scaleDown);

    // The picture the Select Image Area dialog showed for `fileName`, read
    // as the import converts it (not flattened for display): the next add
    // or replace of that file takes it instead of reading the file a second
    // time, so the graphic is what the user saw even when the file changed
    // meanwhile. Any call of LoadImage uses the offer up.
    void OfferPicture(const QString &fileName, const TSourcePicture &picture);

    // Whether the file exists and has one of the extensions the drop
    // targets accept.
    static bool IsSupportedImageFile(const QString &fileName);

    // ---- temporary files and removal
    // Only a regular file with a temporary name lying directly in the
    // temporary folder counts: a project file names no other file for
    // deletion.
    bool IsTemporaryFile(int32_t index) const;
    // True when the file was deleted; the graphic then has no source file.
    bool DeleteTemporaryFile(int32_t index);
    // Applies TempGraphFiles to every temporary file of the project, asking
    // when it says so: TEMP_FILES_DELETED, TEMP_FILES_KEPT or
    // TEMP_FILES_CANCELLED (the project must not be saved).
    int AskRemoveTemporaryFiles() override;
    // Removes graphic `index` with its file information and temporary file.
    // The start-up picture stays on the same graphic; removing that graphic
    // leaves the project without one. The selection is the caller's.
    bool RemoveGraphic(int32_t index);

    // ---- source files
    // The first existing of: the path; the same place relative to the
    // project file when the project was saved elsewhere; a temporary file
    // of that name in the temporary folder. Empty when none exists.
    QString ResolveGraphicPath(const QString &path) const;
    bool HasSourceFile(int32_t index) const;
    bool CurrentHasSourceFile() const;
    // The native path, or empty text when the graphic has no source file.
    QString GetSourceFileName(int32_t index) const;
    // Of the selected graphic.
    uint8_t GetDither() const;
    int32_t GetColorMode() const;
    bool CanDither() const;
    bool CanChangeColorMode() const;
    // Clears has_source_file of every graphic whose file is found nowhere.
    void CheckSourceFiles();

    // ---- converting again from the source file
    bool ReloadGraphic(int32_t index, int32_t &colourMode, uint8_t dither);
    // The selected graphic with all its stored options; a stored colour mode
    // that no conversion knows gives way to the graphic's own.
    bool ReloadCurrentGraphic();
    // Of the selected graphic; a value out of range, the value it has or a
    // graphic that does not allow the change does nothing. True when the
    // graphic was converted again.
    bool SetDither(uint8_t dither);
    bool SetColorMode(int32_t colourMode);

    // ---- what the project file asks of the graphics
    void CheckSourceFiles(TEEProm &project) override;
    bool DisplaySize(int32_t &width, int32_t &height) override;

    // The options in force; the default answers the built-in defaults.
    std::function<TImportOptions()> Options;

    // The reader of the Select Image Area dialog, until the dialog owns one.
    TGraphicFileReader Reader;

private:
    TImportOptions CurrentOptions() const { return Options ? Options() : TImportOptions(); }

    QString offeredFile_;
    TSourcePicture offered_;

    TMyGraphics &Graphics;
    TEEProm &Project;
    const IProjectFileNames *Document;
};
