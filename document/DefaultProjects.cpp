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
                eeprom.SetDescription(QStringLiteral("Sample project"));
            }
            eeprom.DataChanged();
            if (!SaveBare(project, sample ? samplesFolder : defaultsFolder,
                          sample ? SampleFileName(family) : TProject::DefaultFileName(family), error))
                return false;
        }
    }
    return true;
}
