#pragma once
// The open project as a file the user owns: opening ".vylp-flash" files
// (and older forms), saving them with their file-information block,
// exporting the device-form image as a raw flash file or a data file, new
// projects from the per-family default files, and taking over an image read
// back from a panel. The image compiler and reader run on a worker thread
// while the GUI thread waits and keeps timers and repaints going.
#include "project/ProjectFileNames.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TDevice;
class TEEProm;
class TDeferredJava;
class IJavaAppProvider;

struct project_file_header_t {
    static constexpr size_t Size = 32;
    std::array<uint8_t, Size> bytes{};

    uint32_t version() const { return U32(16); }
    uint32_t data_length() const { return U32(20); }
    uint32_t header_size() const { return U32(24); }
    uint32_t flags() const { return U32(28); }
    bool HasFileInfo() const { return (flags() >> 16) == 0x8100; }

    // The header written for an image of `dataLength` bytes.
    static project_file_header_t ForSave(uint32_t dataLength);
    // What an old bare image stands for.
    static project_file_header_t ForBareImage();

private:
    uint32_t U32(size_t at) const
    {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
};

// A project file read and checked into a container of its own, with a copy
// of the target model it names. The open project is not touched until the
// read is adopted (TProject::Adopt); a failed read leaves only the reason.
struct TProjectFileRead {
    // Starts from the current target model (the reader changes the copy).
    explicit TProjectFileRead(const TDevice &current);
    ~TProjectFileRead();
    TProjectFileRead(const TProjectFileRead &) = delete;
    TProjectFileRead &operator=(const TProjectFileRead &) = delete;

    QString file_name;
    std::unique_ptr<TDevice> device;
    std::unique_ptr<TEEProm> content;
    project_file_header_t header;
    int64_t file_size = 0;
    QString saved_path;
    int32_t display_width = 0;
    int32_t display_height = 0;
    // The Java App's parts of the file, handed to the Java IDE on adoption
    // (the IDE holds the open project's App until then).
    std::unique_ptr<TDeferredJava> java;
};

class TProject : public IProjectFileNames {
public:
    // Binds the project object's events to this object's.
    explicit TProject(TEEProm &project);
    ~TProject() override;
    TProject(const TProject &) = delete;
    TProject &operator=(const TProject &) = delete;

    enum { SAVE_PROJECT = 0, SAVE_RAW_FLASH = 1, SAVE_DATA_FILE = 2 };
    enum { KIND_NEW = 1, KIND_FILE = 2, KIND_SAMPLE = 3, KIND_DEMO = 4 };

    QString file_name;
    QString saved_path;
    QString short_name;
    bool is_open = false;

    std::function<void(TProject &)> OnModifiedChange;
    std::function<void(TProject &)> OnChange;
    std::function<void(TProject &)> OnBeforeCompile;
    std::function<void(TProject &)> OnAfterRead;
    std::function<bool()> OnCloseQuery;
    std::function<void(const QString &)> OnStatusText;

    int32_t display_width = 0;
    int32_t display_height = 0;

    project_file_header_t file_header;
    bool interpret_result = false;
    bool compile_result = false;
    QString job_error_detail;
    QString job_error_heading;
    std::atomic<bool> job_done{false};
    int save_mode = SAVE_PROJECT;

    // Where the default project files lie; empty: the program's
    // "Data/Projects/Defaults/".
    QString defaults_folder;

    TEEProm &Project() const { return project_; }
    QString FileName() const override { return file_name; }
    QString SavedPath() const override { return saved_path; }

    bool Interpret(int64_t dataSize, bool fileForm, int version, bool sdGraphics, bool useSimulatorBase);
    // Reads the file and its image into a container of its own; the open
    // project stays as it is. Null on failure, with the reason as a
    // sentence ("This is not a project file.", "The file ends early at
    // byte 120.", "Graphic 3 is damaged.").
    std::unique_ptr<TProjectFileRead> ReadProjectFile(const QString &fileName, QString &reason);
    // The box text of a failed read: it names the file and the reason.
    static QString ReadFailureText(const QString &fileName, const QString &reason);
    // Replaces the project by what was read (kind as for Open).
    void Adopt(TProjectFileRead &read, int kind);
    // ReadProjectFile, then Adopt; a failure shows ReadFailureText and
    // leaves the project unchanged. The main window takes the two steps
    // itself, to close the open project between them; the benches and the
    // tests open in one call.
    bool Open(const QString &fileName, int kind);
    bool AfterRead();
    void SetFileName(const QString &fileName);
    void SetDisplaySize(int32_t width, int32_t height);
    bool IsModified() const;
    bool SaveToFile(const QString &fileName, int mode);
    bool Save(const QString &fileName);
    bool SaveCurrent() { return Save(file_name); }
    bool ExportAs(const QString &fileName, int mode);
    // The default project of the model's family (else the connected, the
    // target or the default family's); empty when no family is known.
    QString TemplateFileFor(int modelId) const;
    static QString NoFamilyText();
    // Adopts a read default project as a new, unnamed project for the model.
    void AdoptNew(TProjectFileRead &read, int modelId);
    bool NewFromTemplate(int modelId);
    void Close();

    // Runs the job on a worker thread; the GUI thread keeps dispatching
    // everything but user input until the job has set job_done.
    void RunInThread(const std::function<void()> &job);
    void InterpretJob();
    // The job's reading into another container with its own target model;
    // the Java section goes to `java`.
    void InterpretJobInto(TEEProm &target, IJavaAppProvider *java);
    void CompileJob();

    static QString DefaultFileName(int family);
    QString DefaultsFolder() const;

    // Thresholds of the busy pop-up.
    static constexpr int64_t InterpretBusyLimit = 1000000;
    static constexpr int64_t SaveBusyLimit = 500000;

private:
    void SetTitle(const QString &fileName);
    bool ReadImage(const QString &fileName, project_file_header_t &headerOut, TEEProm &target, int64_t &fileSizeOut,
                   QString &reason, bool &invalid);
    // False, with the reason, when the file ends inside the block.
    bool ReadFileInfo(TProjectFileRead &read, QString &reason);
    bool WriteOutput(const QString &fileName, int mode);
    void ReloadGraphics();

    TEEProm &project_;
    // The interpret job's arguments.
    bool job_file_form_ = false;
    int job_version_ = 0;
    bool job_sd_graphics_ = false;
    bool job_simulator_base_ = false;
};
