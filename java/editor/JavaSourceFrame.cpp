/*
 * The Java source editor frame: a syntax memo with a Java lexer and a four-label status bar, plus
 * gutter markers for breakpoints, code lines, the debug cursor, a highlighted line and an error
 * line, find and replace, debug value hints, an edit menu and code templates. Breakpoints live in
 * the debug session under the frame's file key, while the frame keeps the code-line flags and
 * three line marks itself. After each edit that changes the line count, ShiftLineMarks moves all
 * of these together and RefreshMarkRange redraws only the affected lines. Every change made while
 * debugging first passes through AskStopDebugger, and event filters on the memo and its viewport
 * route page keys, completion, hints and right-click caret moves.
 */
#include "java/editor/JavaSourceFrame.h"

#include "command_editor/editing/MemoFind.h"
#include "command_editor/editing/MemoHoverHint.h"
#include "command_editor/editing/MemoMenus.h"
#include "foundation/HtmlEscape.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "foundation/StoredAnswer.h"
#include "java/editor/text/JavaTemplates.h"
#include "java/editor/text/LineMarks.h"
#include "ui/memo/SyntaxMemo.h"

#include <Qsci/qscilexerjava.h>

#include <algorithm>

#include <QAction>
#include <QKeyEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Draws the gutter picture of one marker kind in a square of side pixels; the 1.5-pixel inset
// keeps the pen inside the square, and other kinds stay transparent.
QPixmap MarkPicture(int marker, int side)
{
    QPixmap p(side, side);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 1.5, side - 3, side - 3);
    switch (marker) {
    case javamarker::Breakpoint:
        painter.setPen(QColor(150, 0, 0));
        painter.setBrush(QColor(220, 30, 30));
        painter.drawEllipse(box);
        break;
    case javamarker::BreakpointInvalid:
        painter.setPen(QPen(QColor(150, 0, 0), 1.5));
        painter.setBrush(QColor(250, 220, 220));
        painter.drawEllipse(box);
        painter.drawLine(box.topLeft() + QPointF(2, 2), box.bottomRight() - QPointF(2, 2));
        break;
    case javamarker::ExecutionPoint:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 150, 60));
        // A small dot of radius side/6; for example, side 18 gives radius 3.
        painter.drawEllipse(box.center(), side / 6.0, side / 6.0);
        break;
    case javamarker::DebugCursor: {
        painter.setPen(QColor(120, 60, 0));
        painter.setBrush(QColor(250, 190, 40));
        // A triangle pointing right, from the top-left to the middle of the right edge.
        const QPointF points[] = {box.topLeft() + QPointF(1, 1), QPointF(box.right(), box.center().y()),
                                  box.bottomLeft() + QPointF(1, -1)};
        painter.drawPolygon(points, 3);
        break;
    }
    default: break;
    }
    return p;
}

} // namespace

TJavaSourceFrame::TJavaSourceFrame(IJavaDebugSession &session, QWidget *parent) : QWidget(parent), session_(&session)
{
    setObjectName("JavaSourceFrame");
    memo_ = new TSyntaxMemo(this);
    memo_->setObjectName("MemoAM");
    lexer_ = new QsciLexerJava(memo_);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    lexer_->setDefaultFont(font);
    // Every lexer style gets the same monospaced font, so no style changes the line height or the
    // column widths.
    for (int style = 0; style < 128; ++style)
        lexer_->setFont(font, style);
    memo_->setLexer(lexer_);
    memo_->SetMemoFont(font);
    memo_->setTabWidth(3);
    memo_->setIndentationsUseTabs(true);
    memo_->setIndentationWidth(3);
    memo_->setAutoIndent(true);
    memo_->SetWordWrap(true);
    memo_->EnableBookmarks(true);
    memo_->SetLineCommentMarker(QStringLiteral("//"));
    // The line-number gutter is wide enough for five digits.
    memo_->SetGutter(memo_->TextWidth(0, QStringLiteral("99999")), true);
    // Clicks in the line-number margin and in the marker margin raise marginClicked, which toggles
    // a breakpoint.
    memo_->setMarginSensitivity(0, true);
    memo_->setMarginSensitivity(javamarker::Margin, true);
    DefineMarkers();
    memo_->OnSetBookmark = [this](int number, int position) { return AcceptBookmark(memo_, number, position); };

    // Inserts and deletes are refused while the debugger runs, unless the user agrees to stop it.
    memo_->OnBeforeInsert = [this](int, QString &, bool &accept) { accept = AskStopDebugger(); };
    memo_->OnBeforeDelete = [this](int &, int &, bool &accept) { accept = AskStopDebugger(); };
    memo_->OnExecuteCommand = [this](int number, bool &handled) { MemoCommand(number, handled); };
    connect(memo_, &TSyntaxMemo::TextInserted, this, [this](int position, int) {
        // lineCount_ still holds the count from before the edit, so the difference is the number
        // of lines added (positive) or removed (negative).
        ShiftLineMarks(position, memo_->LineTotal() - lineCount_);
        RemoveHighlightsAfterEdit();
    });
    connect(memo_, &TSyntaxMemo::TextDeleted, this, [this](int position, int) {
        ShiftLineMarks(position, memo_->LineTotal() - lineCount_);
        RemoveHighlightsAfterEdit();
    });
    connect(memo_, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
        if (margin == 0 || margin == javamarker::Margin)
            ToggleBreakpoint(line);
    });
    connect(memo_, &TSyntaxMemo::CaretMoved, this, [this] { UpdateCaretPanel(); });
    connect(memo_, &TSyntaxMemo::FocusEntered, this, &TJavaSourceFrame::Entered);
    // Key, focus and hide events come from the memo; mouse, wheel and enter/leave events come from
    // its viewport.
    memo_->installEventFilter(this);
    memo_->viewport()->installEventFilter(this);
    InstallEditing();
    InstallKeys();

    auto *bar = new QWidget(this);
    bar->setObjectName("JavaEditorStatusBar");
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 1, 4, 1);
    for (int i = 0; i < 4; ++i) {
        status_[i] = new QLabel(bar);
        barLayout->addWidget(status_[i], i == 3 ? 1 : 0);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo_, 1);
    layout->addWidget(bar);
    // One flag per line, all false until MarkCodeLine sets them.
    codeLines_.assign(size_t(memo_->LineTotal()), false);
    lineCount_ = memo_->LineTotal();
    UpdateCaretPanel();
}

