/*
 * Checks names and paths against the SD card's 8.3 rules using plain ASCII tests. Paths are split
 * at either separator, from the last part back to the first.
 */
#include "foundation/SdNames.h"


bool IsValidNameChar(QChar c, bool pathCharsAllowed)
{
    const char16_t u = c.unicode();
    // The range "#" to ")" takes the characters # $ % & ' ( ). Any non-ASCII character fails.
    if (u == u'!' || (u >= u'#' && u <= u')') || u == u'-' || (u >= u'0' && u <= u'9') || u == u'@'
        || (u >= u'A' && u <= u'Z') || u == u'_' || (u >= u'a' && u <= u'z') || u == u'~')
        return true;
    return pathCharsAllowed && (u == u'.' || u == u'/' || u == u'\\');
}

bool IsValidNameText(const QString &text, int maxLength)
{
    if (text.size() > maxLength)
        return false;
    for (QChar c : text) {
        if (!IsValidNameChar(c, false))
            return false;
    }
    return true;
}

bool IsValid83Name(const QString &name)
{
    if (name.isEmpty())
        return false;
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return IsValidNameText(name, 8);
    // Only the first dot splits, so in "A.B.C" the extension is "B.C", and its dot makes it fail.
    return IsValidNameText(name.mid(dot + 1), 3) && IsValidNameText(name.left(dot), 8);
}

bool IsValid83Path(const QString &path)
{
    // From the last part to the first, each split where SplitFilePath would.
    qsizetype end = path.size();
    // For "/DIR/FILE.TXT" the parts checked are "FILE.TXT", then "DIR". In "A//B" the empty middle
    // part fails.
    while (end > 0) {
        qsizetype at = end - 1;
        while (at >= 0 && path[at] != u'/' && path[at] != u'\\')
            --at;
        if (!IsValid83Name(path.mid(at + 1, end - at - 1)))
            return false;
        end = at < 0 ? 0 : at;
    }
    return true;
}

bool IsValidShortPath(const QString &path)
{
    if (path.isEmpty())
        return true;
    if (path.size() >= 260)
        return false;
    QString rest = path;
    // Without this chop, a trailing separator would leave an empty last part, which IsValid83Path
    // rejects.
    if (rest.endsWith(u'/') || rest.endsWith(u'\\'))
        rest.chop(1);
    return IsValid83Path(rest);
}
