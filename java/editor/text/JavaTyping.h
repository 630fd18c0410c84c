#pragma once
// What a typed character does in the Java editor: left to the editor,
// typed over a closing character, or inserted with its partner.
#include <QChar>

enum class TJavaTyping {
    Pass,     // the editor types it
    TypeOver, // swallowed, the caret steps over the character after it
    Pair,     // swallowed, the pair goes in with the caret between
    Accept,   // swallowed, the completion entry is accepted (a ".")
};

// prev and next are the characters around the caret, null when none.
TJavaTyping JavaTypedChar(QChar typed, QChar prev, QChar next, bool hasSelection, bool completionOpen);
// The closing partner of "\"", "'", "(", "[", "{"; null for others.
QChar JavaClosingPartner(QChar opening);
