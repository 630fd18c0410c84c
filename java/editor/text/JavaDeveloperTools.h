#pragma once
// The texts of the developers' tools on the Java page, without windows:
// the HTML export of a piece of Java source (a fixed style head, the text
// in spans named after its colouring, and the fragment cut out of it for
// the help pages), and the lines the native-function tool appends to the
// firmware's declaration file, its pointer table and the class linker's
// control file.
#include <QString>
#include <QStringList>
#include <vector>

// The name a colouring of the Java lexer is exported under ("Comment",
// "Reserved_word", ...); "Default" for a colouring without one of its own.
QString JavaHtmlStyleId(int lexerStyle);

// The document head the export writes, up to and including the body line;
// every line ends with CR LF.
const QString &JavaHtmlExportHead();
// The closing tags after the text.
const QString &JavaHtmlExportTail();

// The whole document: the head, the text in spans by colouring (one style
// per character of `text`), line ends as "<br>" and CR LF, the tail.
// Mark-up characters of the text are escaped; an "@" and the name after
// it are exported as an annotation.
QString JavaHtmlExportDocument(const QString &text, const std::vector<int> &styles);

// The fragment for a help page: the head becomes the "code_example"
// paragraph and the closing tags its end. A document whose head is not
// exactly the export's keeps it.
QString JavaHtmlFragment(const QString &document);

// The native-function tool's answer split into names: at every ",", each
// trimmed of blanks and control characters; empty names are dropped.
QStringList SplitNativeFunctionNames(const QString &answer);

// What the tool appends to each file: a blank line, the dated comment and
// one line per name, every line ending with CR LF.
struct TNativeFunctionLines {
    QString declaration; // "int16 comm_I2C_write(int32 param[], int32 *retval);"
    QString pointer;     // "comm_I2C_write,"
    QString control;     // "comm/I2C.write"
};
TNativeFunctionLines NativeFunctionLines(const QStringList &names, const QString &date);
