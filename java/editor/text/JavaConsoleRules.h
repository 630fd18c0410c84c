#pragma once
// The IDE's rules over the Java console and the outline, without windows.
//
// Console: while a debug session runs, a line of the VM that names a
// method and a program counter ("Method: 0x00001234   PC: 0x0040") is
// replaced by the debugger's description of the counter. The VM prints
// the low 16 bits of the counter; with the method's offset on the line the
// full counter is the first one at or after the method's record with
// those low bits.
//
// Outline: the declarations of a source become node texts, and the filter
// keeps a constructor only under its own class.
#include "java/editor/text/JavaDeclScanner.h"

#include <QString>
#include <functional>

// The counter of a "PC:" text: "0x..." hexadecimal, else decimal; false
// when it is neither.
bool ParseJavaPC(QString text, quint32 &value);
// The full counter for a method offset and the VM's 16 low bits.
quint32 WidenJavaPC(quint32 methodOffset, quint32 pc16);

// The name ("a.b.C") of the class whose record lies at an image offset;
// empty when unknown.
using TJavaClassNamer = std::function<QString(quint32 classOffset)>;

// A VM's exception line ("Exception: 0x08: 0x00 - Arithmetic") with the
// exception's class, and its message where the VM's kind fixes it, after
// it. A line that carries the thrown object ("... (class 0x000012A0:
// text)") gets the class's name in place of its record when `nameClass`
// knows it. Any other line as it is.
QString NameJavaException(const QString &line, const TJavaClassNamer &nameClass = {});

// Rewrites one chunk of console text. Without a describer the chunk stays.
// A counter that is no number ends the rule for the rest of the chunk.
QString ApplyJavaConsoleRule(const QString &chunk, bool debugging,
                             const std::function<QString(quint32 pc)> &describePC,
                             const TJavaClassNamer &nameClass = {});

// The console rule over a stream of chunks. The output comes in pieces
// that may end inside a line; a counter line cut after "PC: 0x00" would
// name the wrong place, and one cut before "PC:" would stay raw. So while
// a session runs, a last line without its end that is or may become a
// counter line waits for the next chunk.
class TJavaConsoleRule {
public:
    // The text to show now for a chunk.
    QString Apply(const QString &chunk, bool debugging, const std::function<QString(quint32 pc)> &describePC,
                  const TJavaClassNamer &nameClass = {});
    // The waiting text, taken: shown as it is when no more output comes.
    QString TakeWaiting();
    bool HasWaiting() const { return !waiting_.isEmpty(); }

private:
    QString waiting_;
};

// The node text of a declaration: "class X", "interface X",
// "name (params) - type", "constructor X (params)"; empty for the rest.
QString JavaOutlineNodeText(const TJavaDecl &decl);

// The outline's filter over the node texts in the order they are added.
// It remembers the last class and the last entry across calls.
class TJavaOutlineFilter {
public:
    // False: the node goes. `text` may change (a kept constructor).
    bool Apply(QString &text);

private:
    QString currentClass_;
    QString previousEntry_;
};
