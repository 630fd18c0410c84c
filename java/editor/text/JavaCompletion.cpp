/*
 * Turns a semicolon-separated class list into filtered, formatted completion rows, and works out
 * what to insert, where the popup goes, and which documentation page belongs to an entry. As read
 * here, field 0 is the name, 1 the kind, 2 the dotted reference, 3 the type, and 4 to 6 the
 * static, final and abstract words. ParseClassList keeps lines with at least four fields, and
 * FilterClassList narrows them by the typed word. FormatCompletionEntry builds one markup row that
 * carries the raw line in a trailing comment. FormatCompletionList replaces the column marker with
 * an indent taken from the widest measured name.
 */
#include "java/editor/text/JavaCompletion.h"

#include "foundation/HtmlEscape.h"
#include "foundation/TextFunctions.h"
#include "java/editor/text/LineMarks.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Escapes the text inside a monospace font tag with an optional colour, then appends an indent
// marker named after the column; FormatCompletionList later rewrites the col1 marker to a pixel
// position.
QString Cell(const QString &text, int column, const QString &colour)
{
    return QStringLiteral("<FONT face=\"Courier New\"size=\"10\"") +
           (colour.isEmpty() ? QString() : QStringLiteral(" color=\"%1\"").arg(colour)) + u'>' + EscapeHtml(text) +
           QStringLiteral("</FONT><ind x=\"col%1\">").arg(column);
}

bool IsWholeWord(const QStringList &fields, int index, const char *word)
{
    // The field must match the word exactly; a line with too few fields gives false.
    return fields.size() > index && fields[index] == QLatin1String(word);
}

} // namespace

QString ClassListField(const QString &line, int index)
{
    // section returns an empty string when the line has fewer than index + 1 fields.
    return line.section(u';', index, index);
}

QStringList ParseClassList(const QString &text)
{
    QStringList lines;
    // Empty lines are dropped and a trailing \r is removed, so CRLF text parses like LF text.
    for (QString line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A line needs three separators; for example, "a;b;c" has two and is dropped.
        if (line.count(u';') >= 3)
            lines << line;
    }
    return lines;
}

QStringList FilterClassList(const QStringList &lines, const QString &word, int column)
{
    QStringList out;
    const QString lower = word.toLower();
    for (const QString &line : lines) {
        // A negative column means a case-insensitive substring search over the whole line.
        if (column < 0) {
            if (line.contains(lower, Qt::CaseInsensitive))
                out << line;
            continue;
        }
        const QString field = ClassListField(line, column);
        if (!field.startsWith(lower, Qt::CaseInsensitive))
            continue;
        // On the name column, a dot after the typed prefix and before any "(" marks a deeper level
        // and drops the line. For example, the word "java." keeps "java.util" and "java.Foo(a.B
        // x)" but drops "java.util.List".
        if (column == 0 && field.mid(lower.size()).contains(u'.')) {
            // Dots inside the parameter list do not make a deeper level.
            const QString rest = field.mid(lower.size()).section(u'(', 0, 0);
            if (rest.contains(u'.'))
                continue;
        }
        out << line;
    }
    return out;
}

QString FormatCompletionEntry(const QString &line, const QString &qualifier)
{
    const QStringList f = line.split(u';');
    // value() returns an empty string for missing fields, so a short line formats without icons or
    // a type.
    const QString kind = f.value(1);
    QString icons;
    // Each kind test replaces icons, so when several words match, the later test's icon wins.
    if (!kind.isEmpty()) {
        if (kind.contains(QLatin1String("class")))
            icons = QStringLiteral("<IMG src=\"Class.png\">");
        if (kind.contains(QLatin1String("interface")))
            icons = QStringLiteral("<IMG src=\"Interface.png\">");
        if (kind.contains(QLatin1String("method")))
            icons = QStringLiteral("<IMG src=\"Method.png\">");
        if (kind.contains(QLatin1String("constructor")))
            icons = QStringLiteral("<IMG src=\"Method.png\"><IMG src=\"constructor.png\">");
        if (kind.contains(QLatin1String("field")))
            icons = QStringLiteral("<IMG src=\"Field.png\">");
        // Modifier icons follow the kind icon, and the fixed indent of 30 follows them whenever a
        // kind is present.
        if (IsWholeWord(f, 4, "static"))
            icons += QStringLiteral("<IMG src=\"static.png\">");
        if (IsWholeWord(f, 5, "final"))
            icons += QStringLiteral("<IMG src=\"final.png\">");
        if (IsWholeWord(f, 6, "abstract"))
            icons += QStringLiteral("<IMG src=\"abstract.png\">");
        icons += QStringLiteral("<ind x=\"30\">");
    }
    QString shown = f.value(0);
    // The qualifier already typed, for example "java.util.", is removed from the shown name
    // wherever it occurs, ignoring case.
    if (!qualifier.isEmpty())
        shown.remove(qualifier, Qt::CaseInsensitive);
    const QString type = f.value(3);
    // The raw line goes into an HTML comment so that the selected row still carries its source
    // line.
    return icons + u' ' + Cell(shown, 1, QStringLiteral("#000000")) + u' ' +
           (type.isEmpty() ? QString() : Cell(type, 2, QStringLiteral("#0000FF"))) + QStringLiteral("<!-- ") + line +
           QStringLiteral(" -->");
}

