/*
 * Pure helpers for tab captions and close decisions, sharing no state; captions carry a leading
 * "*" while modified, and answers use 6 Yes, 7 No, 2 Cancel.
 */
#include "java/editor/text/TabRules.h"

#include <algorithm>

QString StripModifiedMark(const QString &caption)
{
    return caption.startsWith(QLatin1Char('*')) ? caption.mid(1) : caption;
}

QString WithModifiedMark(const QString &caption)
{
    return caption.startsWith(QLatin1Char('*')) ? caption : QLatin1Char('*') + caption;
}

QString UntitledCaption(int number)
{
    return QStringLiteral("*untitled_%1").arg(number);
}

int NextUntitledNumber(const std::vector<TTabNameInfo> &tabs)
{
    int value = 0;
    for (const TTabNameInfo &tab : tabs) {
        if (tab.hasFile)
            continue;
        const int underscore = int(tab.caption.lastIndexOf(QLatin1Char('_')));
        bool ok = false;
        const int n = tab.caption.mid(underscore + 1).toInt(&ok, 10);
        // Each untitled tab lifts the value past both its own number and the running value:
        // captions "_1" and "_3" give 2, then 4; a caption without a number just adds one.
        value = ok ? std::max(value, n) + 1 : value + 1;
    }
    return value;
}

bool ClosesAfterAnswer(int answer, int saveResult)
{
    if (answer == 7)
        return true;
    if (answer == 6)
        return saveResult == 6;
    return false;
}

int ExitAnswerAfterSaves(int answer, bool allSaved)
{
    if (answer != 6)
        return answer;
    return allSaved ? 6 : 2;
}
