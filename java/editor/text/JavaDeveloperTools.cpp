/*
 * Turns a piece of Java source and its per-character lexer colourings into the HTML export. Each
 * colouring becomes a style id, annotations are recoloured, and runs of equal ids become spans
 * between a head built once from the rule table and a fixed tail. JavaHtmlFragment recognises a
 * document only by that exact head, so the head text and kCrLf must stay as the export writes
 * them. The native-function helpers stand apart: one splits the tool's comma list into names, the
 * other builds the three appended blocks from those names in step.
 */
#include "java/editor/text/JavaDeveloperTools.h"

namespace {

// Every line end that the export and the native-function lines write; JavaHtmlFragment uses its
// length to keep the head's last break.
const QString kCrLf = QStringLiteral("\r\n");

// The colourings of the Java lexer (the C-family lexer's numbers); a
// colouring in an inactive block is the same number plus 64.
enum LexerStyle {
    Default = 0,
    Comment = 1,
    CommentLine = 2,
    CommentDoc = 3,
    Number = 4,
    Keyword = 5,
    DoubleQuotedString = 6,
    SingleQuotedString = 7,
    Uuid = 8,
    PreProcessor = 9,
    Operator = 10,
    Identifier = 11,
    UnclosedString = 12,
    VerbatimString = 13,
    Regex = 14,
    CommentLineDoc = 15,
    KeywordSet2 = 16,
    CommentDocKeyword = 17,
    CommentDocKeywordError = 18,
    GlobalClass = 19,
    RawString = 20,
    TripleQuotedVerbatimString = 21,
    HashQuotedString = 22,
    PreProcessorComment = 23,
    PreProcessorCommentLineDoc = 24,
    UserLiteral = 25,
    TaskMarker = 26,
    EscapeSequence = 27,
    // A flag bit, not a colouring: JavaHtmlStyleId clears it, so 65 (an inactive Comment) maps
    // like 1 to "Comment".
    Inactive = 64,
};

// One CSS rule of the export head, written as "#id {...}"; the ids double as the span ids that the
// export gives to characters.
struct TStyleRule {
    const char *id;
    const char *background; // null: none
    const char *colour;
    const char *weight;
    const char *style;
};

// The help pages' style sheet knows exactly these rules.
const TStyleRule kRules[] = {
    {"seDefault", nullptr, "#000000", "normal", "normal"},
    {"Default", nullptr, "#000000", "normal", "normal"},
    {"Marked_block", "#3399FF", "#FFFFFF", "normal", "normal"},
    {"Symbol", nullptr, "#800000", "bold", "normal"},
    {"Number", nullptr, "#0000FF", "normal", "normal"},
    {"String", nullptr, "#0000FF", "normal", "normal"},
    {"Identifier", nullptr, "#000000", "normal", "normal"},
    {"Reserved_word", nullptr, "#640064", "normal", "normal"},
    {"Comment", nullptr, "#008000", "normal", "italic"},
    {"Preprocessor", nullptr, "#008000", "normal", "italic"},
    {"Current_Block", "#D6FECB", "#000000", "bold", "normal"},
    {"Current_Method", "#99B4D1", "#800000", "normal", "normal"},
    {"Current_Class", "#00FFFF", "#000000", "bold", "normal"},
    {"Type", nullptr, "#640064", "bold", "normal"},
    {"Const", nullptr, "#800080", "bold", "normal"},
    {"Annotation", nullptr, "#800080", "bold", "normal"},
};

// JavaHtmlStyleId's answer for colourings it does not map; the export writes characters with this
// id outside any span.
const QString kDefaultId = QStringLiteral("Default");
const QString kAnnotationId = QStringLiteral("Annotation");

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Blanks and control characters count as space at a name's ends.
QString TrimControls(const QString &text)
{
    // Every character up to U+0020, so tabs, CR and LF too, is stripped from both ends; an
    // all-blank text gives an empty string.
    int from = 0, to = int(text.size());
    while (from < to && text[from] <= QChar(u' '))
        ++from;
    while (to > from && text[to - 1] <= QChar(u' '))
        --to;
    return text.mid(from, to - from);
}

} // namespace