TJavaSourceFrame::~TJavaSourceFrame() = default;

void TJavaSourceFrame::InstallEditing()
{
    // Folding goes into its own margin, beside the debugging marks.
    memo_->setFolding(QsciScintilla::BoxedTreeFoldStyle, 3);
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ShowEditMenu(memo_->mapToGlobal(pos)); });

    find_ = new TMemoFind(this);
    // Java identifiers may contain _ and $, so these characters count as word characters for
    // whole-word search.
    find_->IsWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    // A replace writes past the memo's vetoes: it asks first.
    find_->CanModify = [this] { return AskStopDebugger(); };
    find_->OnFound = [this](int count, bool wrapped) {
        // Status slot 2 shows the match count and slot 3 shows the wrap note.
        status_[2]->setText(count == 1 ? tr("1 match found") : tr("%1 matches found").arg(count));
        status_[3]->setText(wrapped ? tr("Wrapped around!") : QString());
    };
    find_->OnNotFound = [this](const QString &text, bool noMore) {
        // The box renders mark-up with links: the user's text goes in as text.
        const QString shown = EscapeHtml(text);
        ShowMsgBox(noMore ? tr("No more occurrences found\fNo more occurrences of string '%1' found").arg(shown)
                          : tr("Text string not found\fCannot find the string '%1'").arg(shown),
                   MB_ICONASTERISK | MB_OK);
    };

    // The find keys of the editor; the find window's buttons answer the
    // editor that opened it last.
    auto key = [this](const char *name, const QKeySequence &sequence, std::function<void()> run) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(sequence);
        // The shortcut fires only while the focus is inside this frame, so several open editors do
        // not clash.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        addAction(action);
    };
    key("MemoFindA", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { memo_->ExecuteCommand(mc_FindDialog); });
    key("MemoReplaceA", QKeySequence(Qt::CTRL | Qt::Key_R), [this] { memo_->ExecuteCommand(mc_ReplaceDialog); });
    key("MemoFindNextA", QKeySequence(Qt::Key_F3), [this] {
        // A bound OnFindRequest hands the search to the owner; otherwise this frame's own find_
        // searches its memo.
        if (OnFindRequest)
            return OnFindRequest(*this, FindAgain);
        find_->SetMemo(memo_);
        find_->FindNext(true);
    });
    key("MemoFindPreviousA", QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
        if (OnFindRequest)
            return OnFindRequest(*this, FindPrevious);
        find_->SetMemo(memo_);
        find_->Find(true, false, true);
    });
    // An unfocused editor shows no selection, unless a find window over it
    // turns this off for its time.
    memo_->SetHideSelection(true);

    valueHint_ = new TMemoHoverHint(memo_, this);
    // A mouse move of up to 10 pixels does not end the rest that triggers the hint.
    valueHint_->MoveTolerance = 10;
    valueHint_->OnRest = [this] {
        // The value hint appears only while debugging, stopped in a class, with RunMode 0 and the
        // memo focused.
        if (session_->IsDebugging() && !session_->StopClass().isEmpty() && session_->RunMode() == 0 &&
            memo_->hasFocus())
            ShowValueHint();
    };
    // Tracking makes MouseMove arrive without a button held, which the hint needs.
    memo_->viewport()->setMouseTracking(true);
}

