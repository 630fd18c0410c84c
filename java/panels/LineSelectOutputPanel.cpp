/*
 * Builds a read-only QScintilla view in which one line at a time carries a mark, drawn by two
 * markers in the same sky blue: a background band and a full block in the symbol margin. Mouse and
 * key events reach eventFilter: a left click or double click on a text line marks it through
 * SelectLine, then posts OnLineClicked or OnDoubleClick for subclasses, and Up or Down go through
 * MoveSelection. selected_line_ holds the chosen line, while marker_handle_ holds Scintilla's
 * handle of the background marker, so MarkedLine follows the line Scintilla keeps it on.
 * RemoveMark drops both markers and the handle. Selecting text also calls RemoveMark.
 */
#include "java/panels/LineSelectOutputPanel.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

TLineSelectOutputPanel::TLineSelectOutputPanel(QWidget *parent) : QWidget(parent), memo_(new QsciScintilla(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_);
    memo_->setObjectName(QStringLiteral("OutputSM"));
    memo_->setReadOnly(true);
    memo_->setUtf8(true);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(9);
    memo_->setFont(font);
    memo_->setTabWidth(3);
    // Margins 0 and 2 are hidden; margin 1 is a symbol margin two digits wide that shows marker 1.
    memo_->setMarginWidth(0, 0);
    memo_->setMarginWidth(2, 0);
    memo_->setMarginType(1, QsciScintilla::SymbolMargin);
    memo_->setMarginWidth(1, QStringLiteral("00"));
    memo_->setMarginSensitivity(1, false);
    memo_->setFolding(QsciScintilla::NoFoldStyle);
    // No undo history is kept for the output, and the scroll width grows with the widest line
    // shown so far.
    memo_->SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
    memo_->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1UL);
    memo_->setCaretLineVisible(false);
    // The marked line: a sky-blue band in the gutter and behind the text.
    marker_ = memo_->markerDefine(QsciScintilla::Background, 0);
    memo_->setMarkerBackgroundColor(QColor(0x87, 0xCE, 0xEB), marker_);
    // Marker 1 is the gutter half of the mark; SelectLine and RemoveMark add and delete it
    // together with marker_.
    memo_->markerDefine(QsciScintilla::FullRectangle, 1);
    memo_->setMarkerBackgroundColor(QColor(0x87, 0xCE, 0xEB), 1);
    // Drops are refused on the memo and its viewport; the viewport's mouse events and the memo's
    // key presses pass through eventFilter first.
    memo_->setAcceptDrops(false);
    memo_->viewport()->setAcceptDrops(false);
    memo_->viewport()->installEventFilter(this);
    memo_->installEventFilter(this);
    connect(memo_, &QsciScintilla::selectionChanged, this, [this] { OnSelectionChanged(); });

    // Clear goes through the virtual OnClear, so a subclass can clear its own state along with the
    // text.
    menu_ = new QMenu(this);
    menu_->addAction(tr("C&lear"), this, [this] { OnClear(); });
    menu_->addAction(tr("Full Expand"), this, [this] { ExpandAll(); });
    menu_->addAction(tr("Full Collapse"), this, [this] { CollapseAll(); });
    menu_->addSeparator();
    QAction *all = menu_->addAction(tr("Select &All"), this, [this] { memo_->selectAll(true); });
    all->setShortcut(QKeySequence::SelectAll);
    QAction *copy = menu_->addAction(tr("&Copy"), this, [this] { memo_->copy(); });
    copy->setShortcut(QKeySequence::Copy);
    // A custom menu policy makes this menu replace QScintilla's own context menu.
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { menu_->popup(memo_->mapToGlobal(pos)); });

    // ScheduleRedraw turns viewport updates off and starts this timer; its single timeout 30 ms
    // later turns them on and repaints once.
    redraw_.setSingleShot(true);
    redraw_.setInterval(30);
    connect(&redraw_, &QTimer::timeout, this, [this] {
        memo_->viewport()->setUpdatesEnabled(true);
        memo_->viewport()->update();
    });
}

TLineSelectOutputPanel::~TLineSelectOutputPanel() = default;

// While the timer runs, further calls do nothing; 50 lines added within 10 ms give one repaint
// about 30 ms after the first of them.
void TLineSelectOutputPanel::ScheduleRedraw()
{
    if (!redraw_.isActive()) {
        memo_->viewport()->setUpdatesEnabled(false);
        redraw_.start();
    }
}

int TLineSelectOutputPanel::LineCount() const
{
    const int lines = memo_->lines();
    // An empty memo still has one line; so has text without a final break.
    return memo_->length() == 0 ? 0 : lines;
}