QString JavaHtmlStyleId(int lexerStyle)
{
    switch (lexerStyle & ~Inactive) {
    case Comment:
    case CommentLine:
    case CommentDoc:
    case CommentLineDoc:
    case CommentDocKeyword:
    case CommentDocKeywordError:
    case TaskMarker: return QStringLiteral("Comment");
    case Number:
    case UserLiteral:
    case Uuid: return QStringLiteral("Number");
    case Keyword: return QStringLiteral("Reserved_word");
    case DoubleQuotedString:
    case SingleQuotedString:
    case UnclosedString:
    case VerbatimString:
    case Regex:
    case RawString:
    case TripleQuotedVerbatimString:
    case HashQuotedString:
    case EscapeSequence: return QStringLiteral("String");
    case PreProcessor:
    case PreProcessorComment:
    case PreProcessorCommentLineDoc: return QStringLiteral("Preprocessor");
    case Operator: return QStringLiteral("Symbol");
    case Identifier: return QStringLiteral("Identifier");
    case KeywordSet2:
    case GlobalClass: return QStringLiteral("Type");
    default: return kDefaultId;
    }
}

const QString &JavaHtmlExportHead()
{
    // Built on the first call and kept, so every caller gets the same text and JavaHtmlFragment's
    // prefix test matches the export exactly.
    static const QString head = [] {
        QString h = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">") + kCrLf +
                    QStringLiteral("<html><head><STYLE TYPE=\"text/css\" TITLE=\"Bright Colours\">") + kCrLf;
        for (const TStyleRule &r : kRules) {
            h += QLatin1Char('#') + QLatin1String(r.id) + QStringLiteral(" {");
            // A rule without a background gets one blank instead, giving "#Default { color: ..."
            // against "#Marked_block {background-color: #3399FF; color: ...".
            h += r.background ? QStringLiteral("background-color: ") + QLatin1String(r.background) + QStringLiteral("; ")
                              : QStringLiteral(" ");
            h += QStringLiteral("color: ") + QLatin1String(r.colour) + QStringLiteral("; font-weight: ") +
                 QLatin1String(r.weight) + QStringLiteral("; font-style: ") + QLatin1String(r.style) +
                 QStringLiteral("; text-decoration: none; font: 10pt; font-family: \"Courier New\";}") + kCrLf;
        }
        h += QStringLiteral("</STYLE>") + kCrLf + QStringLiteral("</head>") + kCrLf +
             QStringLiteral("<body id=\"seDefault\">") + kCrLf;
        return h;
    }();
    return head;
}

const QString &JavaHtmlExportTail()
{
    static const QString tail = QStringLiteral("</body></html>");
    return tail;
}

