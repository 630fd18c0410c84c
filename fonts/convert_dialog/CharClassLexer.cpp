/*
 * Supplies Scintilla styles for the conversion dialog's charset or sample-text memo by asking the
 * font form model for runs of characters of one class. styleText converts Scintilla's byte offsets
 * to character positions, lets the model split the text, and writes each run's style back as a
 * byte length. Restyle forces that over the whole document and repaints.
 */
#include "fonts/convert_dialog/CharClassLexer.h"

#include "fonts/convert_model/FontFormModel.h"
#include "ui/memo/SyntaxMemo.h"

namespace {
// Style numbers: the model's styles from 1; 0 is plain text.
int StyleNumber(TCharStyle style) { return style == TCharStyle::None ? 0 : int(style) + 1; }
} // namespace

TCharClassLexer::TCharClassLexer(TFontFormModel &model, TSyntaxMemo &memo, bool charsetMemo)
    : QsciLexerCustom(&memo), model_(model), memo_(memo), charsetMemo_(charsetMemo)
{
}

QString TCharClassLexer::description(int style) const
{
    static const char *names[] = {"Default",      "IncludedStyle", "ShowIncludedStyle", "ExcludedStyle",
                                  "ShowExcludedStyle", "NotInCharSetStyle", "NotInGlyphSetStyle"};
    // Style numbers 0 to 6 have names; any other number gets an empty description.
    return style >= 0 && style < 7 ? QString::fromLatin1(names[style]) : QString();
}

QColor TCharClassLexer::defaultColor(int style) const
{
    switch (style) {
    case 3:
    case 4:
        return QColor(0xC0C0C0);
    case 5:
        return QColor(0xFF0000);
    case 6:
        return QColor(0xDF771A);
    default:
        return QColor(Qt::black);
    }
}

QColor TCharClassLexer::defaultPaper(int style) const
{
    return style == 2 || style == 4 ? QColor(0xFFFFB0) : QColor(Qt::white);
}

void TCharClassLexer::SetMemoFont(const QFont &font)
{
    // All seven style numbers get the memo's font, so the styles differ only in colour and paper.
    for (int s = 0; s < 7; ++s)
        setFont(font, s);
    setDefaultFont(font);
}

void TCharClassLexer::Restyle()
{
    const int bytes = int(memo_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    styleText(0, bytes);
    memo_.update();
}

void TCharClassLexer::styleText(int start, int end)
{
    if (end <= start)
        return;
    // Scintilla passes byte offsets while the memo's text is indexed by character, so positions
    // are converted both ways below.
    const QString text = memo_.Text();
    // A mark belongs to the character before it: start at the line's start.
    const int line = memo_.LineOfPos(memo_.PosOfByte(start));
    int pos = memo_.LineStartPos(line);
    int byte = memo_.ByteOfPos(pos);
    const int endPos = std::min<int>(int(text.size()), memo_.PosOfByte(end));
    startStyling(byte);
    while (pos < endPos) {
        const TStyleRun run = charsetMemo_ ? model_.CharsetStyleRun(text, pos) : model_.SampleTextStyleRun(text, pos);
        // A negative End means the run reaches endPos and ends the loop. Otherwise the run covers
        // at least one character, so the loop always advances.
        const int runEnd = run.End < 0 ? endPos : std::max(run.End, pos + 1);
        // Styling lengths are in bytes: the run end is clamped to the text and converted back, and
        // the next run starts at that byte.
        const int runEndByte = memo_.ByteOfPos(std::min<int>(runEnd, int(text.size())));
        setStyling(runEndByte - byte, StyleNumber(run.Style));
        byte = runEndByte;
        pos = runEnd;
        if (run.End < 0)
            break;
    }
}
