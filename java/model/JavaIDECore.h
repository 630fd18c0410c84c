#pragma once
// The Java IDE's part that needs no window: it owns the one Java App, its
// set of binaries, the Java-available state and the build option, and
// answers the project model's questions about the App (the flash image's
// Java section, the project file's Java block, the question whether to
// build before a project is written). The IDE frame forwards to it.
//
// The image compiler and reader call the section operations on their
// worker thread while the GUI thread waits; the binaries are guarded by
// one mutex for that.
#include "java/model/JavaBinary.h"
#include "java/model/JavaProject.h"
#include "project/JavaAppProvider.h"

#include <functional>
#include <memory>
#include <mutex>

class TJavaIDECore : public IJavaAppProvider {
public:
    TJavaIDECore();
    ~TJavaIDECore() override;

    TJavaProject &Project() { return *project_; }
    TJavaBinariesVector &Binaries() { return binaries_; }
    std::mutex &BinariesMutex() { return mutex_; }

    // Whether the target controller runs Java; unset, the effective model of
    // the open project is asked each time.
    void SetJavaAvailableQuery(std::function<bool()> query) { available_ = std::move(query); }

    // IJavaAppProvider
    bool HasJavaApp() const override;
    uint32_t GetJavaBinariesSize() const override;
    bool IsJavaEnabled() const override;
    bool HasJavaBytecode() const override;
    uint32_t CountJavaBinaries() const override;
    bool WriteJavaSection(std::span<uint8_t> section, uint32_t address) override;
    uint32_t GetProjectFileDataSize() const override;
    bool CreateProjectFileData(std::span<uint8_t> destination, const QString &projectFile) override;
    bool LoadProjectFileData(std::span<const uint8_t> data, const QString &projectFile) override;
    int AskBuildBeforeProjectWrite(bool withNote, bool quiet) override;
    bool ReadJavaBinariesFromImage(std::span<const uint8_t> section, uint32_t count, uint32_t entrySize) override;

    // The stand-alone Java download of the main binary (slot form, address 0).
    uint32_t GetMainBinarySize() const override;
    bool WriteMainBinary(std::span<uint8_t> buffer) override;

    // What the write action expects of the question: 1 the build failed,
    // 5 cancelled, 0 anything else (go on).
    int AskBuildBeforeWriteAction();
    // Removes the App and its built code.
    void RemoveJavaApp();
    // After the project file's Java block was read (on the reader's thread):
    // whether an App came with it, and the project file.
    std::function<void(bool loaded, const QString &projectFile)> OnProjectFileDataLoaded;

private:
    bool MainBinaryHasBytecode() const;

    TJavaBinariesVector binaries_;
    std::unique_ptr<TJavaProject> project_;
    mutable std::mutex mutex_;
    std::function<bool()> available_;
};
