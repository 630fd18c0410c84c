#pragma once
// What the project file needs from parts of the program that sit above it:
// the image reader, the data-file writer, the graphics' source files and the
// connected panel. The main window installs the real ones at start-up; until
// then each call answers as the program without that part would, and none
// of them pretends a result.
#include <QString>
#include <cstdint>

class TEEProm;

// Replaces the image reader (the program's own is used while none is set).
class IProjectImageReader {
public:
    virtual ~IProjectImageReader() = default;
    // Turns the image in the project's flash buffer into the project; reports
    // through the project's quiet reports when they are switched on.
    virtual bool InterpretFlashImage(TEEProm &project, bool fileForm, int version, bool sdGraphics,
                                     bool useSimulatorBase) = 0;
};

// Writes data files (the graphics files' writer, installed by the program);
// without one, a data-file export fails with a message.
class IDataFileWriter {
public:
    virtual ~IDataFileWriter() = default;
    // Writes `length` bytes as a ".vyd" data file with the description.
    virtual bool ExportRawData(TEEProm &project, const QString &fileName, const QString &description,
                               const uint8_t *data, uint32_t length) = 0;
};

class IGraphicSources {
public:
    virtual ~IGraphicSources() = default;
    // After a project was opened or read back: graphics whose source file
    // is found nowhere lose their source information.
    virtual void CheckSourceFiles(TEEProm &project) = 0;
    // 6 temporary files deleted, 7 kept or none, 2 the user cancelled.
    virtual int AskRemoveTemporaryFiles() = 0;
    // The display size the graphics work with; false when it has none.
    virtual bool DisplaySize(int32_t &width, int32_t &height) = 0;
};

class IPanelInfoSource {
public:
    virtual ~IPanelInfoSource() = default;
    // The connected panel's id, value and display size in its native
    // orientation; false when the link fails.
    virtual bool QueryPanelInfo(int &id, int &value, int &width, int &height) = 0;
};

// Install (null uninstalls); each returns the previous one.
IDataFileWriter *SetDataFileWriter(IDataFileWriter *writer);
IGraphicSources *SetGraphicSources(IGraphicSources *sources);
IPanelInfoSource *SetPanelInfoSource(IPanelInfoSource *source);
IProjectImageReader *GetProjectImageReader();
IDataFileWriter *GetDataFileWriter();
IGraphicSources *GetGraphicSources();
IPanelInfoSource *GetPanelInfoSource();

// Test window: the tests look inside through these; the program does not call them.
// A seam: the program installs no image reader and uses its own; tests
// install one (null uninstalls). Returns the previous one.
IProjectImageReader *SetProjectImageReader(IProjectImageReader *reader);
