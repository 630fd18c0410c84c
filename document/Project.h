#pragma once
// The open project as a file the user owns: opening ".vylp-flash" files
// (and older forms), saving them with their file-information block,
// exporting the device-form image as a raw flash file or a data file, new
// projects from the per-family default files, and taking over an image read
// back from a panel. The image compiler and reader run on a worker thread
// while the GUI thread waits and keeps timers and repaints going.
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class TEEProm;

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

class TProject {
public:
    // Binds the project object's events to this object's.
    explicit TProject(TEEProm &project);
    ~TProject();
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

    bool LoadFromFile(const QString &fileName, project_file_header_t &headerOut, TEEProm *project,
                      int64_t &fileSizeOut);
    bool ReadFileInfo(const QString &fileName, const project_file_header_t &header);
    bool Interpret(int64_t dataSize, bool fileForm, int version, bool sdGraphics, bool useSimulatorBase);
    bool Open(const QString &fileName, int kind);
    bool AfterRead();
    void SetFileName(const QString &fileName);
    void SetDisplaySize(int32_t width, int32_t height);
    bool IsModified() const;
    bool SaveToFile(const QString &fileName, int mode);
    bool Save(const QString &fileName);
    bool SaveCurrent() { return Save(file_name); }
    bool ExportAs(const QString &fileName, int mode);
    bool NewFromTemplate(int modelId);
    void Close();

    // Runs the job on a worker thread; the GUI thread keeps dispatching
    // everything but user input until the job has set job_done.
    void RunInThread(const std::function<void()> &job);
    void InterpretJob();
    void CompileJob();

    static QString DefaultFileName(int family);
    QString DefaultsFolder() const;

    // Thresholds of the busy pop-up.
    static constexpr int64_t InterpretBusyLimit = 1000000;
    static constexpr int64_t SaveBusyLimit = 500000;

private:
    void SetTitle(const QString &fileName);
    bool WriteOutput(const QString &fileName, int mode);
    void ReloadGraphics();

    TEEProm &project_;
    // The interpret job's arguments.
    bool job_file_form_ = false;
    int job_version_ = 0;
    bool job_sd_graphics_ = false;
    bool job_simulator_base_ = false;
};
