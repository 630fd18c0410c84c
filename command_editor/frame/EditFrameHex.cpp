// The entry and response hex views: the dump runs on the frame's worker
// thread over copies of the bytes; only the changed tail of a view is
// rewritten; the gutter shows full offsets; the bytes of the character at
// the caret are marked.
#include "command_editor/frame/EditFrame.h"
#include "command_editor/frame/ResizeWatch.h"
#include "command_editor/memo/HexLexer.h"
#include "command_editor/memo/SchemeLexer.h"

#include "command_editor/services/HexLayout.h"
#include "ui/ProcessThread.h"
#include "ui/memo/SyntaxMemo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>

#include <atomic>

struct THexJob {
    int kind = 0; // 1 entry hex view, 2 response hex view
    QByteArray bytes;
    int bytesPerLine = 1;
    bool noHighlight = false;
    std::atomic<bool> abort{false};
    std::shared_ptr<std::atomic<bool>> shuttingDown;
    // Written by the worker, read on the main thread after it ended.
    QString text;
    bool completed = false;
    // Given up by the main thread: its result is dropped.
    bool abandoned = false;
};

void TEditFrame::InstallHexServices()
{
    hexShuttingDown_ = std::make_shared<std::atomic<bool>>(false);
    for (TSyntaxMemo *v : {entryHexAM_, responseHexAM_}) {
        v->setMarginType(0, QsciScintilla::TextMarginRightJustified);
        v->setWrapMode(QsciScintilla::WrapNone);
    }
    hexEntryUpdateTimer_.setSingleShot(true);
    hexResponseUpdateTimer_.setSingleShot(true);
    connect(&hexEntryUpdateTimer_, &QTimer::timeout, this, [this] { UpdateEntryHex(pendingEntryHex_); });
    connect(&hexResponseUpdateTimer_, &QTimer::timeout, this, [this] { UpdateResponseHex(); });
    entryHexPanel_->installEventFilter(new TResizeWatch(this, [this] { EntryHexPanelResize(); }));
    responseHexPanel_->installEventFilter(new TResizeWatch(this, [this] { ResponseHexPanelResize(); }));
    // A bracketed reply name is one word, so word wrap never splits it.
    responseAM_->SendScintilla(QsciScintillaBase::SCI_SETWORDCHARS, 0UL,
                               "[]._0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (TSyntaxMemo *v : {entryHexAM_, responseHexAM_})
        connect(v, &QsciScintillaBase::SCN_UPDATEUI, this, [this, v](int) { FillHexGutter(v); });
    // Each cell in the colour of the text that produced its byte.
    for (const int view : {1, 2}) {
        TSyntaxMemo *v = view == 1 ? entryHexAM_ : responseHexAM_;
        auto *lexer = new THexLexer(v->font(), v);
        lexer->BytesPerLine = [this, view] { return view == 1 ? entryBytesPerLine_ : responseBytesPerLine_; };
        lexer->StyleEntry = [this, view](int n) { return HexGetStyleEntry(view, n); };
        v->setLexer(lexer);
    }
    connect(entryAM_, &TSyntaxMemo::CaretMoved, this, [this] { MirrorCaretToHex(1, true, false); });
    connect(responseAM_, &TSyntaxMemo::CaretMoved, this, [this] { MirrorCaretToHex(2, true, false); });
    connect(entryAM_, &TSyntaxMemo::FocusLeft, this, [this] { MirrorCaretToHex(1, false, false); });
    connect(responseAM_, &TSyntaxMemo::FocusLeft, this, [this] { MirrorCaretToHex(2, false, false); });
    EntryBytesPerLineFit();
}

void TEditFrame::EntryBytesPerLineFit()
{
    entryBytesPerLine_ = FitHexColumns(entryHexAM_, findChild<QLabel *>(QStringLiteral("EntryHexCaptionLabel")));
    responseBytesPerLine_ =
        FitHexColumns(responseHexAM_, findChild<QLabel *>(QStringLiteral("ResponseHexCaptionLabel")));
}

int TEditFrame::FitHexColumns(TSyntaxMemo *view, QLabel *caption)
{
    // As the view lays the cells out, its zoom included.
    const int w = std::max(1, view->TextWidth(0, QString(100, u'0')));
    const int gutter = int(view->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL));
    const int scroll = view->verticalScrollBar() ? view->verticalScrollBar()->sizeHint().width() : 16;
    int c = (view->width() - gutter - scroll - 2 - 2 * w / 100) * 100 / w / 4;
    // Too narrow to lay out: one byte per line all the same.
    c = std::max(c, 1);
    if (caption)
        caption->setText(HexCaption(c));
    view->setEdgeColumn(3 * c);
    return c;
}