void TJavaSourceFrame::MemoCommand(int number, bool &handled)
{
    // The find and replace commands are always handled here and never reach the memo's default
    // handling.
    if (number == mc_FindDialog || number == mc_ReplaceDialog) {
        handled = true;
        if (OnFindRequest)
            OnFindRequest(*this, number == mc_ReplaceDialog ? ReplaceOpen : FindOpen);
        else
            find_->Show(memo_, number == mc_ReplaceDialog);
        return;
    }
    if (number == mc_ReplaceNext || number == mc_ReplacePrevious) {
        handled = true;
        find_->ReplaceSelected(memo_, number == mc_ReplacePrevious);
        return;
    }
    if (number == mc_ReplaceAll) {
        handled = true;
        find_->ReplaceAll(memo_);
        return;
    }
    // Undo and redo are swallowed when the user refuses to stop the debugger; otherwise they stay
    // unhandled and the memo performs them.
    if ((number == mc_Undo || number == mc_Redo) && !AskStopDebugger())
        handled = true;
    if (number == mc_AutoCompletion && memo_->hasFocus()) {
        handled = true;
        // After the key has been processed.
        QPointer<TJavaSourceFrame> guard(this);
        PostMainThreadCall([guard] {
            if (guard)
                guard->OpenCompletion();
        });
    }
    if (number == mc_CodeTemplates) {
        handled = true;
        ShowTemplateMenu();
    }
}

QMenu *TJavaSourceFrame::BuildEditMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName("RightMouseClickEditorAPM");
    // The menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    AddClipboardItems(menu, memo_);
    menu->addSeparator();
    const bool debugging = session_->IsDebugging();
    QAction *inspect = menu->addAction(tr("Open &Inspect Menu"));
    inspect->setObjectName("InspectMI");
    inspect->setEnabled(debugging);
    connect(inspect, &QAction::triggered, this, [this] {
        const int caret = memo_->CaretPos();
        const int line = memo_->LineOfPos(caret);
        // The column passed in is counted from the start of the caret's line.
        session_->InspectSymbol(GetTextAround(line, caret - memo_->LineStartPos(line), 0));
    });
    QAction *watch = menu->addAction(tr("&Add Watch"));
    watch->setObjectName("AddToWatchListMI");
    watch->setEnabled(debugging);
    connect(watch, &QAction::triggered, this, [this] {
        const long byte = memo_->ByteOfPos(memo_->CaretPos());
        // Scintilla works in bytes: the caret is converted to a byte offset, the word bounds are
        // taken in bytes, and both bounds are converted back to character positions.
        const long start = long(memo_->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, (unsigned long)byte, 1L));
        const long end = long(memo_->SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION, (unsigned long)byte, 1L));
        const int a = memo_->PosOfByte(int(start)), b = memo_->PosOfByte(int(end));
        session_->AddWatch(memo_->TextRange(a, b - a));
    });
    QAction *list = menu->addAction(tr("Open &Breakpoint List"));
    list->setObjectName("OpenBreakpointListMI");
    // The breakpoint list item is enabled only when something is connected to
    // BreakpointListRequested.
    list->setEnabled(isSignalConnected(QMetaMethod::fromSignal(&TJavaSourceFrame::BreakpointListRequested)));
    connect(list, &QAction::triggered, this, &TJavaSourceFrame::BreakpointListRequested);
    menu->addSeparator();
    QMenu *toggle = AddToggleBookmarkMenu(menu, false, [this](int number) { ToggleBookmarkAtCaret(memo_, number); });
    // An empty memo offers no bookmark toggling.
    toggle->setEnabled(!memo_->IsEmpty());
    FillBookmarkMenus(MemoBookmarks(memo_), QString(), nullptr, nullptr, toggle, nullptr);
    menu->addSeparator();
    QAction *nonPrinted = menu->addAction(tr("Show &Non-printed Characters"));
    nonPrinted->setCheckable(true);
    nonPrinted->setChecked(nonPrinted_);
    connect(nonPrinted, &QAction::toggled, this, [this](bool on) { SetNonPrintedVisible(on); });
    connect(menu->addAction(tr("&Full Collapse")), &QAction::triggered, this, [this] { FoldAll(true); });
    connect(menu->addAction(tr("F&ull Expand")), &QAction::triggered, this, [this] { FoldAll(false); });
    connect(menu->addAction(tr("&Toggle Collapse Nearest Block")), &QAction::triggered, this,
            [this] { ToggleNearestFold(); });
    return menu;
}

void TJavaSourceFrame::ShowEditMenu(const QPoint &globalPos)
{
    QMenu *menu = BuildEditMenu();
    lastMenu_ = menu;
    menu->popup(globalPos);
}

QMenu *TJavaSourceFrame::LastMenu() const
{
    return lastMenu_;
}

