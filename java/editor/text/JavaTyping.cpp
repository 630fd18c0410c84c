#include "java/editor/text/JavaTyping.h"

#include <QString>

namespace {
bool In(QChar c, const char *set)
{
    return !c.isNull() && QString::fromLatin1(set).contains(c);
}
} // namespace

QChar JavaClosingPartner(QChar c)
{
    switch (c.unicode()) {
    case u'"': return u'"';
    case u'\'': return u'\'';
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    default: return {};
    }
}

TJavaTyping JavaTypedChar(QChar typed, QChar prev, QChar next, bool hasSelection, bool completionOpen)
{
    // With the completion open a dot accepts the entry, inside a word too.
    if (typed == u'.' && completionOpen)
        return TJavaTyping::Accept;
    // Inside a word nothing pairs: a character before the caret and after
    // it one that is no closing character and no blank, or the text's end.
    if (!hasSelection && !prev.isNull() && !In(prev, " \n\t\r") && (next.isNull() || !In(next, "\"')}] \n\t\r")))
        return TJavaTyping::Pass;
    if (typed == next && prev != u'\\' && In(next, "\"')}]"))
        return TJavaTyping::TypeOver;
    if ((typed == u'"' && prev == u'"') || (typed == u'\'' && prev == u'\'') || prev == u'\\')
        return TJavaTyping::Pass;
    if (!JavaClosingPartner(typed).isNull())
        return TJavaTyping::Pair;
    return TJavaTyping::Pass;
}
