#pragma once
// Makes the project files the program ships: one empty project per
// controller family with that family's default setup (the files a new
// project starts from) and one small sample project per family for the
// new-project gallery. Needs a running application object (the compile
// runs on a worker).
#include <QString>

#include <cstdint>
#include <vector>

// Writes the default files into `defaultsFolder` and the samples into
// `samplesFolder`; false with the reason when one could not be written.
bool WriteDefaultProjects(const QString &defaultsFolder, const QString &samplesFolder, QString &error);

// Writes the Java sample into `samplesFolder`: a QKM75xx project with touch
// on whose Java App is the one the installed Java App provider holds (its
// files are stored relative to the folder).
bool WriteTouchSampleProject(const QString &samplesFolder, QString &error);

// The Java sample's names: its project file and, below the samples folder,
// its App's one source file.
namespace TouchSample {
inline constexpr char kProjectFile[] = "Sample-TouchBox.vylp-flash";
inline constexpr char kSource[] = "TouchBox/TouchBox.java";
inline constexpr char kMainClass[] = "TouchBox";
} // namespace TouchSample

// The sample project's file name of a family.
QString SampleFileName(int family);

// What the start-up macro of the QKM75xx sample draws (colours as R, G, B;
// places in display pixels; the graphic "Frame" is 16 x 8 with a one-pixel
// border in the ink colour on the box colour).
namespace SampleMacro {
inline constexpr uint8_t kScreen[3] = {0x10, 0x30, 0x60};
inline constexpr uint8_t kBox[3] = {0xE0, 0x80, 0x20};
inline constexpr uint8_t kInk[3] = {0xF8, 0xF8, 0x00};
inline constexpr int kBoxX = 40, kBoxY = 30, kBoxWidth = 120, kBoxHeight = 80;
inline constexpr int kFrameX = 220, kFrameY = 100, kFrameWidth = 16, kFrameHeight = 8;
// The macro as the command editor shows it.
QString Text();

// Test window: lets the tests look inside; the program does not call these.
// The macro's bytes.
std::vector<uint8_t> Bytes();
} // namespace SampleMacro