void TJavaSourceFrame::SetNonPrintedVisible(bool on)
{
    nonPrinted_ = on;
    memo_->setWhitespaceVisibility(on ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    memo_->setEolVisibility(on);
}

void TJavaSourceFrame::FoldAll(bool collapse)
{
    // Styling the whole document first gives every line a fold level before the fold action runs.
    memo_->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    memo_->SendScintilla(QsciScintillaBase::SCI_FOLDALL,
                         collapse ? QsciScintillaBase::SC_FOLDACTION_CONTRACT : QsciScintillaBase::SC_FOLDACTION_EXPAND);
}

void TJavaSourceFrame::ToggleNearestFold()
{
    memo_->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    int line = memo_->LineOfPos(memo_->CaretPos());
    const long level = long(memo_->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, (unsigned long)line));
    // When the caret's line is not a fold header, its enclosing header is used; with no parent,
    // line becomes -1 and nothing is toggled.
    if (!(level & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG))
        line = int(memo_->SendScintilla(QsciScintillaBase::SCI_GETFOLDPARENT, (unsigned long)line));
    if (line >= 0)
        memo_->SendScintilla(QsciScintillaBase::SCI_TOGGLEFOLD, (unsigned long)line);
}

QString TJavaSourceFrame::GetWordUnderMouse() const
{
    const QPoint local = memo_->viewport()->mapFromGlobal(valueHint_->LastMousePos());
    // A negative result means the mouse is not close to any character, and the word is then empty.
    const long byte = long(memo_->SendScintilla(QsciScintillaBase::SCI_CHARPOSITIONFROMPOINTCLOSE,
                                                (unsigned long)local.x(), long(local.y())));
    if (byte < 0)
        return {};
    const int p = memo_->PosOfByte(int(byte));
    const int line = memo_->LineOfPos(p);
    // The character under the mouse is the one left of the position.
    return GetTextAround(line, p - memo_->LineStartPos(line) + 1, 0);
}

void TJavaSourceFrame::ShowValueHint()
{
    try {
        if (!session_->IsDebugging())
            return;
        const QString word = GetWordUnderMouse();
        QStringList lines;
        // Any failed check, including FormatSymbolValue not filling lines, hides a hint that may
        // already be showing.
        if (word.isEmpty() || session_->StopClass().isEmpty() || !session_->IsSymbolValid(word) ||
            !session_->FormatSymbolValue(lines)) {
            HideValueHint();
            return;
        }
        // The value is shown as text: the hint window renders mark-up.
        QStringList shown;
        for (const QString &l : lines)
            shown << EscapeHtml(l);
        // The hint opens one text line below the mouse.
        valueHint_->ShowNow(shown.join(QStringLiteral("<BR>")),
                            valueHint_->LastMousePos() + QPoint(0, memo_->LineHeight()));
    } catch (const std::exception &) {
        HideValueHint();
    }
}

void TJavaSourceFrame::HideValueHint()
{
    // The editor's own events can come before the hint is made.
    if (valueHint_)
        valueHint_->Hide();
}

void TJavaSourceFrame::SetSession(IJavaDebugSession &session)
{
    session_ = &session;
    RefreshMarks();
}

void TJavaSourceFrame::DefineMarkers()
{
    // Marker pictures are at least 12 pixels, otherwise two pixels less than a line.
    const int side = std::max(12, memo_->LineHeight() - 2);
    for (int marker : {javamarker::DebugCursor, javamarker::Breakpoint, javamarker::ExecutionPoint,
                       javamarker::BreakpointInvalid})
        memo_->markerDefine(MarkPicture(marker, side), marker);
    // Invisible markers draw nothing; they only record the state so that markersAtLine can report
    // it.
    memo_->markerDefine(QsciScintilla::Invisible, javamarker::HighlightError);
    memo_->markerDefine(QsciScintilla::Invisible, javamarker::HighlightLine);
    auto background = [&](int marker, const QColor &colour) {
        memo_->markerDefine(QsciScintilla::Background, marker);
        memo_->setMarkerBackgroundColor(colour, marker);
    };
    background(javamarker::CursorBackground, QColor(233, 191, 192));
    background(javamarker::BreakpointBackground, QColor(206, 230, 254));
    background(javamarker::ErrorBackground, QColor(200, 0, 0));
    // The error line's text is white on its red background.
    memo_->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, (unsigned long)javamarker::ErrorText,
                         long(QsciScintillaBase::INDIC_TEXTFORE));
    memo_->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, (unsigned long)javamarker::ErrorText, QColor(Qt::white));
    unsigned mask = 0;
    // Only markers from First to LastPicture are shown in the symbol margin.
    for (int marker = javamarker::First; marker <= javamarker::LastPicture; ++marker)
        mask |= 1u << marker;
    memo_->setMarginType(javamarker::Margin, QsciScintilla::SymbolMargin);
    memo_->setMarginMarkerMask(javamarker::Margin, int(mask));
    memo_->setMarginWidth(javamarker::Margin, side + 4);
}

