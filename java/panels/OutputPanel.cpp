/*
 * Turns compiler and linker output into styled lines and lets a click on a message open its
 * source. AppendLine adds each line with one style and the plain fold level FoldBase, and records
 * it in ranges_. A javac message line opens an error block: the source and caret lines after it
 * become a contracted fold under the message once the caret line arrives whole. AddToolLine takes
 * tool text as it comes; a partial line is shown at once with a TPartialMark of the memo length
 * and the block state, and the next call first rolls back to that mark. ShowJavacResult and
 * ShowLinkerResult add the summary, and clicks lead through GoToSource to OnShowSource or through
 * GoToClass to OnShowClass.
 */
#include "java/panels/OutputPanel.h"

#include <Qsci/qsciscintilla.h>

#include <QRegularExpression>

namespace {

// Scintilla's base fold level and its header flag, which marks the first line of a foldable block.
constexpr int FoldBase = 0x400;
constexpr int FoldHeader = 0x2000;

// Sets the colour, weight, size and monospace font of one Scintilla style number, which AppendLine
// then applies to appended text.
void DefineStyle(QsciScintilla *memo, int style, const QColor &color, bool bold, int pointSize)
{
    memo->SendScintilla(QsciScintilla::SCI_STYLESETFORE, static_cast<unsigned long>(style), color);
    memo->SendScintilla(QsciScintilla::SCI_STYLESETBOLD, static_cast<unsigned long>(style), long(bold));
    memo->SendScintilla(QsciScintilla::SCI_STYLESETSIZE, static_cast<unsigned long>(style), long(pointSize));
    memo->SendScintilla(QsciScintilla::SCI_STYLESETFONT, static_cast<unsigned long>(style), "DejaVu Sans Mono");
}

} // namespace

TOutputPanel::TOutputPanel(QWidget *parent) : TLineSelectOutputPanel(parent)
{
    setObjectName(QStringLiteral("OutputPanel"));
    QsciScintilla *memo = OutputSM();
    // Plain text follows the palette's window-text colour; errors are red.
    const QColor text = palette().color(QPalette::WindowText);
    DefineStyle(memo, Heading, text, true, 11);
    DefineStyle(memo, Error, Qt::red, false, 9);
    DefineStyle(memo, Entry, text, false, 9);
    DefineStyle(memo, Success, text, true, 9);
    DefineStyle(memo, ErrorAdditionalInfo, Qt::red, false, 9);
}

// The first error and the ranges are forgotten along with the text, so no later lookup refers to
// lines that are gone.
void TOutputPanel::ClearOutput()
{
    partial_.reset();
    first_error_.clear();
    ranges_.clear();
    ClearAll();
}

