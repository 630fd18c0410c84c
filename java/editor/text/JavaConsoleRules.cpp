/*
 * Rewrites VM console output during a debug session and turns scanned Java declarations into
 * outline node texts. ApplyJavaConsoleRule first names exceptions line by line through
 * NameJavaException. It then replaces each "Method: ... PC: ..." line with the debugger's
 * description, after WidenJavaPC has widened the 16-bit counter using the method offset.
 * TJavaConsoleRule wraps this for streamed output: a trailing partial line waits in waiting_ until
 * the next chunk arrives or TakeWaiting is called. TJavaOutlineFilter keeps state across calls, so
 * node texts must reach it in the order they are added.
 */
#include "java/editor/text/JavaConsoleRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

// A bare "0x" leaves nothing to convert, so it fails like any other text that is not a number.
bool ParseJavaPC(QString text, quint32 &value)
{
    text = text.trimmed();
    bool ok = false;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toUInt(&ok, 16);
    else
        value = text.toUInt(&ok, 10);
    return ok;
}

// Example: method 0x12345 with pc16 0x2300 gives (0x2300 - 0x12345) & 0xFFFF = 0xFFBB, so the
// result is 0x22300, the first counter at or after the method ending in 0x2300; pc16 0x2350 gives
// 0x12350.
quint32 WidenJavaPC(quint32 methodOffset, quint32 pc16)
{
    // Unsigned arithmetic is modulo 2^32, so the mask gives (p - m) mod 65536.
    return methodOffset + ((pc16 - methodOffset) & 0xFFFFu);
}

QString NameJavaException(const QString &line, const TJavaClassNamer &nameClass)
{
    // An exception the program threw: the VM names its class record and
    // gives its message; the object's class wins over the line's kind,
    // which may be an earlier, caught error.
    static const QRegularExpression thrown(QStringLiteral(
        "^(Exception: 0x[0-9A-Fa-f]{2}: 0x[0-9A-Fa-f]{2} - [^\\r\\n(]*) \\(class 0x([0-9A-Fa-f]{8})((?:: [^\\r\\n]*)?)\\)$"));
    // Example: "Exception: 0x05: 0x01 - X (class 0x000012A0: oops)", with the class named a.b.C,
    // becomes "Exception: 0x05: 0x01 - X (a.b.C: oops)".
    if (const QRegularExpressionMatch t = thrown.match(line); t.hasMatch()) {
        QString name;
        if (nameClass) {
            // A namer that throws counts as one that knows nothing, so the line stays as it is and
            // the exception does not leave the console rule.
            try {
                name = nameClass(t.captured(2).toUInt(nullptr, 16));
            } catch (...) {
                name.clear();
            }
        }
        if (name.isEmpty())
            return line;
        return t.captured(1) + QStringLiteral(" (") + name + t.captured(3) + u')';
    }
    // The exceptions the VM raises itself, by the kind in the line's code.
    static const char *const names[] = {
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "java.lang.NullPointerException",
        "java.lang.ArrayIndexOutOfBoundsException",
        "java.lang.ArrayStoreException",
        // Only an integer division or remainder by zero raises it.
        "java.lang.ArithmeticException: / by zero",
        "java.lang.ClassCastException",
        "java.lang.NegativeArraySizeException",
        "java.lang.IllegalMonitorStateException",
    };
    // Only lines whose second code is 0x00 and that have no "(" after the dash get a name; kind 0,
    // kinds with a null entry and kinds from 12 up leave the line unchanged.
    static const QRegularExpression code(QStringLiteral("^Exception: 0x([0-9A-Fa-f]{2}): 0x00 - [^\\r\\n(]*$"));
    const QRegularExpressionMatch m = code.match(line);
    if (!m.hasMatch())
        return line;
    const int kind = m.captured(1).toInt(nullptr, 16);
    if (kind <= 0 || kind >= int(std::size(names)) || !names[kind])
        return line;
    return line + QStringLiteral(" (") + QString::fromLatin1(names[kind]) + u')';
}

QString ApplyJavaConsoleRule(const QString &chunk, bool debugging,
                             const std::function<QString(quint32 pc)> &describePC, const TJavaClassNamer &nameClass)
{
    // When not debugging, the chunk stays fully raw, so exception lines are not named either.
    if (!debugging || !describePC)
        return chunk;
    QString named;
    {
        // The whole lines, each with its end as it came; a line still
        // without its end stays as it is.
        static const QRegularExpression lineEnd(QStringLiteral("\\r?\\n"));
        qsizetype from = 0;
        auto it = lineEnd.globalMatch(chunk);
        while (it.hasNext()) {
            const QRegularExpressionMatch end = it.next();
            named += NameJavaException(chunk.mid(from, end.capturedStart() - from), nameClass) + end.captured();
            from = end.capturedEnd();
        }
        // The piece after the last line end is appended unnamed; TJavaConsoleRule::Apply holds
        // such a piece back when it may still grow.
        named += chunk.mid(from);
    }
    const QString &chunkIn = named;
    // With MultilineOption, "^" matches after every line end, so every "Method:" line of the chunk
    // is found; group 1 is the whole match and is the text that gets replaced.
    static const QRegularExpression line(QStringLiteral("(^Method:(.*)PC: ([^\\r\\n]*))"),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression offset(QStringLiteral("^\\s*(0x[0-9A-Fa-f]+)\\b"));
    QString text = chunkIn;
    // The matches of the chunk as it came; each rewrite replaces every
    // occurrence of its line.
    auto it = line.globalMatch(chunkIn);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString text1 = m.captured(1);
        // Dropping trailing carriage returns keeps the line end in place after the replacement.
        while (text1.endsWith(u'\r'))
            text1.chop(1);
        quint32 pc = 0;
        // A counter that does not parse stops the loop, so this counter line and every later one
        // stay raw.
        if (!ParseJavaPC(m.captured(3), pc))
            break;
        const QRegularExpressionMatch method = offset.match(m.captured(2));
        quint32 methodOffset = 0;
        // Without a leading hexadecimal offset between "Method:" and "PC:", the 16-bit counter
        // goes to the describer unwidened.
        if (method.hasMatch() && ParseJavaPC(method.captured(1), methodOffset))
            pc = WidenJavaPC(methodOffset, pc);
        QString description;
        try {
            description = describePC(pc);
        } catch (...) {
            // A describer that throws also stops the loop; replacements already made are kept.
            break;
        }
        // The replacement is textual over the whole text, so identical counter lines are all
        // rewritten by the first match, and later matches find nothing left to replace.
        if (!text1.isEmpty() && !description.isEmpty())
            text.replace(text1, description);
    }
    return text;
}