void TJavaSourceFrame::LoadText(const QString &text)
{
    // While loading_ is non-zero, ShiftLineMarks and RemoveHighlightsAfterEdit do nothing for the
    // edits SetText causes.
    ++loading_;
    memo_->SetText(text);
    memo_->ClearUndo();
    memo_->setModified(false);
    --loading_;
    lineCount_ = memo_->LineTotal();
    // The old text's code-line flags and marks do not apply to the new text, so all of them are
    // reset.
    codeLines_.assign(size_t(lineCount_), false);
    debugCursor_ = highlightLine_ = errorLine_ = -1;
    memo_->SetCaretPos(0);
    RefreshMarks();
}

void TJavaSourceFrame::SetReadOnly(bool on, const QString &note)
{
    memo_->setReadOnly(on);
    // Status slot 1 shows the read-only note, or a default note when note is empty.
    status_[1]->setText(on ? (note.isEmpty() ? tr("file is read only") : note) : QString());
}

bool TJavaSourceFrame::IsReadOnly() const
{
    return memo_->isReadOnly();
}

void TJavaSourceFrame::ShiftLineMarks(int position, int linesDelta)
{
    lineCount_ = memo_->LineTotal();
    // During a load or an edit inside one line, the flags are only resized to match the line
    // count.
    if (int(codeLines_.size()) != lineCount_ && (loading_ || linesDelta == 0))
        codeLines_.resize(size_t(lineCount_), false);
    // An edit inside a line moves no line: every mark stays where it is.
    if (loading_ || linesDelta == 0)
        return;
    const int line = memo_->LineOfPos(position);
    const int column = position - memo_->LineStartPos(line);
    // The plan is worked out from the line and column where the edit starts and from the change in
    // line count.
    const TLineShiftPlan plan = PlanLineShift(line, column, linesDelta);
    ShiftCodeLines(codeLines_, plan, lineCount_);
    const QString key = GetFileKey();
    const TBreakpointSteps steps =
        PlanBreakpointSteps(plan, [&](int l) { return session_->HasBreakpoint(key, l, true); });
    for (int l : steps.remove)
        session_->RemoveBreakpoint(key, l);
    if (steps.shiftBy != 0)
        session_->ShiftBreakpointLines(key, steps.shiftFrom, steps.shiftBy);
    auto follow = [&](int &mark) {
        if (mark < 0)
            return;
        if (plan.kind == TLineShiftPlan::Insert && mark >= plan.first)
            mark += plan.count;
        else if (plan.kind == TLineShiftPlan::Join && mark > plan.first + plan.count)
            mark -= plan.count;
        // A mark whose line the edit took away goes with it: following the
        // text onto the joined line, and on with the text inserted there,
        // a whole text replaced put it on the file's last line.
        else if (plan.kind == TLineShiftPlan::Join && mark > plan.first)
            mark = -1;
    };
    follow(debugCursor_);
    follow(highlightLine_);
    follow(errorLine_);
    // setOnFirst places a breakpoint again on the plan's first line after the shift.
    if (steps.setOnFirst)
        SetBreakpointAt(plan.first);
    // The component moved the markers of the lines below the change with
    // their lines, as the plan moved ours; the lines around the change are
    // worked out again from the rules.
    const int reach = plan.kind == TLineShiftPlan::Insert ? plan.count : 0;
    RefreshMarkRange(plan.first - 1, plan.first + reach + 1);
}

void TJavaSourceFrame::RefreshMarks()
{
    RefreshMarkRange(0, memo_->LineTotal() - 1);
}