// Every line but the first gets a break in front, so the memo never ends with an empty line: "abc"
// after existing text appends "\nabc".
void TOutputPanel::AppendLine(const QString &text, Style style)
{
    QsciScintilla *memo = OutputSM();
    const bool first = memo->length() == 0;
    const QByteArray bytes = ((first ? QString() : QStringLiteral("\n")) + text).toUtf8();
    // Styling works on byte positions, which is why the length is taken from the UTF-8 bytes.
    const long start = memo->length();
    memo->setReadOnly(false);
    memo->SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    memo->setReadOnly(true);
    memo->SendScintilla(QsciScintilla::SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
    memo->SendScintilla(QsciScintilla::SCI_SETSTYLING, static_cast<unsigned long>(bytes.size()), long(style));
    // The new line is the last one; level FoldBase makes it a plain line, and its single-line
    // range records its style for LineStyle.
    const int line = LineCount() - 1;
    memo->SendScintilla(QsciScintilla::SCI_SETFOLDLEVEL, static_cast<unsigned long>(line), long(FoldBase));
    ranges_.push_back({line, line, style, false});
}

// Trailing breaks are cut and empty text is skipped; inner breaks still make several memo lines,
// but only the last one gets a range. Each added line collapses all blocks and scrolls to the end.
void TOutputPanel::AddStyledLine(const QString &raw, Style style)
{
    QString text = raw;
    while (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    AppendLine(text, style);
    CollapseAll();
    ScrollToEnd();
}

// Counts only lines not hidden in contracted blocks: with 40 visible lines and 30 fitting on
// screen, the top becomes 11, leaving one empty row below the last line.
void TOutputPanel::ScrollToEnd()
{
    QsciScintilla *memo = OutputSM();
    const int fit = int(memo->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
    const int top = std::max(0, VisibleLineCount() - fit + 1);
    memo->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(top));
    ScheduleRedraw();
}

// Ends any pending partial state without deleting it, so partial text already shown stays in the
// memo.
void TOutputPanel::AddOwnLine(const QString &text, Style style)
{
    partial_.reset();
    AddStyledLine(text, style);
}

// A tool line replaces the partial line shown before it. For a partial line the mark is taken
// before anything is added, so the next call removes exactly what this one adds and restores the
// block state.
void TOutputPanel::AddToolLine(const QString &text, bool partial)
{
    DropPartialLine();
    if (text.isEmpty())
        return;
    if (partial)
        partial_ = TPartialMark{OutputSM()->length(), ranges_.size(),    first_error_,
                                in_error_block_,      error_block_start_, source_line_tabs_};
    ShowProgressLine(text);
    ShowCompilerMessageLine(text, partial);
}

// Besides the text, ranges_ is cut back to its size at the mark, and the first error, block flag,
// block start and tab count are restored, so a line that came in two pieces is parsed as if it had
// come whole.
void TOutputPanel::DropPartialLine()
{
    if (!partial_)
        return;
    const TPartialMark mark = std::move(*partial_);
    partial_.reset();
    QsciScintilla *memo = OutputSM();
    const long length = memo->length();
    if (length > mark.length) {
        memo->setReadOnly(false);
        // Deleting from the marked length to the end removes every line added since the mark.
        memo->SendScintilla(QsciScintilla::SCI_DELETERANGE, static_cast<unsigned long>(mark.length), length - mark.length);
        memo->setReadOnly(true);
        ScrollToEnd();
    }
    ranges_.resize(std::min(ranges_.size(), mark.ranges));
    first_error_ = mark.firstError;
    in_error_block_ = mark.inErrorBlock;
    error_block_start_ = mark.errorBlockStart;
    source_line_tabs_ = mark.sourceLineTabs;
}

// Matches bracketed javac notes such as "[checking demo.Counter]"; any match ends the current
// error block, even for the kinds of line that are not shown.
void TOutputPanel::ShowProgressLine(const QString &text)
{
    static const QRegularExpression progress(QStringLiteral("\\[((total)|(parsing)|(loading)|(checking)).*\\]"),
                                             QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = progress.match(text);
    if (!m.hasMatch())
        return;
    in_error_block_ = false;
    QString v = m.captured(0);
    // javac names every file it parses and every library class it loads;
    // dozens of such lines would bury the build's steps and its messages,
    // so the panel shows the classes it checks.
    if (v.startsWith("[parsing") || v.startsWith("[loading") || v.startsWith("[total"))
        return;
    AddStyledLine(v, Entry);
}

// A partial caret line makes no block: the block waits for the whole line.
void TOutputPanel::ShowCompilerMessageLine(const QString &raw, bool partial)
{
    // A message line contains "Counter.java:12:"; it starts a new block at its own line, and the
    // first such line is kept for ShowFirstError.
    static const QRegularExpression message(QStringLiteral("([\\w,\\s-]+\\.java:\\d+:.*)"), QRegularExpression::MultilineOption);
    // javac keeps the source line's tabs before the caret; older compilers wrote blanks only.
    static const QRegularExpression caret(QStringLiteral("^([ \\t]*)\\^"), QRegularExpression::MultilineOption);
    static const QRegularExpression tabs(QStringLiteral("^(\\t+)"), QRegularExpression::MultilineOption);
    if (message.match(raw).hasMatch()) {
        in_error_block_ = true;
        AddStyledLine(raw, Error);
        error_block_start_ = LineCount() - 1;
        if (first_error_.isEmpty())
            first_error_ = raw;
        return;
    }
    // Outside an error block, other tool lines are not shown at all.
    if (!in_error_block_)
        return;
    QString text = raw;
    const QRegularExpressionMatch c = caret.match(text);
    if (c.hasMatch() && source_line_tabs_ > 0 && !c.captured(1).contains('\t')) {
        // Line the caret up under the tab-indented source line above it.
        const int blanks = c.captured(1).size();
        // With two source tabs and a caret after 19 blanks, rest is 19 - 16 = 3: two tabs, three
        // blanks, then the caret.
        const int rest = blanks - 8 * source_line_tabs_;
        text = QString(source_line_tabs_, '\t') + QString(std::max(0, rest), ' ') + text.mid(blanks);
    } else if (!c.hasMatch()) {
        // A line without a caret is taken as the source line; its leading tabs are counted for the
        // caret line that follows.
        const QRegularExpressionMatch t = tabs.match(text);
        source_line_tabs_ = t.hasMatch() ? t.captured(1).size() : 0;
    }
    AddStyledLine(text, Error);
    // The block runs from the message line to this caret line: message at 4, source at 5 and caret
    // at 6 fold 5 and 6 under 4.
    if (c.hasMatch() && !partial)
        MakeErrorBlock(error_block_start_, LineCount() - 1);
}

// The start line gets the header flag and the lines below it level FoldBase + 1, so Scintilla
// folds them under it. The block is contracted at once and recorded as a collapsible range.
void TOutputPanel::MakeErrorBlock(int start, int end)
{
    if (start < 0 || end < start)
        return;
    QsciScintilla *memo = OutputSM();
    memo->SendScintilla(QsciScintilla::SCI_SETFOLDLEVEL, static_cast<unsigned long>(start), long(FoldBase | FoldHeader));
    for (int line = start + 1; line <= end; ++line)
        memo->SendScintilla(QsciScintilla::SCI_SETFOLDLEVEL, static_cast<unsigned long>(line), long(FoldBase + 1));
    ranges_.push_back({start, end, Error, true});
    memo->SendScintilla(QsciScintilla::SCI_FOLDLINE, static_cast<unsigned long>(start), long(QsciScintilla::SC_FOLDACTION_CONTRACT));
    ScrollToEnd();
}

// True only for a block header whose fold is contracted.
bool TOutputPanel::IsCollapsedBlockStart(int line) const
{
    QsciScintilla *memo = OutputSM();
    const long level = memo->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, static_cast<unsigned long>(line));
    return (level & FoldHeader) && !memo->SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, static_cast<unsigned long>(line));
}

// The summary is a fatal error with the rest of the output, an error count, or one of two fixed
// messages; "3 errors" is shown as "3 Errors". Empty output is reported as an error whatever
// `succeeded` says.
void TOutputPanel::ShowJavacResult(const QString &output, bool succeeded)
{
    partial_.reset();
    static const QRegularExpression summary(
        QStringLiteral("(Fatal Error.*)|(\\d+ errors?)|(Error: No Main Class set!)|(The System is out of resources)(?=\\n*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    if (output.isEmpty()) {
        AddEntry(QStringLiteral("An Error occured."));
    } else if (succeeded) {
        AddStyledLine(QStringLiteral("Success"), Success);
    } else if (const QRegularExpressionMatch m = summary.match(output); m.hasMatch()) {
        QString text = m.captured(0);
        text.replace(QStringLiteral("error"), QStringLiteral("Error"));
        AddError(text);
    } else {
        AddEntry(QStringLiteral("An Error occured."));
    }
    CollapseAll();
}

void TOutputPanel::ShowLinkerResult(const QString &output, bool withDebugInfo)
{
    partial_.reset();
    if (output.isEmpty()) {
        AddEntry(QStringLiteral("An Error occured."));
        return;
    }
    // Each "Unsuported bytecode" line is shown with the spelling corrected.
    static const QRegularExpression misspelt(QStringLiteral("Unsuported bytecode: (.*)"), QRegularExpression::MultilineOption);
    for (auto it = misspelt.globalMatch(output); it.hasNext();)
        AddEntry("Unsupported bytecode: " + it.next().captured(1));
    static const QRegularExpression error(QStringLiteral("(Error:.*)(?=\\n*$)"), QRegularExpression::MultilineOption);
    static const QRegularExpression unsupported(QStringLiteral("(Unsupported data type:.*)(?=\\n*$)"),
                                                QRegularExpression::MultilineOption);
    static const QRegularExpression warning(QStringLiteral("(Warning:.*)(?=\\n*$)"), QRegularExpression::MultilineOption);
    static const QRegularExpression done(QStringLiteral("(Link complete in.*seconds\\.)(?=\\n*$)"), QRegularExpression::MultilineOption);
    QStringList errors;
    for (auto it = error.globalMatch(output); it.hasNext();)
        errors.append(it.next().captured(1));
    // With an unsupported data type, the second Error line (or a bare "Error:") is shown, then the
    // type line; otherwise the first Error line is shown alone.
    if (const QRegularExpressionMatch u = unsupported.match(output); u.hasMatch()) {
        AddEntry(errors.size() >= 2 ? errors[1] : QStringLiteral("Error:"));
        AddEntry(u.captured(1));
    } else if (!errors.isEmpty()) {
        AddEntry(errors.first());
    } else {
        // Without errors, a warning is shown unless it is the debug-file warning of a build
        // without debug info; Success follows only when the linker reports its completion time.
        const QRegularExpressionMatch w = warning.match(output);
        if (w.hasMatch() && !(!withDebugInfo && w.captured(1).contains("Warning: Unable to create debug file")))
            AddEntry(w.captured(1));
        if (done.match(output).hasMatch())
            AddStyledLine(QStringLiteral("Success"), Success);
        else
            AddEntry(QStringLiteral("An Error occured."));
    }
    CollapseAll();
}

// Only single-line ranges count, the ones AppendLine records, and the first one found wins; block
// ranges are passed over. An inner line of text added with breaks has none and gets nullptr.
const TOutputPanel::Range *TOutputPanel::FindLineRange(int line) const
{
    for (const Range &r : ranges_)
        if (r.start == line && r.end == line)
            return &r;
    return nullptr;
}

int TOutputPanel::LineStyle(int line) const
{
    const Range *r = FindLineRange(line);
    return r ? int(r->style) : 0;
}

// A line with no range counts as an error line, so a click on it still looks for a source.
bool TOutputPanel::IsErrorLine(int line) const
{
    const Range *r = FindLineRange(line);
    return !r || r->style == Error;
}

// Only the first single-line Error range is checked; if its text is not the first message, nothing
// happens. When it matches, the source opens as it would on a double click.
void TOutputPanel::ShowFirstError()
{
    if (first_error_.isEmpty())
        return;
    for (const Range &r : ranges_) {
        if (r.style == Error && r.start == r.end && !r.collapsible) {
            if (LineText(r.start) == first_error_) {
                selected_line_ = r.start;
                SelectLine(r.start);
                OnDoubleClick();
            }
            return;
        }
    }
}

void TOutputPanel::OnLineClicked()
{
    // A message line leads to its source with one click.
    if (selected_line_ < 0 || selected_line_ >= LineCount())
        return;
    // An Entry line naming a class without main leads to that class; otherwise only error lines,
    // or lines without a range, go on to their source.
    if (LineStyle(selected_line_) == Entry && GoToClass(LineText(selected_line_)))
        return;
    if (IsErrorLine(selected_line_))
        GoToSource(LineText(selected_line_));
}

void TOutputPanel::OnDoubleClick()
{
    if (selected_line_ < 0 || selected_line_ >= LineCount())
        return;
    if (LineStyle(selected_line_) == Entry && GoToClass(LineText(selected_line_)))
        return;
    // GoToSource still returns at once for a line that is not an error line.
    GoToSource(LineText(selected_line_));
}

bool TOutputPanel::GoToClass(const QString &text)
{
    // Matches "Error: demo.Counter has no method public static void main(String[] args)" and
    // passes "demo.Counter" on; the line counts as handled even without a handler.
    static const QRegularExpression noMain(
        QStringLiteral("^Error: ([\\w$.]+) has no method public static void main\\(String\\[\\] args\\)$"));
    const QRegularExpressionMatch m = noMain.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    if (OnShowClass)
        OnShowClass(m.captured(1));
    return true;
}

void TOutputPanel::GoToSource(const QString &selectedText)
{
    static const QRegularExpression located(QStringLiteral("^((/|[A-Za-z]:[\\\\/]).*\\.java):(\\d+):"),
                                            QRegularExpression::MultilineOption);
    if (selected_line_ < 0 || !IsErrorLine(selected_line_))
        return;
    QString text = selectedText;
    int line = selected_line_;
    QRegularExpressionMatch m = located.match(text);
    // A source or caret line of a message leads to the message's first line.
    while (!m.hasMatch() && line > 0 && IsErrorLine(line - 1)) {
        --line;
        text = LineText(line);
        m = located.match(text);
    }
    if (!m.hasMatch())
        return;
    bool ok = false;
    const int sourceLine = m.captured(3).toInt(&ok) - 1;
    if (!ok)
        return;
    // The caret is looked for from the clicked line downward, not from the message line.
    const int column = FindCaretColumn(selected_line_);
    if (OnShowSource)
        OnShowSource(m.captured(1), sourceLine, column);
}

// Scans down to the first caret line for as long as the lines are error lines; the column is the
// number of blanks and tabs before the caret, each tab counting as one. Returns -1 when none is
// found.
int TOutputPanel::FindCaretColumn(int line) const
{
    static const QRegularExpression caret(QStringLiteral("^([ \\t]*)\\^"), QRegularExpression::MultilineOption);
    for (; line >= 0 && line < LineCount(); ++line) {
        if (!IsErrorLine(line))
            return -1;
        const QRegularExpressionMatch m = caret.match(LineText(line));
        if (m.hasMatch())
            return m.captured(1).size();
    }
    return -1;
}
