/*
 * Shows the results of a search in files while the search runs, file by file. Search feeds each
 * file to a TSearchInFiles and, once a file has matches, calls Write, which appends only the text
 * added since the last call, then styles the new headings and sets fold levels for the new blocks;
 * counters kept by Search carry this progress from call to call. Scintilla works in UTF-8 byte
 * offsets while the search reports UTF-16 positions, so TByteOffsets converts them. Fold levels
 * mark the heading lines that IsHeadingLine and OnDoubleClick rely on, and the found-text
 * indicator set at the end is what IsMarked reads.
 */
#include "java/panels/SearchOutputPanel.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int GroupStyle = 1;
// The indicator number that Search fills over the found text and that IsMarked reads back.
constexpr int FoundIndicator = 8;
constexpr long FoldBase = QsciScintilla::SC_FOLDLEVELBASE;
constexpr long FoldHeader = QsciScintilla::SC_FOLDLEVELHEADERFLAG;

// The UTF-8 offsets of ascending UTF-16 positions of a text, in one walk.
class TByteOffsets {
public:
    explicit TByteOffsets(const QString &text) : text_(text) {}
    // The walk continues from the last position asked for, so ascending calls cost one pass in
    // total; a smaller position restarts it from zero.
    long At(int position)
    {
        if (position < at_) {
            at_ = 0;
            bytes_ = 0;
        }
        for (; at_ < position && at_ < text_.size(); ++at_) {
            const char16_t c = text_[at_].unicode();
            // A surrogate counts 2, so a pair gives the 4 bytes of its UTF-8 form. For "aé€",
            // At(3) = 1 + 2 + 3 = 6.
            bytes_ += c < 0x80 ? 1 : c < 0x800 ? 2 : QChar::isSurrogate(c) ? 2 : 3;
        }
        return bytes_;
    }

private:
    // Only a reference is kept, so the text must outlive this object.
    const QString &text_;
    int at_ = 0;
    long bytes_ = 0;
};

} // namespace

TSearchOutputPanel::TSearchOutputPanel(QWidget *parent) : TLineSelectOutputPanel(parent)
{
    setObjectName(QStringLiteral("SearchOutputPanel"));
    QsciScintilla *memo = OutputSM();
    // "Group": the heading of each file.
    memo->SendScintilla(QsciScintilla::SCI_STYLESETBOLD, (unsigned long)GroupStyle, 1L);
    memo->SendScintilla(QsciScintilla::SCI_STYLESETFORE, (unsigned long)GroupStyle, QColor(0, 0, 128));
    memo->SendScintilla(QsciScintilla::SCI_STYLESETFONT, (unsigned long)GroupStyle, "DejaVu Sans Mono");
    memo->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, (unsigned long)FoundIndicator,
                        long(QsciScintilla::INDIC_ROUNDBOX));
    memo->SendScintilla(QsciScintilla::SCI_INDICSETFORE, (unsigned long)FoundIndicator, QColor(255, 200, 0));
    memo->SendScintilla(QsciScintilla::SCI_INDICSETALPHA, (unsigned long)FoundIndicator, 120L);
}

