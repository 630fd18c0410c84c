#pragma once
// What the project model needs to know of the Java IDE: whether its project
// holds a Java App, how many flash bytes the App's binaries take, and the
// Java section of a flash image. The Java IDE installs the answer; with
// none installed there is no Java App.
#include <QString>
#include <cstdint>
#include <span>

class IJavaAppProvider {
public:
    virtual ~IJavaAppProvider() = default;
    virtual bool HasJavaApp() const = 0;
    // Bytecode length + 263 for every checked, non-empty binary.
    virtual uint32_t GetJavaBinariesSize() const = 0;

    // The Java section of a flash image. The defaults answer "no Java App".
    // False when the target does not take the open Java App.
    virtual bool IsJavaEnabled() const { return true; }
    // The main binary is valid and holds bytecode.
    virtual bool HasJavaBytecode() const { return false; }
    // Binaries that are valid and hold bytecode: the section's slot count.
    virtual uint32_t CountJavaBinaries() const { return 0; }
    // Writes the section into `section`, which runs from its (4-aligned)
    // start up to where the image's trailing signature goes; `address` is
    // where the controller sees the section's first byte. It never writes
    // outside the span. On failure it tells the user ("Error creating java
    // binary") through the message-box hand-over and returns false.
    virtual bool WriteJavaSection(std::span<uint8_t> section, uint32_t address)
    {
        (void)section;
        (void)address;
        return false;
    }

    // The main binary (header and bytecode) as it is written into the
    // controller's SDRAM: its size, 0 without one, and a copy of it into
    // `destination` (GetMainBinarySize bytes); false when none was written.
    virtual uint32_t GetMainBinarySize() const { return 0; }
    virtual bool WriteMainBinary(std::span<uint8_t> destination)
    {
        (void)destination;
        return false;
    }

    // The Java App in a project file's information block. The defaults
    // answer as a program without a Java App.
    // 0 without a Java App, else (number of files + 1) x 10000.
    virtual uint32_t GetProjectFileDataSize() const { return 0; }
    // Writes the App's records into `destination` (GetProjectFileDataSize
    // bytes); false when it wrote nothing. May throw when the App's files
    // cannot be saved.
    virtual bool CreateProjectFileData(std::span<uint8_t> destination, const QString &projectFile)
    {
        (void)destination;
        (void)projectFile;
        return false;
    }
    // Reads the App from the block's Java part; false when none was taken.
    virtual bool LoadProjectFileData(std::span<const uint8_t> data, const QString &projectFile)
    {
        (void)data;
        (void)projectFile;
        return false;
    }
    // Before a project is written: 4 no Java App, 3 up to date, 2 built,
    // 1 build failed, 0 left out, 5 cancelled.
    virtual int AskBuildBeforeProjectWrite(bool ask, bool noFailureBox)
    {
        (void)ask;
        (void)noFailureBox;
        return 4;
    }

    // Reads the Java section of an image into the Java project: `section`
    // runs from the section's start to the end of the loaded image, with
    // `count` slots of `entrySize` bytes. False when it cannot be read.
    virtual bool ReadJavaBinariesFromImage(std::span<const uint8_t> section, uint32_t count, uint32_t entrySize)
    {
        (void)section;
        (void)count;
        (void)entrySize;
        return false;
    }
};

IJavaAppProvider *GetJavaAppProvider();
// Installs the provider (null uninstalls); returns the previous one.
IJavaAppProvider *SetJavaAppProvider(IJavaAppProvider *provider);

// The provider's answers, false and 0 without one.
bool HasJavaApp();
uint32_t GetJavaBinariesSize();
