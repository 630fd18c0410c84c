/*
 * A custom QScintilla lexer that colours the hex dump. styleText walks each character of the lines
 * to be styled and maps it to a dump byte with HexCellAt. It asks StyleEntry for that byte's
 * colour, and StyleOf turns each distinct colour into a style number made on first use and kept
 * for the lexer's life.
 */
#include "command_editor/memo/HexLexer.h"

#include "command_editor/services/HexLayout.h"

#include <Qsci/qsciscintilla.h>

#include <climits>

THexLexer::THexLexer(const QFont &font, QObject *parent) : QsciLexerCustom(parent)
{
    setDefaultFont(font);
    // Style -1 sets the font for all styles.
    setFont(font, -1);
    setDefaultColor(Qt::black);
    setColor(Qt::black, 0);
    setDefaultPaper(Qt::white);
    setPaper(Qt::white, -1);
}

const char *THexLexer::language() const { return "VylaHex"; }

QString THexLexer::description(int style) const
{
    if (style == 0)
        return QStringLiteral("Default");
    return style > 0 && style < next_ ? QStringLiteral("Byte %1").arg(style) : QString();
}

// Numbers run from 1 to 31, then from 40 to 127, so 119 colours get their own style; the 32nd new
// colour gets 40, and any colour after 127 gets 0.
int THexLexer::StyleOf(const QColor &colour)
{
    if (!colour.isValid())
        return 0;
    const auto it = styles_.find(colour.rgb());
    if (it != styles_.end())
        return it->second;
    // Styles above the predefined ones (32 to 39) are left alone.
    if (next_ == 32)
        next_ = 40;
    if (next_ > 127)
        return 0;
    const int style = next_++;
    setColor(colour, style);
    setFont(defaultFont(), style);
    setPaper(defaultPaper(), style);
    styles_[colour.rgb()] = style;
    return style;
}

void THexLexer::styleText(int start, int end)
{
    QsciScintilla *view = editor();
    if (view == nullptr || end <= start)
        return;
    const int b = BytesPerLine ? BytesPerLine() : 0;
    const long firstLine = view->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)start);
    const long lastLine = view->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)(end - 1));
    // Styling restarts at the beginning of the first touched line, because every character of each
    // line is styled again.
    const long from = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)firstLine);
    startStyling(int(from));
    for (long line = firstLine; line <= lastLine; ++line) {
        const QString text = view->text(int(line));
        qint64 lastByte = -1;
        int lastStyle = 0;
        for (int k = 0; k < int(text.size()); ++k) {
            const QChar ch = text[k];
            // setStyling counts bytes of the editor's UTF-8 text, so a character such as é takes
            // 2.
            const int bytes = int(QString(ch).toUtf8().size());
            int style = 0;
            // Without a line width or a colour callback, and for CR or LF, the character keeps
            // style 0.
            if (b > 0 && StyleEntry && ch != u'\r' && ch != u'\n') {
                // Separators and the gap before the characters have no byte.
                const THexCell cell = HexCellAt(k, int(line), b);
                // A negative byte index marks a separator or gap, which keeps style 0.
                if (cell.byte >= 0 && cell.byte <= INT_MAX) {
                    // A cell's two digits ask once.
                    if (cell.byte != lastByte) {
                        lastByte = cell.byte;
                        lastStyle = StyleOf(StyleEntry(int(cell.byte)));
                    }
                    style = lastStyle;
                }
            }
            setStyling(bytes, style);
        }
    }
}
