#pragma once
// The fixed numbering of the main window's ribbon pages. A page keeps its id
// whichever other pages exist, so links, layouts and the page query name the
// same page in every build of the program.
#include <QString>
#include <QStringList>

namespace RibbonPage {
enum : int { Graphics = 0, Fonts = 1, Macros = 2, Messages = 3, Java = 4, Settings = 5, Device = 6, File = 7 };
constexpr int kCount = 8;
} // namespace RibbonPage

struct TRibbonPageInfo {
    int id;
    const char *caption;
    // Name of the page's layout files; empty: the page keeps no layout here.
    const char *layoutName;
    const char *helpTopic;
    // The name "GoRibbon:" links use for the page.
    const char *componentName;
};

// The entry of a page id; ids outside 0...7 give the Graphics entry's shape
// with empty texts.
const TRibbonPageInfo &RibbonPageInfo(int id);
bool IsRibbonPageId(int id);
// Component names indexed by page id.
QStringList RibbonPageComponentNames();
// The help topic for what the user sees: the File view, else the page.
QString RibbonHelpTopic(int activePage, bool fileViewShown);
