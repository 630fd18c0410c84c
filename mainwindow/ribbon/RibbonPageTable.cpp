/*
 * Holds one row per ribbon page, indexed by page id, for captions, layout names, help topics, link
 * names and shortcut letters. It also has two helpers that place the main window on the work area
 * for a given dpi.
 */
#include "mainwindow/ribbon/RibbonPageTable.h"

#include <algorithm>

namespace {

// Row i must describe page id i, because RibbonPageInfo indexes by id and the component names come
// out in row order.
const TRibbonPageInfo kPages[RibbonPage::kCount] = {
    {RibbonPage::Graphics, "Graphics", "Graphics", "Graphics", "GraphicsAP", "G"},
    {RibbonPage::Fonts, "Fonts", "Fonts", "Fonts", "FontsAP", "O"},
    {RibbonPage::Macros, "Macros", "Macros", "Macros", "MacrosAP", "M"},
    {RibbonPage::Messages, "Messages", "Messages", "Messages", "MessagesAP", "E"},
    {RibbonPage::Java, "Java", "", "JavaIDE", "JavaAP", "J"},
    {RibbonPage::Settings, "Settings", "Settings", "Settings", "SettingsAP", "S"},
    {RibbonPage::Device, "Device", "Device", "Device", "DeviceAP", "D"},
    {RibbonPage::File, "File", "Files", "File", "FileAP", "F"},
};

const TRibbonPageInfo kNone = {-1, "", "", "", "", ""};

} // namespace

bool IsRibbonPageId(int id) { return id >= 0 && id < RibbonPage::kCount; }

const TRibbonPageInfo &RibbonPageInfo(int id) { return IsRibbonPageId(id) ? kPages[id] : kNone; }

QStringList RibbonPageComponentNames()
{
    QStringList names;
    for (const TRibbonPageInfo &page : kPages)
        names << QString::fromLatin1(page.componentName);
    return names;
}

QString RibbonHelpTopic(int activePage, bool fileViewShown)
{
    if (fileViewShown)
        return QStringLiteral("File");
    // An out-of-range page id gives an empty topic.
    return QString::fromLatin1(RibbonPageInfo(activePage).helpTopic);
}

QRect CenteredOnWorkArea(const QRect &workArea, int dpi, bool defaultSize, const QSize &size)
{
    // Scales pixels given at 96 dpi; qint64 keeps v * dpi from overflowing int. At 144 dpi, 1070
    // becomes 1605.
    const auto scaled = [dpi](int v) { return int(qint64(v) * dpi / 96); };
    const int w = defaultSize ? scaled(1070) : size.width();
    const int h = defaultSize ? scaled(770) : size.height();
    int left = scaled(10);
    if (workArea.width() - w >= scaled(510))
        left = (workArea.width() - scaled(510) - w) / 2;
    int top = (workArea.height() - h) / 2;
    if (top < 0)
        top = 10;
    return QRect(left, top, w, h);
}

QRect FirstStartPlace(const QRect &workArea, int dpi, const QMargins &frame)
{
    const auto scaled = [dpi](int v) { return int(qint64(v) * dpi / 96); };
    const int roomW = workArea.width() - frame.left() - frame.right();
    const int roomH = workArea.height() - frame.top() - frame.bottom();
    // The size is clipped to the room inside the frame and kept at least 1. Example: 1280 x 720 at
    // 96 dpi with a frame of 8,31,8,8 gives room 1264 x 681, size 1070 x 681, left 97 + 8 = 105
    // and top 0 + 31 = 31.
    const int w = std::max(1, std::min(scaled(1070), roomW));
    const int h = std::max(1, std::min(scaled(770), roomH));
    const int left = workArea.left() + std::max(0, (roomW - w) / 2) + frame.left();
    const int top = workArea.top() + std::max(0, (roomH - h) / 2) + frame.top();
    return QRect(left, top, w, h);
}