void TJavaSourceFrame::RefreshMarkRange(int first, int last)
{
    const int lines = memo_->LineTotal();
    first = std::max(first, 0);
    last = std::min(last, lines - 1);
    const QString key = GetFileKey();
    // A range that is empty after clamping changes no marker, but MarksChanged is still emitted.
    if (first <= last) {
        // 1 code line, 2 invalid breakpoint, 3 valid breakpoint
        std::vector<char> kind(size_t(last - first + 1), 0);
        for (int line = first; line <= last; ++line)
            if (IsCodeLine(line))
                kind[size_t(line - first)] = 1;
        for (const TBreakpointData &b : session_->Breakpoints()) {
            // Session breakpoint lines are 1-based; the frame's lines are 0-based.
            const int line = b.line - 1;
            if (line < first || line > last || b.file != key)
                continue;
            char &k = kind[size_t(line - first)];
            // A breakpoint replaces the code-line mark, and a valid breakpoint outranks an invalid
            // one: a code line with only an invalid breakpoint becomes 2, and a line holding both
            // kinds becomes 3.
            k = char(std::max<int>(k == 1 ? 0 : k, b.valid ? 3 : 2));
        }
        // Only this frame's own markers are added or removed, so other markers such as bookmarks
        // stay untouched.
        unsigned ours = 0;
        for (int marker = javamarker::First; marker <= javamarker::Last; ++marker)
            ours |= 1u << marker;
        for (int line = first; line <= last; ++line) {
            unsigned wanted = 0;
            switch (kind[size_t(line - first)]) {
            case 1: wanted |= 1u << javamarker::ExecutionPoint; break;
            case 2: wanted |= 1u << javamarker::BreakpointInvalid; break;
            case 3: wanted |= 1u << javamarker::Breakpoint | 1u << javamarker::BreakpointBackground; break;
            default: break;
            }
            if (line == debugCursor_)
                wanted |= 1u << javamarker::DebugCursor | 1u << javamarker::CursorBackground;
            if (line == highlightLine_)
                wanted |= 1u << javamarker::HighlightLine | 1u << javamarker::CursorBackground;
            if (line == errorLine_)
                wanted |= 1u << javamarker::HighlightError | 1u << javamarker::ErrorBackground;
            // Only the differences between the markers present and the markers wanted are applied.
            const unsigned have = unsigned(memo_->markersAtLine(line)) & ours;
            for (int marker = javamarker::First; marker <= javamarker::Last; ++marker) {
                const unsigned bit = 1u << marker;
                // Lines joined by an edit can hold a marker more than once;
                // a delete takes one.
                if ((have & bit) && !(wanted & bit))
                    while (unsigned(memo_->markersAtLine(line)) & bit)
                        memo_->markerDelete(line, marker);
                else if (!(have & bit) && (wanted & bit))
                    memo_->markerAdd(line, marker);
            }
        }
        // The error line's white text, on the lines worked out.
        const long from = long(memo_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)first));
        const long to = long(memo_->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, (unsigned long)last));
        memo_->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, (unsigned long)javamarker::ErrorText);
        memo_->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, (unsigned long)from, to - from);
        if (errorLine_ >= first && errorLine_ <= last) {
            const long a = long(memo_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)errorLine_));
            const long b = long(memo_->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, (unsigned long)errorLine_));
            memo_->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, (unsigned long)a, b - a);
        }
    }
    emit MarksChanged();
}

unsigned TJavaSourceFrame::MarkersAt(int line) const
{
    return unsigned(memo_->markersAtLine(line));
}

void TJavaSourceFrame::MarkCodeLine(int line)
{
    // Lines out of range and lines already marked are ignored, so each line causes at most one
    // refresh.
    if (line < 0 || line >= int(codeLines_.size()) || codeLines_[size_t(line)])
        return;
    codeLines_[size_t(line)] = true;
    // The gutter stays in step with the set: an edit then works out only
    // the lines around it.
    RefreshMarkRange(line, line);
}

bool TJavaSourceFrame::IsCodeLine(int line) const
{
    return line >= 0 && line < int(codeLines_.size()) && codeLines_[size_t(line)];
}

void TJavaSourceFrame::RemoveAllExecutionPoints()
{
    std::fill(codeLines_.begin(), codeLines_.end(), false);
    RefreshMarks();
}

bool TJavaSourceFrame::HasBreakpoint(int line, bool includeInvalid) const
{
    return session_->HasBreakpoint(GetFileKey(), line, includeInvalid);
}

void TJavaSourceFrame::ToggleBreakpoint(int line)
{
    // An exception from the session is swallowed, and the gutter is still redrawn from the
    // session's state.
    try {
        if (HasBreakpoint(line, true))
            RemoveBreakpointAt(line);
        else
            SetBreakpointAt(line);
    } catch (...) {
        // A refused toggle leaves the list as the session has it.
    }
    RefreshMarks();
}

void TJavaSourceFrame::ToggleBreakpointAtCaret()
{
    ToggleBreakpoint(memo_->LineOfPos(memo_->CaretPos()));
}

bool TJavaSourceFrame::AddBreakpointAt(int line)
{
    // While debugging, only known code lines accept a breakpoint, and false is returned otherwise.
    if (session_->IsDebugging() && !IsCodeLine(line))
        return false;
    return session_->AddBreakpoint(GetFileKey(), line);
}

void TJavaSourceFrame::SetBreakpointAt(int line)
{
    const int last = memo_->LineTotal() - 1;
    if (line < 0 || line > last)
        return;
    // The empty last line of the text takes no breakpoint.
    if (line == last && memo_->LineStartPos(line) == memo_->LineEndPos(line))
        return;
    AddBreakpointAt(line);
}

void TJavaSourceFrame::RemoveBreakpointAt(int line)
{
    session_->RemoveBreakpoint(GetFileKey(), line);
}

void TJavaSourceFrame::SetDebugCursor(int line)
{
    ShowLine(line);
    debugCursor_ = line;
    RefreshMarks();
    // The line where the program stands is never inside a folded block.
    FoldAll(false);
}

