/*
 * Turns a hint template into the text to insert and the part of it to select, tracking the
 * selection as the text is built.
 */
#include "command_editor/services/HintTemplate.h"

THintInsert BuildHintInsert(const QString &templateText)
{
    THintInsert out;
    // Positions count in the built text, so that a removed bracket before
    // a mark does not shift the selection.
    for (const QChar c : templateText) {
        switch (c.unicode()) {
        case u'<': out.text += QLatin1Char('{'); break;
        case u'>': out.text += QLatin1Char('}'); break;
        // A "[" marks only the selection start and is dropped; for example, "<[x]>" gives "{x}"
        // with the selection at 1 and length 1.
        case u'[':
            out.selStart = int(out.text.size());
            out.selLength = 0;
            break;
        case u']':
            if (out.selStart >= 0)
                out.selLength = int(out.text.size()) - out.selStart;
            break;
        // A "{" is kept and starts the selection, so "{a}" selects all three characters.
        case u'{':
            out.selStart = int(out.text.size());
            out.selLength = 0;
            out.text += c;
            break;
        case u'}':
            out.text += c;
            if (out.selStart >= 0)
                out.selLength = int(out.text.size()) - out.selStart;
            break;
        default: out.text += c; break;
        }
    }
    // An empty pair such as "[]", or an opening mark never closed, gives no selection.
    if (out.selLength <= 0) {
        out.selStart = -1;
        out.selLength = 0;
    }
    return out;
}