int TEditFrame::GetHexBytesPerLine(const QWidget *control) const
{
    if (control == responseHexAM_)
        return responseBytesPerLine_;
    if (control == entryHexAM_)
        return entryBytesPerLine_;
    return 1;
}

void TEditFrame::EntryHexPanelResize()
{
    if (hexPanelFitting_ || !isSetUp_)
        return;
    const bool stopped = CancelEntryHexJob();
    const int c = FitHexColumns(entryHexAM_, findChild<QLabel *>(QStringLiteral("EntryHexCaptionLabel")));
    if (c != entryBytesPerLine_ || stopped) {
        entryBytesPerLine_ = c;
        ScheduleEntryHexUpdate();
    }
}

void TEditFrame::ResponseHexPanelResize()
{
    if (hexPanelFitting_ || !isSetUp_)
        return;
    // A dump stopped here starts again, as on the entry side.
    const bool stopped = CancelResponseHexJob();
    const int c = FitHexColumns(responseHexAM_, findChild<QLabel *>(QStringLiteral("ResponseHexCaptionLabel")));
    if (c != responseBytesPerLine_ || stopped) {
        responseBytesPerLine_ = c;
        UpdateResponseHex();
    }
}

bool TEditFrame::HexJobRunning(int kind) const
{
    return hexJob_ && (kind == 0 || hexJob_->kind == kind);
}

void TEditFrame::UpdateResponseHex()
{
    if (!isSetUp_ || !responseHexPanel_->isVisibleTo(this))
        return;
    CancelResponseHexJob();
    if (HexJobRunning(0)) {
        hexResponseUpdateTimer_.start(100);
        return;
    }
    hexResponseUpdateTimer_.stop();
    if (AppendResponseHex())
        return;
    responseHexShown_ = -1;
    StartHexJob(2, responseBytes_, responseBytesPerLine_, false);
}

namespace {

// A reply that grows by at most this much has its new lines formatted at
// once; a larger one goes to the worker, which can be stopped.
constexpr qsizetype kHexAppendBytes = 64 * 1024;

// The length of the dump of n bytes at b per line.
qsizetype HexDumpLength(qsizetype n, int b)
{
    const qsizetype rest = n % b;
    return n / b * (4 * qsizetype(b) + 3) + (rest ? 3 * qsizetype(b) + 1 + rest + 2 : 0);
}

} // namespace

// A reply that only grew since the view showed it whole: the view's last,
// partial line and the new bytes are formatted and put in place of that
// line; the lines before stay as they are.
bool TEditFrame::AppendResponseHex()
{
    const int b = std::max(1, responseBytesPerLine_);
    const qsizetype shown = responseHexShown_, size = responseBytes_.size();
    if (shown < 0 || responseHexShownPerLine_ != b || size <= shown || size - shown > kHexAppendBytes || hexJob_ ||
        abandonedJob_ || itemsUpdating_ || shuttingDown_)
        return false;
    TSyntaxMemo *view = responseHexAM_;
    const int length = view->TextLength();
    if (length != HexDumpLength(shown, b))
        return false;
    MirrorCaretToHex(2, false, true);
    const qsizetype from = shown / b * b;
    const int keep = int(HexDumpLength(from, b));
    const QString text =
        FormatHexLines(reinterpret_cast<const uint8_t *>(responseBytes_.constData()) + from, size_t(size - from), b);
    view->BeginUpdate();
    view->DeleteText(keep, length - keep);
    view->InsertText(keep, text);
    view->EndUpdate();
    AfterHexViewChange(view, b);
    responseHexShown_ = size;
    ++hexDumpCount_;
    MirrorCaretToHex(2, true, true);
    return true;
}