void TJavaSourceFrame::HighlightLine(int line, int column)
{
    ShowLine(line);
    highlightLine_ = line;
    // The column counts characters from the start of the line.
    if (column >= 0 && line >= 0)
        memo_->SetCaretPos(memo_->LineStartPos(line) + column);
    RefreshMarks();
}

void TJavaSourceFrame::HighlightError(int line, int column)
{
    ShowLine(line);
    errorLine_ = line;
    if (column >= 0 && line >= 0)
        memo_->SetCaretPos(memo_->LineStartPos(line) + column);
    RefreshMarks();
}

void TJavaSourceFrame::RemoveLineHighlight()
{
    // Nothing is redrawn when there is no highlight to remove.
    if (highlightLine_ < 0)
        return;
    highlightLine_ = -1;
    RefreshMarks();
}

void TJavaSourceFrame::RemoveErrorHighlight()
{
    if (errorLine_ < 0)
        return;
    errorLine_ = -1;
    RefreshMarks();
}

void TJavaSourceFrame::RemoveHighlightsAfterEdit()
{
    // An edit without a key (a paste from the menu, an undo, a replace)
    // leaves the marked line behind as a key does.
    if (loading_)
        return;
    RemoveErrorHighlight();
    RemoveLineHighlight();
}

void TJavaSourceFrame::ShowLine(int line)
{
    if (line < 0 || line >= memo_->LineTotal())
        return;
    // The caret moves to the end of the line before the line is scrolled into view.
    memo_->SetCaretPos(memo_->LineEndPos(line));
    memo_->ensureLineVisible(line);
}

QString TJavaSourceFrame::GetTextAround(int line, int column, int direction) const
{
    if (line < 0 || line >= memo_->LineTotal())
        return {};
    const int start = memo_->LineStartPos(line);
    return ::GetTextAround(memo_->TextRange(start, memo_->LineEndPos(line) - start), column, direction);
}

bool TJavaSourceFrame::AskStopDebugger()
{
    if (!session_->IsDebugging())
        return true;
    // A pendingAnswer_ of -1 means the user must be asked. The answer then holds until the
    // zero-delay timer resets it on the next turn of the event loop, so an edit made of several
    // steps, such as a delete followed by an insert, asks only once.
    if (pendingAnswer_ < 0) {
        int answer = ShowMsgBox(
            tr("Stop Debugger\fYou need to stop the debugger to modify this file.\n\nStop Debugger now ?"),
            MB_YESNO | MB_ICONQUESTION, QStringLiteral("StopDebugOnModify"), tr("Auto stop debugger on modify"));
        // When the box is not shown, the answer stored under the same key decides.
        if (answer == ID_NOTSHOWN)
            answer = StoredAnswer(QStringLiteral("StopDebugOnModify"));
        // Any answer other than IDNO counts as yes and stops the debugger.
        pendingAnswer_ = answer == IDNO ? 0 : 1;
        QTimer::singleShot(0, this, [this] { pendingAnswer_ = -1; });
        if (pendingAnswer_ == 1)
            session_->StopDebugging(false);
    }
    return pendingAnswer_ == 1;
}

bool TJavaSourceFrame::InsertTemplateByName(const QString &name, bool allowMainClass)
{
    const TJavaTemplate *found = FindJavaTemplate(TJavaTemplateSet::Family, name);
    // The MainClass template is refused unless allowMainClass is set.
    if (!found || (!allowMainClass && name == QLatin1String("MainClass")))
        return false;
    const int caret = memo_->CaretPos();
    const int line = memo_->LineOfPos(caret);
    const int start = memo_->LineStartPos(line);
    // The template is indented to the caret's visual column; offset receives the caret's place
    // inside the inserted text, and -1 means the end of that text.
    const int column = JavaVisualColumn(memo_->TextRange(start, caret - start), caret - start, memo_->tabWidth());
    int offset = -1;
    const QString text = IndentJavaTemplate(*found, column, memo_->tabWidth(), &offset);
    memo_->InsertText(caret, text);
    memo_->SetCaretPos(caret + (offset >= 0 ? offset : int(text.size())));
    if (memo_->isEnabled())
        memo_->setFocus();
    return true;
}

bool TJavaSourceFrame::InsertClassTemplate(const QString &className, const QString &templateName)
{
    // Without a template name, the Class template is used; an empty class name leaves the template
    // inserted but returns false.
    if (!InsertTemplateByName(templateName.isEmpty() ? QStringLiteral("Class") : templateName, true)
        || className.isEmpty())
        return false;
    const int caret = memo_->CaretPos();
    static const QString placeholder = QStringLiteral("ClassName");
    int moved = 0;
    // One undo step reverts all the replacements together.
    memo_->BeginUndoGroup();
    // The search resumes after the inserted name, so a name that itself contains the placeholder
    // is not replaced again.
    for (int at = memo_->Text().indexOf(placeholder); at >= 0;
         at = memo_->Text().indexOf(placeholder, at + int(className.size()))) {
        memo_->DeleteText(at, int(placeholder.size()));
        memo_->InsertText(at, className);
        // moved tracks how far the caret's text shifted; for example, with className "Foo" each
        // earlier placeholder shifts it by 3 - 9 = -6.
        if (at < caret)
            moved += int(className.size() - placeholder.size());
    }
    memo_->EndUndoGroup();
    // The word at the caret is the class name the user may want to change.
    const QString all = memo_->Text();
    auto isWord = [&](int i) { return i >= 0 && i < all.size() && (all[i].isLetterOrNumber() || all[i] == QLatin1Char('_')); };
    int from = caret + moved, to = from;
    // The selection grows outward from the caret over letters, digits and _.
    while (isWord(from - 1))
        --from;
    while (isWord(to))
        ++to;
    memo_->SetSelection(from, to - from);
    return true;
}

