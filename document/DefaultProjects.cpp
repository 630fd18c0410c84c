#include "document/DefaultProjects.h"

#include "project/Device.h"
#include "project/EEProm.h"
#include "document/Project.h"

#include <QDir>

namespace {

// Family 4 has no model it could take without a connected panel.
void ChooseTarget(TDevice &device, int family)
{
    if (family == 4)
        device.SetProjectModel(55);
    else
        device.SetFamily(family);
}

graphic_qkt52xx_t SampleGraphic()
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name("Frame");
    g.entry.set_width(16);
    g.entry.set_height(8);
    frame_qkt52xx_t f;
    f.set_width(16);
    f.set_height(8);
    g.frames.push_back(f);
    // A one-pixel border in page form: 16 columns of one page.
    byte_v_t page(16, 0x81);
    page[0] = page[15] = 0xFF;
    g.bitmaps.push_back(page);
    return g;
}

// The start-up macro of the colour sample: the screen in one colour, a
// rectangle in a second and the graphic "Frame" in a third. Its numbers
// are in the header, so that whoever checks the picture computes the
// same colours and places.
message_qkt52xx_t SampleStartupMacro()
{
    using namespace SampleMacro;
    const auto word = [](byte_v_t &out, int v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    const auto command = [](byte_v_t &out, const char *letters) {
        out.push_back(0xAA);
        for (const char *c = letters; *c; ++c)
            out.push_back(uint8_t(*c));
    };
    byte_v_t d;
    command(d, "ACB");
    d.insert(d.end(), std::begin(kScreen), std::end(kScreen));
    command(d, "DE");
    command(d, "ACB");
    d.insert(d.end(), std::begin(kBox), std::end(kBox));
    command(d, "CK");
    word(d, kBoxX);
    word(d, kBoxY);
    command(d, "De");
    word(d, kBoxWidth);
    word(d, kBoxHeight);
    command(d, "ACF");
    d.insert(d.end(), std::begin(kInk), std::end(kInk));
    command(d, "CK");
    word(d, kFrameX);
    word(d, kFrameY);
    // The graphic by name: the marker word, the name, its end.
    command(d, "G");
    word(d, 0xFFFE);
    for (const char *c = "Frame"; *c; ++c)
        d.push_back(uint8_t(*c));
    d.push_back(0);

    message_qkt52xx_t macro;
    macro.set_name("Start-up picture");
    macro.set_item_number(0);
    macro.data = d;
    macro.text = SampleMacro::Text();
    return macro;
}

// Saved under the bare file name from inside the folder, so that no build
// path lands in the file-information block.
bool SaveBare(TProject &project, const QString &folder, const QString &name, QString &error)
{
    const QString previous = QDir::currentPath();
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        error = QStringLiteral("cannot use the folder %1").arg(folder);
        return false;
    }
    const bool ok = project.SaveToFile(name, TProject::SAVE_PROJECT);
    QDir::setCurrent(previous);
    if (!ok)
        error = QStringLiteral("cannot write %1").arg(name);
    return ok;
}

} // namespace

QString SampleMacro::Text()
{
    return QStringLiteral("\\iACB\\x10\\x30\\x60 \\iDE \\iACB\\xE0\\x80\\x20 \\iCK\\x00\\x28\\x00\\x1E\n"
                          "\\iDe\\x00\\x78\\x00\\x50 \\iACF\\xF8\\xF8\\x00 \\iCK\\x00\\xDC\\x00\\x64\n"
                          "\\iG\\xFF\\xFEFrame\\0");
}

byte_v_t SampleMacro::Bytes() { return SampleStartupMacro().data; }

QString SampleFileName(int family)
{
    // The family part of the default file's name.
    return TProject::DefaultFileName(family).replace(QStringLiteral("Default-Flash-"), QStringLiteral("Sample-"));
}

bool WriteDefaultProjects(const QString &defaultsFolder, const QString &samplesFolder, QString &error)
{
    for (int family = 1; family <= 4; ++family) {
        for (bool sample : {false, true}) {
            TDevice device;
            TEEProm eeprom(device, true);
            ChooseTarget(device, family);
            device.LoadDefaultSettings(eeprom.setup, 0xFFFF);
            TProject project(eeprom);
            project.is_open = true;
            if (sample) {
                eeprom.graphics.push_back(SampleGraphic());
                eeprom.GraphicCount = 1;
                eeprom.ResizeGraphicFileInfos(1);
                if (family == 4) {
                    eeprom.macros.push_back(SampleStartupMacro());
                    eeprom.setup.set_startup_macro(0);
                    eeprom.SetDescription(QStringLiteral(
                        "Sample project: at start-up its macro fills the screen in dark blue, draws an orange "
                        "rectangle and shows the graphic \"Frame\" in yellow on orange."));
                } else {
                    eeprom.SetDescription(QStringLiteral("Sample project"));
                }
            }
            eeprom.DataChanged();
            if (!SaveBare(project, sample ? samplesFolder : defaultsFolder,
                          sample ? SampleFileName(family) : TProject::DefaultFileName(family), error))
                return false;
        }
    }
    return true;
}

bool WriteTouchSampleProject(const QString &samplesFolder, QString &error)
{
    TDevice device;
    TEEProm eeprom(device, true);
    ChooseTarget(device, 4);
    device.LoadDefaultSettings(eeprom.setup, 0xFFFF);
    // The App answers touches on its own field.
    eeprom.setup.set_touch_enabled(1);
    TProject project(eeprom);
    project.is_open = true;
    eeprom.SetDescription(QStringLiteral(
        "Java sample: its App draws an orange box that is a touch field, prints \"Touch the box\" on the console and "
        "answers a touch on the box with text on the display and on the console."));
    eeprom.DataChanged();
    return SaveBare(project, samplesFolder, QString::fromLatin1(TouchSample::kProjectFile), error);
}