void TEditFrame::UpdateEntryHex(bool noHighlight)
{
    if (!isSetUp_ || !entryHexPanel_->isVisibleTo(this))
        return;
    CancelEntryHexJob();
    if (HexJobRunning(0)) {
        pendingEntryHex_ = noHighlight;
        hexEntryUpdateTimer_.start(100);
        return;
    }
    hexEntryUpdateTimer_.stop();
    StartHexJob(1, QByteArray(reinterpret_cast<const char *>(entryBytes_.data()), qsizetype(entryBytes_.size())),
                entryBytesPerLine_, noHighlight);
}

void TEditFrame::ScheduleEntryHexUpdate()
{
    if (!isSetUp_ || !entryHexPanel_->isVisibleTo(this))
        return;
    hexEntryUpdateTimer_.stop();
    pendingEntryHex_ = false;
    hexEntryUpdateTimer_.start(200);
}

// Asks the running dump of that kind to stop and waits at most 100 ms,
// keeping the window alive; a dump that is still busy then is abandoned:
// its result is dropped when it ends, and the next job waits for it.
bool TEditFrame::CancelHexJob(int kind)
{
    if (!isSetUp_ || !HexJobRunning(kind))
        return false;
    std::shared_ptr<THexJob> job = hexJob_;
    job->abort = true;
    QElapsedTimer t;
    t.start();
    while (hexJob_ == job && t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    if (hexJob_ == job) {
        job->abandoned = true;
        hexJob_.reset();
        abandonedJob_ = job;
    }
    return true;
}

bool TEditFrame::CancelEntryHexJob()
{
    // The response's dump that waits for this one must not start during the
    // wait, but it must not be lost either.
    const bool responseWaiting = hexResponseUpdateTimer_.isActive();
    hexResponseUpdateTimer_.stop();
    const bool stopped = CancelHexJob(1);
    if (responseWaiting)
        hexResponseUpdateTimer_.start(100);
    return stopped;
}

bool TEditFrame::CancelResponseHexJob() { return CancelHexJob(2); }

void TEditFrame::StartHexJob(int kind, const QByteArray &bytes, int bytesPerLine, bool noHighlight)
{
    if (kind == 0 || hexJob_ || itemsUpdating_ || shuttingDown_)
        return;
    if (abandonedJob_) {
        // The worker still runs a given-up dump: this one waits for it.
        (kind == 1 ? hexEntryUpdateTimer_ : hexResponseUpdateTimer_).start(100);
        if (kind == 1)
            pendingEntryHex_ = noHighlight;
        return;
    }
    MirrorCaretToHex(kind, false, true);
    auto job = std::make_shared<THexJob>();
    job->kind = kind;
    job->bytes = bytes;
    job->bytesPerLine = std::max(1, bytesPerLine);
    job->noHighlight = noHighlight;
    job->shuttingDown = hexShuttingDown_;
    hexJob_ = job;
    if (!hexThread_)
        hexThread_ = new TProcessThread;
    hexThread_->OnJob = [job] {
        // Stops between lines when asked to; the lines done so far stay.
        if (job->shuttingDown->load())
            return;
        bool completed = false;
        job->text = FormatHexLines(reinterpret_cast<const uint8_t *>(job->bytes.constData()),
                                   size_t(job->bytes.size()), job->bytesPerLine, &job->abort, &completed);
        job->completed = completed && !job->shuttingDown->load();
    };
    QPointer<TEditFrame> self(this);
    hexThread_->OnDone = [self, job](TProcessThread *) {
        if (self)
            self->HexJobDone(job);
    };
    hexThread_->Run();
}

void TEditFrame::HexJobDone(const std::shared_ptr<THexJob> &job)
{
    if (abandonedJob_ == job) {
        abandonedJob_.reset();
        return;
    }
    if (job != hexJob_ || job->abandoned || shuttingDown_)
        return;
    hexJob_.reset();
    TSyntaxMemo *view = job->kind == 1 ? entryHexAM_ : responseHexAM_;
    MergeIntoHexView(view, job->text, job->bytesPerLine);
    if (job->kind == 2) {
        // A dump asked to stop after its last line is whole all the same.
        responseHexShown_ = job->completed ? job->bytes.size() : -1;
        responseHexShownPerLine_ = job->bytesPerLine;
    }
    ++hexDumpCount_;
    if (job->completed && !job->abort && !job->noHighlight)
        MirrorCaretToHex(job->kind, true, true);
}

void TEditFrame::MergeIntoHexView(TSyntaxMemo *view, const QString &text, int bytesPerLine)
{
    const QString old = view->Text();
    const THexMerge merge = MergeHexText(old, text);
    if (merge.unchanged)
        return;
    const int firstLine = view->LineOfPos(merge.keep);
    view->BeginUpdate();
    view->DeleteText(merge.keep, int(old.size()) - merge.keep);
    view->InsertText(merge.keep, merge.append);
    view->EndUpdate();
    (void)firstLine;
    AfterHexViewChange(view, bytesPerLine);
}

void TEditFrame::AfterHexViewChange(TSyntaxMemo *view, int bytesPerLine)
{
    // The gutter: full offsets, as wide as the largest one needs.
    const int lines = view->LineTotal();
    const QString widest = HexGutterText(std::max(0, lines - 1), bytesPerLine);
    view->setMarginWidth(0, view->TextWidth(0, widest) + 8);
    // Only the lines on screen get their texts: setting them for every line
    // of a long dump costs far more than the dump itself.
    view->SendScintilla(QsciScintillaBase::SCI_MARGINTEXTCLEARALL);
    FillHexGutter(view);
    // Lines that kept their bytes may have changed colour: the lines on
    // screen are coloured again (the rest when they come into view).
    const long top = view->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long shown = view->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    const long from = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)top);
    const long to = view->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, (unsigned long)(top + shown + 1));
    if (to > from)
        view->recolor(int(from), int(to));
}