void TJavaSourceFrame::UpdateCaretPanel()
{
    const int caret = memo_->CaretPos();
    const int line = memo_->LineOfPos(caret);
    const int start = memo_->LineStartPos(line);
    // The line is shown 1-based and the column is the visual column after tab expansion.
    status_[0]->setText(QStringLiteral(" Line %1 Column %2")
                            .arg(line + 1)
                            .arg(JavaVisualColumn(memo_->TextRange(start, caret - start), caret - start, memo_->tabWidth())));
}

namespace {
QList<QKeySequence> &PageKeys()
{
    // One list shared by every frame.
    static QList<QKeySequence> keys;
    return keys;
}
} // namespace

void TJavaSourceFrame::SetPageKeys(const QList<QKeySequence> &keys)
{
    // Only keys with Ctrl or Alt and function keys: plain keys (Delete)
    // stay the editor's.
    PageKeys().clear();
    for (const QKeySequence &key : keys) {
        // Sequences of more than one key chord are ignored.
        if (key.count() != 1)
            continue;
        const QKeyCombination k = key[0];
        if ((k.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
            (k.key() >= Qt::Key_F1 && k.key() <= Qt::Key_F35))
            PageKeys() << key;
    }
}

bool TJavaSourceFrame::IsPageKey(const QKeyCombination &key)
{
    // The keypad modifier is dropped, so keypad keys match the same sequences as the main keys.
    const QKeySequence pressed(QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key()));
    return std::any_of(PageKeys().begin(), PageKeys().end(),
                       [&](const QKeySequence &k) { return k.matches(pressed) == QKeySequence::ExactMatch; });
}

bool TJavaSourceFrame::eventFilter(QObject *watched, QEvent *event)
{
    // When the frame is hidden, the completion pop-up closes and the value hint hides.
    if (watched == this && event->type() == QEvent::Hide) {
        CloseCompletionPopup();
        HideValueHint();
    }
    // The value hint speaks of the text under the mouse in a focused editor:
    // a window or dialog that takes the focus takes the hint away.
    if (watched == memo_ && event->type() == QEvent::FocusOut)
        HideValueHint();
    if (watched == memo_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        IsPageKey(static_cast<QKeyEvent *>(event)->keyCombination())) {
        // Not taken as the editor's key: the window's command gets it; one
        // that is greyed leaves the text alone.
        event->ignore();
        return true;
    }
    // Keys that KeyDown takes are consumed and never reach the memo.
    if (watched == memo_ && event->type() == QEvent::KeyPress && KeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    // The wheel belongs to the pop-up's list while it is open.
    if (watched == memo_->viewport() && event->type() == QEvent::Wheel && IsCompletionPopupVisible())
        return true;
    const bool onText = watched == memo_ || watched == memo_->viewport();
    if (onText && event->type() == QEvent::MouseButtonPress) {
        RemoveErrorHighlight();
        RemoveLineHighlight();
        // A right click moves the caret, unless it lands in the selection
        // the menu is to act on.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && watched == memo_->viewport()) {
            const QPoint p = mouse->position().toPoint();
            // A negative result means the press was not close to any text, and the caret then
            // stays where it is.
            const long byte = long(memo_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE,
                                                        (unsigned long)p.x(), long(p.y())));
            if (byte >= 0) {
                const int position = memo_->PosOfByte(int(byte));
                const int start = memo_->SelStart();
                // A press inside the selection, counting both of its ends, keeps the selection for
                // the menu.
                if (!memo_->HasSelection() || position < start || position > start + memo_->SelLength())
                    memo_->SetCaretPos(position);
            }
        }
    }
    if (watched == memo_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            valueHint_->MouseMoved(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            if (!memo_->hasFocus())
                HideValueHint();
            break;
        // The hint follows the mouse only while the mouse is inside the text area.
        case QEvent::Enter: valueHint_->Hook(true); break;
        case QEvent::Leave: valueHint_->Hook(false); break;
        default: break;
        }
    }
    // Events not taken above continue on to their target.
    return QWidget::eventFilter(watched, event);
}