// QScintilla's text(line) keeps the line break; both CR and LF are chopped, so "a\r\n" gives "a".
QString TLineSelectOutputPanel::LineText(int line) const
{
    QString text = memo_->text(line);
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

// Scintilla reports 0 for a line hidden inside a contracted fold.
bool TLineSelectOutputPanel::IsLineVisible(int line) const
{
    return memo_->SendScintilla(QsciScintilla::SCI_GETLINEVISIBLE, static_cast<unsigned long>(line)) != 0;
}

// Asks Scintilla once per line, and LineCount is evaluated again on every pass.
int TLineSelectOutputPanel::VisibleLineCount() const
{
    int count = 0;
    for (int i = 0; i < LineCount(); ++i)
        count += IsLineVisible(i) ? 1 : 0;
    return count;
}

// SCI_FOLDALL with 1 expands and with 0 contracts every fold header; lines without headers are
// unaffected.
void TLineSelectOutputPanel::ExpandAll() { memo_->SendScintilla(QsciScintilla::SCI_FOLDALL, 1UL); }

void TLineSelectOutputPanel::CollapseAll() { memo_->SendScintilla(QsciScintilla::SCI_FOLDALL, 0UL); }

// The handle follows the line Scintilla keeps the marker on; once a text selection has removed the
// mark this is -1 while selected_line_ keeps its value.
int TLineSelectOutputPanel::MarkedLine() const
{
    if (marker_handle_ < 0)
        return -1;
    return int(memo_->SendScintilla(QsciScintilla::SCI_MARKERLINEFROMHANDLE, static_cast<unsigned long>(marker_handle_)));
}

// Deletes both markers from every line, so at most one line carries them.
void TLineSelectOutputPanel::RemoveMark()
{
    memo_->markerDeleteAll(marker_);
    memo_->markerDeleteAll(1);
    marker_handle_ = -1;
}

void TLineSelectOutputPanel::SelectLine(int line)
{
    const int count = LineCount();
    if (count == 0)
        return;
    if (line >= count)
        line = count - 1;
    if (line < 0)
        line = 0;
    selected_line_ = line;
    RemoveMark();
    marker_handle_ = memo_->markerAdd(line, marker_);
    memo_->markerAdd(line, 1);
    // Scrolls so the marked line is in view.
    memo_->ensureLineVisible(line);
}

// Scintilla refuses every change while read-only, so the memo is made writable just for clear(),
// then put back to its former state.
void TLineSelectOutputPanel::ClearAll()
{
    const bool wasReadOnly = memo_->isReadOnly();
    memo_->setReadOnly(false);
    memo_->clear();
    memo_->setReadOnly(wasReadOnly);
    RemoveMark();
    selected_line_ = -1;
}

void TLineSelectOutputPanel::MoveSelection(int step)
{
    const int count = LineCount();
    if (count == 0)
        return;
    int line = selected_line_ < 0 ? (step > 0 ? -1 : 0) : selected_line_;
    line = (line + step + count) % count;
    // The nearest line not hidden in a collapsed block, in the key's direction.
    for (int tries = 0; tries < count && !IsLineVisible(line); ++tries)
        line = (line + step + count) % count;
    // If every line is hidden, the loop ends after count tries and the line it reached is marked
    // anyway.
    SelectLine(line);
}

// Any text selection removes the mark; selected_line_ keeps its value.
void TLineSelectOutputPanel::OnSelectionChanged()
{
    if (memo_->hasSelectedText())
        RemoveMark();
}

bool TLineSelectOutputPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == memo_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Only a click on a text line marks it, not one in the empty space below.
                QPoint p = mouse->position().toPoint();
                const int line = memo_->lineAt(p);
                if (line >= 0 && line < LineCount()) {
                    selected_line_ = line;
                    SelectLine(line);
                    // After the click's own handling, as a posted call.
                    QTimer::singleShot(0, this, [this] { OnLineClicked(); });
                }
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const int line = memo_->lineAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && line >= 0 && line < LineCount()) {
                SelectLine(line);
                // After the click's own handling, as a posted call.
                QTimer::singleShot(0, this, [this] { OnDoubleClick(); });
            }
            return true; // no word selection
        } else if (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop) {
            event->ignore();
            return true;
        }
    } else if (watched == memo_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up)
            MoveSelection(-1);
        else if (key->key() == Qt::Key_Down)
            MoveSelection(1);
    }
    // The base filter returns false, so single clicks and keys still reach the memo.
    return QWidget::eventFilter(watched, event);
}