QColor TEditFrame::HexGetStyleEntry(int view, int byteIndex) const
{
    const TVRawPosInfo *records = view == 1 ? GetItemPosInfo(-1) : &responsePositions_;
    if (records == nullptr || byteIndex < 0 || byteIndex >= int(records->size()))
        return QColor();
    TSyntaxMemo *text = view == 1 ? entryAM_ : responseAM_;
    TSchemeLexer *lexer = view == 1 ? entryLexer_ : responseLexer_;
    const int base = view == 1 && currentItem_ >= 0 ? currentBodyStart_ : 0;
    // An entry record's span (its end included) may begin with the comment
    // or blanks before its character: its last character produced the byte.
    // A reply's record ends after its text.
    const TRawPosInfo &record = (*records)[size_t(byteIndex)];
    const int last = view == 1 ? record.TextEnd : record.TextEnd - 1;
    const int position = (last >= record.TextStart ? last : record.TextStart) + base;
    if (lexer == nullptr || position < 0 || position >= text->TextLength())
        return QColor();
    return lexer->color(text->StyleAtPos(position));
}

void TEditFrame::FillHexGutter(TSyntaxMemo *view)
{
    const int b = GetHexBytesPerLine(view);
    const int lines = view->LineTotal();
    const int first = int(view->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    const int shown = int(view->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)) + 2;
    for (int line = std::max(0, first); line < std::min(lines, first + shown); ++line) {
        if (line == lines - 1 && view->LineStartPos(line) >= view->TextLength())
            continue; // the empty line after the last CR LF
        const long length =
            view->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, (unsigned long)line, (void *)nullptr);
        if (length <= 0)
            view->setMarginText(line, HexGutterText(line, b), 0);
    }
}

QString TEditFrame::HexGutterTextAt(int view, int line) const
{
    TSyntaxMemo *v = view == 1 ? entryHexAM_ : responseHexAM_;
    if (line < 0 || line >= v->LineTotal())
        return QString();
    const long length = v->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, (unsigned long)line, (void *)nullptr);
    if (length <= 0 || length > 64)
        return QString();
    QByteArray text(length + 1, '\0');
    v->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, (unsigned long)line, text.data());
    return QString::fromUtf8(text.constData());
}