// The three counters are owned by the caller and say how much of the text, the blocks and the
// headings are already in the panel; each is advanced to the search's current count, so the same
// item is never written twice.
void TSearchOutputPanel::Write(const TSearchInFiles &search, int &writtenChars, int &writtenBlocks,
                               int &writtenHeadings)
{
    QsciScintilla *memo = OutputSM();
    const QString &text = search.Text();
    if (int(text.size()) > writtenChars) {
        const QByteArray bytes = text.mid(writtenChars).toUtf8();
        // The panel stays read-only for the user and is opened only for the length of the append.
        memo->setReadOnly(false);
        memo->SendScintilla(QsciScintilla::SCI_APPENDTEXT, (unsigned long)bytes.size(), bytes.constData());
        memo->setReadOnly(true);
        writtenChars = int(text.size());
    }
    TByteOffsets bytesAt(text);
    const auto &headings = search.Headings();
    for (; writtenHeadings < int(headings.size()); ++writtenHeadings) {
        const TResultRange &h = headings[size_t(writtenHeadings)];
        // Start and end are UTF-16 positions; styling needs byte offsets.
        const long a = bytesAt.At(h.start), b = bytesAt.At(h.end);
        memo->SendScintilla(QsciScintilla::SCI_STARTSTYLING, (unsigned long)a, 0L);
        memo->SendScintilla(QsciScintilla::SCI_SETSTYLING, (unsigned long)(b - a), long(GroupStyle));
    }
    const auto &blocks = search.Blocks();
    for (; writtenBlocks < int(blocks.size()); ++writtenBlocks) {
        const TResultBlock &block = blocks[size_t(writtenBlocks)];
        // The heading line becomes a fold header one level above the lines from the next line
        // through lastLine, so toggling it hides or shows that file's match lines.
        memo->SendScintilla(QsciScintilla::SCI_SETFOLDLEVEL, (unsigned long)block.headingLine, FoldBase | FoldHeader);
        for (int line = block.headingLine + 1; line <= block.lastLine; ++line)
            memo->SendScintilla(QsciScintilla::SCI_SETFOLDLEVEL, (unsigned long)line, FoldBase + 1);
    }
}

int TSearchOutputPanel::Search(const QStringList &files, const TFindOptions &options, bool openTabs)
{
    if (searching_ || files.isEmpty())
        return 0;
    // processEvents below may destroy the panel; the guarded pointer turns null then, and the loop
    // leaves before touching any member.
    QPointer<TSearchOutputPanel> self(this);
    stop_ = false;
    searching_ = true;
    filesDone_ = 0;
    TSearchInFiles search(options);
    int chars = 0, blocks = 0, headings = 0;
    bool cleared = false;
    for (const QString &file : files) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!self)
            return -1;
        if (OnNextFile)
            OnNextFile(filesDone_);
        if (stop_) {
            searching_ = false;
            return -1;
        }
        // The panel is cleared only when the first matching file arrives, so a search that finds
        // nothing leaves the earlier results on screen.
        if (search.AddFile(file) > 0) {
            if (!cleared) {
                ClearAll();
                cleared = true;
            }
            Write(search, chars, blocks, headings);
        }
        ++filesDone_;
    }
    searching_ = false;
    if (search.FileCount() == 0)
        return 0;
    // Finish adds the closing text, which the second Write puts out; the marks are set only after
    // that, over the whole text.
    search.Finish(openTabs);
    Write(search, chars, blocks, headings);
    QsciScintilla *memo = OutputSM();
    const QString &text = search.Text();
    memo->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, (unsigned long)FoundIndicator);
    TByteOffsets bytesAt(text);
    for (const TTextMark &m : search.Marks()) {
        const long a = bytesAt.At(m.start);
        const long b = bytesAt.At(m.end);
        memo->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, (unsigned long)a, b - a);
    }
    ExpandAll();
    return search.MatchCount();
}

bool TSearchOutputPanel::IsHeadingLine(int line) const
{
    const long level = long(OutputSM()->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, (unsigned long)line));
    return (level & FoldHeader) != 0;
}

bool TSearchOutputPanel::IsMarked(int position) const
{
    QsciScintilla *memo = OutputSM();
    // The character position is turned into a byte offset by encoding the text before it.
    const long byte = long(memo->text().left(position).toUtf8().size());
    return memo->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, (unsigned long)FoundIndicator, byte) != 0;
}

void TSearchOutputPanel::OnDoubleClick()
{
    const int line = SelectedLine();
    if (line < 0 || line >= LineCount())
        return;
    // A heading toggles its fold; any other line is parsed for a file and a zero-based line.
    if (IsHeadingLine(line)) {
        OutputSM()->SendScintilla(QsciScintilla::SCI_TOGGLEFOLD, (unsigned long)line);
        return;
    }
    QString path;
    int line0 = -1;
    if (ParseResultLine(LineText(line), path, line0) && OnShowSourceLine)
        OnShowSourceLine(path, line0);
}
