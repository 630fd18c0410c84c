#pragma once
// Code completion without a window: the class list's lines, their filter
// and their mini-HTML list entries, the text an accepted entry inserts,
// the documentation page of an entry, and where the pop-up opens.
//
// A class-list line is "name;kind;reference;type[;static[;final[;abstract]]]".
// Entries keep their line beside the mark-up, so accepting one never reads
// the mark-up back.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

// The lines of a class-list text; lines with fewer than four fields are
// dropped.
QStringList ParseClassList(const QString &text);

// column < 0: lines that contain `word`; column >= 0: lines whose field
// `column` begins with `word`, and for column 0 only the next level of a
// dotted name. Case is ignored; the file's order stays.
QStringList FilterClassList(const QStringList &lines, const QString &word, int column);

// One list entry: icons, an indent to 30, the name cell (every occurrence
// of `qualifier` removed from the name, ignoring case) ending in the
// `<ind x="col1">` marker, the type cell, and the line as a hidden copy.
// Cell texts are escaped.
QString FormatCompletionEntry(const QString &line, const QString &qualifier);

struct TCompletionList {
    QStringList entries; // mark-up
    QStringList lines;   // the class-list line of each entry
    int width = 0;       // width 1 + 60 + width 2
};
// Formats filtered lines; `measure` gives a text's pixel width in the
// list's font.
TCompletionList FormatCompletionList(const QStringList &lines, const QString &qualifier,
                                     const std::function<int(const QString &)> &measure);

// The dotted word that ends at `column` of a line ("" beyond its end) and
// its qualifier (the word up to and with its last dot).
QString CompletionWordAt(const QString &lineText, int column);
QString CompletionQualifier(const QString &word);

// Field `index` of a line, "" when missing.
QString ClassListField(const QString &line, int index);

// What accepting an entry does to the text before the caret.
struct TCompletionInsert {
    // The entry's name with parameter names only: "vyla.Display.getPixel(x, y)".
    QString name;
    // The typed word in the entry's case (replaces the typed word when it
    // differs from it).
    QString fixedWord;
    // The text inserted at the caret after the word.
    QString insert;
};
TCompletionInsert CompletionInsertion(const QString &line, const QString &typedWord);

// The documentation page of an entry: false when nothing is shown (a
// field, fewer than three fields).
bool CompletionDocumentationPage(const QString &line, QString &folder, QString &page);
// "JavaDocumentation/vyla/Display/class-summary" for a reference and kind.
QString JavaDocumentationPath(const QString &reference, const QString &kind);

// The pop-up's frame for a caret point (already moved by (-3, +14)), the
// work area of its monitor, the list's width and its rows.
QRect PlaceCompletionPopup(QPoint p, const QRect &area, int listWidth, int items, int itemHeight);

// Index arithmetic of the pop-up's keys: ((i mod n) + n) mod n.
int WrapCompletionIndex(int index, int count);
