#pragma once
// What the image reader's tests share: a compiled project in both forms, a
// second project that reads an image back, checksum repair after a change,
// and the comparison that leaves out the fields holding image positions.
#include "image_compiler/ImageReader.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"
#include "project/LinkState.h"

#include "command_editor/codec/InterpretCommand.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace imagetest {

struct TImage {
    std::vector<uint8_t> bytes;
    bool fileForm = true;
    uint32_t base = 0;
};

// The trailer's offset of a newer-family image, or -1 when it points
// outside.
int64_t TrailerOffset(const TImage &image);
// Makes the byte sum up to the trailer zero again through the checksum
// byte, when the trailer still points inside.
void FixChecksum(TImage &image);

// Records what the reader hands to the Java source.
class TestJavaSource : public IJavaAppProvider {
public:
    std::vector<std::vector<uint8_t>> binaries; // what the compile writes
    bool answer = true;
    int reads = 0;
    uint32_t lastCount = 0;
    uint32_t lastEntrySize = 0;
    std::vector<uint8_t> lastSection;

    bool HasJavaApp() const override { return !binaries.empty(); }
    uint32_t GetJavaBinariesSize() const override;
    bool HasJavaBytecode() const override { return !binaries.empty(); }
    uint32_t CountJavaBinaries() const override { return uint32_t(binaries.size()); }
    bool WriteJavaSection(std::span<uint8_t> section, uint32_t address) override;
    bool ReadJavaBinariesFromImage(std::span<const uint8_t> section, uint32_t count, uint32_t entrySize) override;
};

struct TestSimulatorLink : ILinkState {
    uint32_t base = 0x40000000;
    bool IsSimulatorTarget() const override { return true; }
    uint32_t SimulatorFlashBase() const override { return base; }
};

// Items whose text and bytes agree both ways through the codec.
message_qkt52xx_t CodecItem(const TDevice &device, const QByteArray &name, const QString &text, int kind,
                            uint16_t codePage);

// Zeroes what holds image positions or is rebuilt by the reader, so that
// a project and its read-back compare equal.
void NormaliseForCompare(TEEProm &project);

// A project with every kind of graphic, font, macro and message.
void FillProject(TEEProm &project, const TDevice &device);

// The image the compiler just built into `project`.
TImage TakeImage(const TEEProm &project, bool fileForm);
// Puts an image into a project's buffer (buffer_size = its length).
void LoadImage(TEEProm &project, const TImage &image);

} // namespace imagetest
