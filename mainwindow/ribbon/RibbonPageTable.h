#pragma once
// What the main window knows of each ribbon page, by the page ids of the page
// query (RibbonPage, ui/pagequery/RibbonPageQuery.h).
#include "ui/pagequery/RibbonPageQuery.h"

#include <QString>
#include <QStringList>

struct TRibbonPageInfo {
    int id;
    const char *caption;
    // Name of the page's layout files; empty: the page keeps no layout here.
    const char *layoutName;
    const char *helpTopic;
    // The name "GoRibbon:" links use for the page.
    const char *componentName;
    // The letter of the page's tab among the ribbon's shortcut hints (the
    // File entry's is the File button's).
    const char *shortCutHint;
};

// The entry of a page id; ids outside 0...RibbonPage::kCount - 1 give the Graphics entry's shape
// with empty texts.
const TRibbonPageInfo &RibbonPageInfo(int id);
bool IsRibbonPageId(int id);
// Component names indexed by page id.
QStringList RibbonPageComponentNames();
// The help topic for what the user sees: the File view, else the page.
QString RibbonHelpTopic(int activePage, bool fileViewShown);

#include <QRect>

// The main window's default place: dpi is the form's dots per inch. With
// defaultSize the window gets 1070 x 770 (scaled), else it keeps `size`.
// Left is 10 when less than 510 would remain beside the window, else the
// window sits centred in the width left after 510; top centres it, or 10.
QRect CenteredOnWorkArea(const QRect &workArea, int dpi, bool defaultSize, const QSize &size);

#include <QMargins>

// The first start's place (nothing stored yet): the default size (1070 x
// 770 scaled), no larger than the work area leaves for it, and the window
// with its frame centred on the work area. Gives the window's own
// rectangle; frame is what the window manager adds around it.
QRect FirstStartPlace(const QRect &workArea, int dpi, const QMargins &frame);