int TEditFrame::MirrorCaretToHex(int view, bool highlight, bool force)
{
    if (view != 1 && view != 2)
        return -1;
    if (!force && HexJobRunning(view))
        return -1;
    TSyntaxMemo *hex = view == 1 ? entryHexAM_ : responseHexAM_;
    TSyntaxMemo *text = view == 1 ? entryAM_ : responseAM_;
    int &markedFirst = view == 1 ? entryHexMarked_.first : responseHexMarked_.first;
    int &markedEnd = view == 1 ? entryHexMarked_.second : responseHexMarked_.second;
    const int b = view == 1 ? entryBytesPerLine_ : responseBytesPerLine_;
    const int oldEnd = markedEnd;
    if (markedFirst >= 0) {
        PaintHexBytes(hex, QColor(), markedFirst, markedEnd - markedFirst, b);
        markedFirst = markedEnd = -1;
    }
    const bool panelShown = (view == 1 ? entryHexPanel_ : responseHexPanel_)->isVisibleTo(this);
    if (!highlight || !text->hasFocus() || !panelShown)
        return oldEnd;
    const int base = view == 1 && currentItem_ >= 0 ? currentBodyStart_ : 0;
    const int caret = text->CaretPos();
    if (view == 1 && HasCurrentItem() && caret > GetItemBodyEnd(currentItem_) + 1)
        return -1;
    const TVRawPosInfo *records = view == 1 ? GetItemPosInfo(-1) : &responsePositions_;
    const int first = CaretByteRange(records, caret - base, markedEnd);
    if (first < 0)
        return -1;
    markedFirst = first;
    PaintHexBytes(hex, hexHighlightColor_, markedFirst, markedEnd - markedFirst, b);
    return markedEnd;
}

int TEditFrame::CaretByteRange(const TVRawPosInfo *records, int offset, int &end)
{
    if (!records || records->empty() || offset < 0)
        return -1;
    int k = int(records->size()) - 1;
    while (k >= 0 && !((*records)[size_t(k)].TextStart >= 0 && (*records)[size_t(k)].TextStart <= offset))
        --k;
    if (k < 0)
        return -1;
    end = k + 1;
    const int start = (*records)[size_t(k)].TextStart;
    while (k > 0 && (*records)[size_t(k - 1)].TextStart == start)
        --k;
    return k;
}

int TEditFrame::PaintHexBytes(TSyntaxMemo *hex, const QColor &colour, int first, int count, int b)
{
    if (count <= 0 || b <= 0)
        return -1;
    const int length = hex->TextLength();
    int result = -1;
    for (int i = first; i < first + count; ++i) {
        const int line = i / b, c = i % b;
        if (line >= hex->LineTotal())
            break;
        const int start = hex->LineStartPos(line);
        const int cell = start + 3 * c, ascii = start + c + 3 * b + 1;
        if (cell + 2 > length)
            break;
        if (result < 0)
            result = cell;
        if (colour.isValid()) {
            hex->SetRangeBackground(cell, 2, colour);
            if (ascii < length)
                hex->SetRangeBackground(ascii, 1, colour);
        } else {
            hex->ClearRangeBackground(cell, 2);
            if (ascii < length)
                hex->ClearRangeBackground(ascii, 1);
        }
    }
    if (result >= 0 && colour.isValid())
        hex->SetCaretPos(result);
    return result;
}

void TEditFrame::ShutdownHex()
{
    if (hexShuttingDown_)
        *hexShuttingDown_ = true;
    hexEntryUpdateTimer_.stop();
    hexResponseUpdateTimer_.stop();
    if (hexJob_)
        hexJob_->abort = true;
    hexJob_.reset();
    abandonedJob_.reset();
    if (hexThread_) {
        hexThread_->Stop(); // it frees itself; no completion reaches us
        hexThread_ = nullptr;
    }
}