QString JavaHtmlExportDocument(const QString &text, const std::vector<int> &styles)
{
    const int n = int(text.size());
    // A style list shorter than the text leaves the rest Default; extra styles are ignored.
    QStringList ids;
    ids.reserve(n);
    for (int i = 0; i < n; ++i)
        ids << JavaHtmlStyleId(i < int(styles.size()) ? styles[size_t(i)] : Default);
    // The lexer has no colouring of its own for annotations: an "@" outside
    // comments and strings and the name right after it are one.
    for (int i = 0; i + 1 < n; ++i) {
        // Only an "@" coloured Default or Symbol counts, which keeps ones inside comments and
        // strings out; for "@Override" all nine characters become Annotation, whatever colouring
        // the lexer gave the name.
        if (text[i] != u'@' || (ids[i] != kDefaultId && ids[i] != QLatin1String("Symbol")) || !IsNameChar(text[i + 1]))
            continue;
        int end = i + 1;
        while (end < n && IsNameChar(text[end]))
            ++end;
        for (int k = i; k < end; ++k)
            ids[k] = kAnnotationId;
        i = end - 1;
    }

    QString body;
    body.reserve(n * 2);
    QString open; // the id of the open span, empty: none
    auto close = [&] {
        if (!open.isEmpty())
            body += QStringLiteral("</span>");
        open.clear();
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A line break always closes the span, so no span crosses a "<br>"; CR LF counts as one
        // break, and a lone CR or LF counts as one each.
        if (c == u'\r' || c == u'\n') {
            close();
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            body += QStringLiteral("<br>") + kCrLf;
            continue;
        }
        const QString &id = ids[i];
        const QString wanted = id == kDefaultId ? QString() : id;
        // Neighbouring characters with the same id share one span, so "int" coloured Reserved_word
        // is written in one span, not three.
        if (wanted != open) {
            close();
            if (!wanted.isEmpty())
                body += QStringLiteral("<span id=\"") + wanted + QStringLiteral("\">");
            open = wanted;
        }
        // Only these four are escaped; an apostrophe is written as it is.
        switch (c.unicode()) {
        case u'&': body += QStringLiteral("&amp;"); break;
        case u'<': body += QStringLiteral("&lt;"); break;
        case u'>': body += QStringLiteral("&gt;"); break;
        case u'"': body += QStringLiteral("&quot;"); break;
        default: body += c; break;
        }
    }
    close();
    return JavaHtmlExportHead() + body + JavaHtmlExportTail();
}

QString JavaHtmlFragment(const QString &document)
{
    QString fragment = document;
    const QString &head = JavaHtmlExportHead();
    if (fragment.startsWith(head)) {
        // The head's last line break stays: the text starts on a line of its own.
        fragment.replace(0, int(head.size()) - int(kCrLf.size()), QStringLiteral("<p class=\"code_example\">"));
    }
    // Replaces every occurrence; since the export escapes "<" in the text, in its own output only
    // the tail itself matches.
    fragment.replace(JavaHtmlExportTail(), QStringLiteral("</p>"));
    return fragment;
}

QStringList SplitNativeFunctionNames(const QString &answer)
{
    QStringList names;
    if (answer.isEmpty())
        return names;
    // "a, ,b" splits into "a", " " and "b"; the middle part trims to nothing and is dropped.
    for (const QString &part : answer.split(QLatin1Char(','))) {
        const QString name = TrimControls(part);
        // An empty name would give a function without a name.
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

TNativeFunctionLines NativeFunctionLines(const QStringList &names, const QString &date)
{
    TNativeFunctionLines lines;
    const QString comment = kCrLf + QStringLiteral("// new functions ") + date + kCrLf;
    // All three start from the same comment and then get one line per name in the same order, so
    // the n-th lines of each block belong together.
    lines.declaration = lines.pointer = lines.control = comment;
    for (const QString &name : names) {
        QString cname = name;
        // The C name replaces every dot: "comm.I2C.write" becomes "comm_I2C_write".
        cname.replace(QLatin1Char('.'), QLatin1Char('_'));
        lines.declaration += QStringLiteral("int16 ") + cname + QStringLiteral("(int32 param[], int32 *retval);") + kCrLf;
        lines.pointer += cname + QLatin1Char(',') + kCrLf;
        // The package path with slashes, then the class, a dot and the method.
        QString entry;
        // Guards the last-slash lookup, which would give -1 without a dot; "comm.I2C.write"
        // becomes "comm/I2C/write" and then "comm/I2C.write". A name without a dot leaves the
        // control line empty.
        if (name.contains(QLatin1Char('.'))) {
            entry = name;
            entry.replace(QLatin1Char('.'), QLatin1Char('/'));
            entry[entry.lastIndexOf(QLatin1Char('/'))] = QLatin1Char('.');
        }
        lines.control += entry + kCrLf;
    }
    return lines;
}
