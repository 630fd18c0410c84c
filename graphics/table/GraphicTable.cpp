// Names, descriptions, frame choice, repetitions and the disabled flag of
// the project's graphics.
#include "graphics/table/MyGraphics.h"

#include "foundation/Characters.h"
#include "foundation/FileNames.h"
#include "project/CheckedAccess.h"
#include "project/Device.h"
#include "project/EEProm.h"

void TMyGraphics::SetGraphicName(int32_t index, const QString &name)
{
    // Checked against both the graphic count and the list length, so neither may be exceeded.
    if (index < 0 || index >= GetGraphicCount() || size_t(index) >= project_.graphics.size())
        return;
    // An unchanged name leaves the project's modified flag as it is.
    if (GetGraphicName(index) == name)
        return;
    // The ANSI page is a single-byte page, so 31 bytes never split a
    // character; the 32nd byte stays 0.
    const QByteArray bytes = UnicodeToCodePage(name, 0);
    // The shorter result is stored as it is; longer text loses everything past byte 31.
    project_.graphics[size_t(index)].entry.set_graphic_name(bytes.left(31));
    project_.SetModified(true);
}

QString TMyGraphics::GetGraphicSizeText(int32_t index) const
{
    // The size is the graphic's size in device form for the project's target family.
    const int32_t bytes = project_.CalcGraphSize(index, TEEProm::FORM_DEVICE, true, project_.Device().target_family);
    return FormatByteSize(uint32_t(bytes), false, false);
}

QString TMyGraphics::GetGraphicInfoText()
{
    const graphic_qkt52xx_t &g = CurrentRecord();
    static const char *const modes[] = {"Monochrome", "8 bit color", "16 bit color", "Unknown colors"};
    // The text is the colour mode, " animated" when animated, the size in pixels, the frame count
    // for animations, then the byte size on its own line.
    QString text = QString::fromLatin1(modes[g.entry.colour_mode()]);
    const bool animated = IsAnimated();
    if (animated)
        text += QStringLiteral(" animated");
    text += QStringLiteral("\n%1 x %2 px").arg(g.entry.width()).arg(g.entry.height());
    if (animated)
        text += QStringLiteral(", %1 frames").arg(int(GetLastFrameIndex()) + 1);
    text += QLatin1Char('\n');
    text += GetGraphicSizeText(CurrentGraphic);
    return text;
}

void TMyGraphics::SelectFrame(uint16_t frame)
{
    const uint16_t last = GetLastFrameIndex();
    // Clamps to the last frame: last 3, frame 7 selects 3.
    CurrentFrame = frame > last ? last : frame;
}

uint16_t TMyGraphics::GetRepetitions()
{
    // A still graphic reports 0 repetitions, and SetRepetitions ignores it.
    if (!IsAnimated())
        return 0;
    return CurrentRecord().animation.repetitions();
}

void TMyGraphics::SetRepetitions(uint16_t count)
{
    if (!IsAnimated())
        return;
    graphic_qkt52xx_t &g = CurrentRecord();
    if (g.animation.repetitions() == count)
        return;
    g.animation.set_repetitions(count);
    project_.SetModified(true);
}

bool TMyGraphics::IsGraphicDisabled() const { return CurrentRecord().entry.disabled(); }

void TMyGraphics::SetGraphicDisabled(bool disabled)
{
    graphic_qkt52xx_t &g = CurrentRecord();
    if (g.entry.disabled() == disabled)
        return;
    g.entry.set_disabled(disabled);
    project_.SetModified(true);
    // The disabled flag changes the project's memory use, so the size is recomputed after marking
    // the change.
    UpdateProjectSize();
}
