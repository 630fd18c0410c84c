#pragma once
// The code-page selectors: the list of installed single-byte pages that can
// stand for macro, message and font text (built once per run), filling a
// selector, choosing a page by number or the ANSI page, reading the number
// back, and each selector's recent choices in the settings store.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TOfficeSelector;

struct TCodePage {
    unsigned CodePage = 0;
    QString Name; // begins with the number and a blank
};

// A page as the enumeration offers it.
struct TCodePageCandidate {
    unsigned CodePage = 0;
    QString Name;
    int MaxCharSize = 1; // 0: the page cannot be described
};

// Text of bytes read in a page (for the filter's checks).
using TCodePageDecoder = std::function<QString(const QByteArray &bytes, unsigned page)>;

// The filter: single-byte, describable pages, sorted ascending, without
// 65000/65001, pages whose 0x20 is no blank and pages that turn 0x30 0xB0
// into "00".
std::vector<TCodePage> BuildCodePageList(const std::vector<TCodePageCandidate> &candidates,
                                         const TCodePageDecoder &decode);
// The program-wide list, built by the first call from this machine's pages.
const std::vector<TCodePage> &CodePageList();

void FillCodePageList(TOfficeSelector *selector);
// Selects the ANSI page's item and returns the ANSI page.
int SelectSystemCodePage(TOfficeSelector *selector);
// The number at the start of the selector's text; 0 when none.
int GetSelectedCodePage(TOfficeSelector *selector);
bool SelectCodePageItem(TOfficeSelector *selector, const QString &text, bool prefixOnly);
// 0 stands for the ANSI page. A page without item leaves "N (???)" as the
// text and returns false.
bool SelectCodePage(TOfficeSelector *selector, int number);
void SaveRecentCodePages(TOfficeSelector *selector);
bool LoadRecentCodePages(TOfficeSelector *selector);

// Comma text with a strict delimiter: only commas separate; an entry
// holding a comma or a quote is quoted with its quotes doubled.
QString ToCommaText(const QStringList &entries);
QStringList FromCommaText(const QString &text);

// Test window: lets the tests look inside; the program does not call these.
// How often the machine's pages were enumerated (once per run).
int CodePageEnumerations();