TCompletionList FormatCompletionList(const QStringList &lines, const QString &qualifier,
                                     const std::function<int(const QString &)> &measure)
{
    TCompletionList list;
    int width1 = 0, width2 = 0;
    for (const QString &line : lines) {
        list.entries << FormatCompletionEntry(line, qualifier);
        list.lines << line;
        // The widths measure the raw name and type fields, not the shown name with the qualifier
        // removed.
        width1 = std::max(width1, measure(ClassListField(line, 0)));
        width2 = std::max(width2, measure(ClassListField(line, 3)));
    }
    const QString marker = QStringLiteral("<ind x=\"col1\">");
    // Each entry's col1 marker becomes an indent of the widest name plus 60; for example, widths
    // 120 and 80 give an indent of 180 and a list width of 260.
    const QString indent = QStringLiteral("<ind x=\"%1\">").arg(width1 + 60);
    for (QString &entry : list.entries)
        entry.replace(marker, indent);
    list.width = width1 + 60 + width2;
    return list;
}

QString CompletionWordAt(const QString &lineText, int column)
{
    // A column past the end of the line yields no word.
    if (column > lineText.size())
        return {};
    return GetTextAround(lineText, column, -1);
}

QString CompletionQualifier(const QString &word)
{
    const int dot = int(word.lastIndexOf(u'.'));
    // Returns everything up to and including the last dot, for example "java.util." from
    // "java.util.Li", or an empty string without a dot.
    return dot < 0 ? QString() : word.left(dot + 1);
}

TCompletionInsert CompletionInsertion(const QString &line, const QString &typedWord)
{
    TCompletionInsert r;
    QString name = ClassListField(line, 0);
    // The two patterns drop parameter types from the signature; for example, "add(int index,
    // Object o)" becomes "add(index, o)".
    static const QRegularExpression firstType(QStringLiteral("\\((\\S+ )"));
    static const QRegularExpression laterType(QStringLiteral(", *?\\S+ "));
    // Types with blanks inside ("List<String, Integer>") are not in the
    // list's form: the parameters are "type name" with one blank.
    name.replace(firstType, QStringLiteral("("));
    name.replace(laterType, QStringLiteral(", "));
    r.name = name;
    QString word = typedWord;
    // When the typed word matches only if case is ignored, the name's own spelling is used and
    // reported in fixedWord; for example, typing "GETs" against "getSize(...)" gives "getS".
    if (!word.isEmpty() && !name.contains(word)) {
        const int at = int(name.indexOf(word, 0, Qt::CaseInsensitive));
        if (at >= 0) {
            word = name.mid(at, word.size());
            r.fixedWord = word;
        }
    }
    // The typed word is text, not a pattern: a "." in it is a full stop.
    r.insert = word.isEmpty() ? name : RegexRemove(name, word, true);
    return r;
}

QString JavaDocumentationPath(const QString &reference, const QString &kind)
{
    // Every part but the last becomes a folder, and the kind decides the page; for example,
    // "java.util.List" as a class gives "JavaDocumentation/java/util/List/class-summary", and an
    // empty reference gives the root package summary.
    const QString root = QStringLiteral("JavaDocumentation/");
    if (reference.isEmpty())
        return root + QStringLiteral("package-summary");
    const QStringList parts = reference.split(u'.');
    QString page = parts.last();
    QString folder = root;
    for (int i = 0; i + 1 < parts.size(); ++i)
        folder += parts[i] + u'/';
    if (kind == QLatin1String("constructor") && parts.size() >= 2)
        folder += parts[parts.size() - 2] + u'/';
    else if (kind == QLatin1String("class") || kind == QLatin1String("interface")) {
        folder += page + u'/';
        page = QStringLiteral("class-summary");
    } else if (kind == QLatin1String("package")) {
        folder += page + u'/';
        page = QStringLiteral("package-summary");
    }
    return folder + page;
}

bool CompletionDocumentationPage(const QString &line, QString &folder, QString &page)
{
    const QStringList f = line.split(u';');
    // Fields have no page; a field entry, an empty line or a line with fewer than three fields
    // gives false and leaves folder and page untouched.
    if (line.isEmpty() || f.size() < 3 || f[1] == QLatin1String("field"))
        return false;
    const QString path = JavaDocumentationPath(f[2], f[1]);
    // Every path contains the root's slash, so the split always gives a folder ending in "/" and a
    // page name.
    const int slash = int(path.lastIndexOf(u'/'));
    folder = path.left(slash + 1);
    page = path.mid(slash + 1);
    return true;
}

QRect PlaceCompletionPopup(QPoint p, const QRect &area, int listWidth, int items, int itemHeight)
{
    // The width is the list width plus 50, capped by the larger space left or right of the caret
    // less 50, and never below 50.
    const int right = area.x() + area.width(); // one past the last column
    const int bottom = area.y() + area.height();
    int width = listWidth + 50;
    const int maxSpace = std::max(p.x() - area.x(), right - p.x()) - 50;
    width = std::max(50, std::min(maxSpace, width));
    // The height fits at most 20 items and is at least 50, then 50 is added; for example, 30 items
    // of 16 give 370.
    int height = std::max(50, std::min(20 * itemHeight, items * itemHeight)) + 50;
    // A popup that would reach past the bottom margin moves above the caret, by its height plus
    // 16.
    if (p.y() + height > bottom - 50)
        p.ry() -= height + 16;
    // A popup that would reach past the right margin shifts left by its width.
    if (p.x() + width > right - 50)
        p.rx() -= width;
    // Inside the work area whatever the caret.
    p.setX(std::clamp(p.x(), area.x(), std::max(area.x(), right - width)));
    p.setY(std::clamp(p.y(), area.y(), std::max(area.y(), bottom - height)));
    return QRect(p, QSize(width, height));
}

int WrapCompletionIndex(int index, int count)
{
    // An empty list gives 0 instead of a modulo by zero.
    return count <= 0 ? 0 : WrapModulo(index, count);
}