QString TJavaConsoleRule::Apply(const QString &chunk, bool debugging,
                                const std::function<QString(quint32 pc)> &describePC, const TJavaClassNamer &nameClass)
{
    // Text from the previous call goes first, even once debugging has ended, so no held-back text
    // is lost.
    QString text = waiting_ + chunk;
    waiting_.clear();
    if (debugging && describePC) {
        static const QString heads[] = {QStringLiteral("Method:"), QStringLiteral("Exception:")};
        // start is 0 when the text has no line end, which makes the whole text the last line.
        // Example: "abc\nMethod: 0x12 PC: 0x0" holds back "Method: 0x12 PC: 0x0" and returns
        // "abc\n" rewritten; a last line "Me" also waits, because it is a prefix of "Method:".
        const qsizetype start = text.lastIndexOf(u'\n') + 1;
        const QStringView last = QStringView(text).mid(start);
        const bool mayGrow = std::any_of(std::begin(heads), std::end(heads), [&](const QString &head) {
            return last.startsWith(head) || head.startsWith(last);
        });
        // When the text ends in a line end, the last line is empty and nothing waits.
        if (!last.isEmpty() && mayGrow) {
            waiting_ = last.toString();
            text.truncate(start);
        }
    }
    return ApplyJavaConsoleRule(text, debugging, describePC, nameClass);
}

QString TJavaConsoleRule::TakeWaiting()
{
    QString out;
    // Swapping leaves waiting_ empty, so HasWaiting is false afterwards.
    out.swap(waiting_);
    return out;
}

QString JavaOutlineNodeText(const TJavaDecl &d)
{
    const QString params = u'(' + d.params.join(QStringLiteral(", ")) + u')';
    // Enums are shown as "class"; fields, packages, imports and every kind not listed give an
    // empty text.
    switch (d.kind) {
    case TJavaDecl::Class:
    case TJavaDecl::Enum: return QStringLiteral("class ") + d.name;
    case TJavaDecl::Interface: return QStringLiteral("interface ") + d.name;
    case TJavaDecl::Method: return d.name + u' ' + params + QStringLiteral(" - ") + d.type;
    case TJavaDecl::Constructor: return QStringLiteral("constructor ") + d.name + u' ' + params;
    default: return {};
    }
}

// Example: "class Foo" followed by "constructor Foo (int a)" keeps the node as "Foo (int a)";
// "constructor Bar ()" under Foo is dropped.
bool TJavaOutlineFilter::Apply(QString &text)
{
    const int dash = int(text.indexOf(u'-')); // 0-based; -1 none
    const QString tail = dash < 0 ? text : text.mid(dash);
    static const QStringList dropped{"- return", "- private", "- final", "- abstract", "- public"};
    if (dropped.contains(tail))
        return false;
    // left(dash - 1) drops the space before the dash: "Foo (int a) - new" gives "Foo (int a)",
    // which equals a constructor's entry text, so an immediately following "constructor Foo (int
    // a)" is dropped.
    const QString beforeDash = dash < 1 ? QString() : text.left(dash - 1);
    if (tail == QLatin1String("- new")) {
        previousEntry_ = beforeDash;
        return false;
    }
    if (text.startsWith(QLatin1String("class "))) {
        // mid(5) keeps the space after "class"; the comparison below trims it.
        currentClass_ = text.mid(5);
        return true;
    }
    bool keep = true;
    const QString added = text;
    if (text.startsWith(QLatin1String("constructor "))) {
        const QString entry = text.mid(12);
        const int paren = int(entry.indexOf(u'('));
        // The name ends one character before "(", which drops the space that JavaOutlineNodeText
        // puts there.
        const QString name = paren < 1 ? QString() : entry.left(paren - 1);
        keep = name.trimmed() == currentClass_.trimmed() && entry != previousEntry_;
        if (keep)
            text = entry;
    }
    const int addedDash = int(added.indexOf(u'-'));
    // Every node that gets this far resets previousEntry_; a text without a dash leaves it empty.
    previousEntry_ = addedDash < 1 ? QString() : added.left(addedDash - 1);
    return keep;
}
