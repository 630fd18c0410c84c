#include "java/editor/JavaSourceFrame.h"

#include "java/editor/text/JavaTemplates.h"

#include "foundation/UserInteraction.h"
#include "foundation/StoredAnswer.h"
#include "java/editor/text/LineMarks.h"
#include "ui/memo/SyntaxMemo.h"

#include <Qsci/qscilexerjava.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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
        painter.drawEllipse(box.center(), side / 6.0, side / 6.0);
        break;
    case javamarker::DebugCursor: {
        painter.setPen(QColor(120, 60, 0));
        painter.setBrush(QColor(250, 190, 40));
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
    memo_->SetGutter(memo_->TextWidth(0, QStringLiteral("99999")), true);
    memo_->setMarginSensitivity(0, true);
    memo_->setMarginSensitivity(javamarker::Margin, true);
    DefineMarkers();
    memo_->OnSetBookmark = [this](int number, int) { return number >= 0 && number <= 9 && !memo_->IsEmpty(); };

    memo_->OnBeforeInsert = [this](int, QString &, bool &accept) { accept = AskStopDebugger(); };
    memo_->OnBeforeDelete = [this](int &, int &, bool &accept) { accept = AskStopDebugger(); };
    memo_->OnExecuteCommand = [this](int number, bool &handled) {
        if ((number == mc_Undo || number == mc_Redo) && !AskStopDebugger())
            handled = true;
    };
    connect(memo_, &TSyntaxMemo::TextInserted, this, [this](int position, int) {
        ShiftLineMarks(position, memo_->LineTotal() - lineCount_);
    });
    connect(memo_, &TSyntaxMemo::TextDeleted, this, [this](int position, int) {
        ShiftLineMarks(position, memo_->LineTotal() - lineCount_);
    });
    connect(memo_, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
        if (margin == 0 || margin == javamarker::Margin)
            ToggleBreakpoint(line);
    });
    connect(memo_, &TSyntaxMemo::CaretMoved, this, [this] { UpdateCaretPanel(); });
    connect(memo_, &TSyntaxMemo::FocusEntered, this, &TJavaSourceFrame::Entered);
    memo_->installEventFilter(this);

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
    codeLines_.assign(size_t(memo_->LineTotal()), false);
    lineCount_ = memo_->LineTotal();
    UpdateCaretPanel();
}

TJavaSourceFrame::~TJavaSourceFrame() = default;

void TJavaSourceFrame::SetSession(IJavaDebugSession &session)
{
    session_ = &session;
    RefreshMarks();
}

void TJavaSourceFrame::DefineMarkers()
{
    const int side = std::max(12, memo_->LineHeight() - 2);
    for (int marker : {javamarker::DebugCursor, javamarker::Breakpoint, javamarker::ExecutionPoint,
                       javamarker::BreakpointInvalid})
        memo_->markerDefine(MarkPicture(marker, side), marker);
    memo_->markerDefine(QsciScintilla::Invisible, javamarker::HighlightError);
    memo_->markerDefine(QsciScintilla::Invisible, javamarker::HighlightLine);
    auto background = [&](int marker, const QColor &colour) {
        memo_->markerDefine(QsciScintilla::Background, marker);
        memo_->setMarkerBackgroundColor(colour, marker);
    };
    background(javamarker::CursorBackground, QColor(233, 191, 192));
    background(javamarker::BreakpointBackground, QColor(206, 230, 254));
    background(javamarker::ErrorBackground, QColor(200, 0, 0));
    unsigned mask = 0;
    for (int marker = javamarker::DebugCursor; marker <= javamarker::BreakpointInvalid; ++marker)
        mask |= 1u << marker;
    memo_->setMarginType(javamarker::Margin, QsciScintilla::SymbolMargin);
    memo_->setMarginMarkerMask(javamarker::Margin, int(mask));
    memo_->setMarginWidth(javamarker::Margin, side + 4);
}

void TJavaSourceFrame::LoadText(const QString &text)
{
    ++loading_;
    memo_->SetText(text);
    memo_->ClearUndo();
    memo_->setModified(false);
    --loading_;
    lineCount_ = memo_->LineTotal();
    codeLines_.assign(size_t(lineCount_), false);
    debugCursor_ = highlightLine_ = errorLine_ = -1;
    memo_->SetCaretPos(0);
    RefreshMarks();
}

void TJavaSourceFrame::SetReadOnly(bool on, const QString &note)
{
    memo_->setReadOnly(on);
    status_[1]->setText(on ? (note.isEmpty() ? tr("file is read only") : note) : QString());
}

bool TJavaSourceFrame::IsReadOnly() const
{
    return memo_->isReadOnly();
}

void TJavaSourceFrame::ShiftLineMarks(int position, int linesDelta)
{
    lineCount_ = memo_->LineTotal();
    if (loading_ || linesDelta == 0) {
        if (int(codeLines_.size()) != lineCount_)
            codeLines_.resize(size_t(lineCount_), false);
        RefreshMarks();
        return;
    }
    const int line = memo_->LineOfPos(position);
    const int column = position - memo_->LineStartPos(line);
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
        else if (plan.kind == TLineShiftPlan::Join && mark > plan.first)
            mark = std::max(plan.first, mark - plan.count);
    };
    follow(debugCursor_);
    follow(highlightLine_);
    follow(errorLine_);
    if (steps.setOnFirst)
        SetBreakpointAt(plan.first);
    RefreshMarks();
}

void TJavaSourceFrame::RefreshMarks()
{
    for (int marker = javamarker::DebugCursor; marker <= javamarker::ErrorBackground; ++marker)
        memo_->markerDeleteAll(marker);
    const QString key = GetFileKey();
    const int lines = memo_->LineTotal();
    std::vector<char> kind(size_t(lines), 0); // 1 code line, 2 invalid, 3 valid breakpoint
    for (int line = 0; line < lines && line < int(codeLines_.size()); ++line)
        if (codeLines_[size_t(line)])
            kind[size_t(line)] = 1;
    for (const TBreakpointData &b : session_->Breakpoints()) {
        const int line = b.line - 1;
        if (b.file != key || line < 0 || line >= lines)
            continue;
        kind[size_t(line)] = char(std::max<int>(kind[size_t(line)] == 1 ? 0 : kind[size_t(line)], b.valid ? 3 : 2));
    }
    for (int line = 0; line < lines; ++line) {
        switch (kind[size_t(line)]) {
        case 1: memo_->markerAdd(line, javamarker::ExecutionPoint); break;
        case 2: memo_->markerAdd(line, javamarker::BreakpointInvalid); break;
        case 3:
            memo_->markerAdd(line, javamarker::Breakpoint);
            memo_->markerAdd(line, javamarker::BreakpointBackground);
            break;
        default: break;
        }
    }
    if (debugCursor_ >= 0 && debugCursor_ < lines) {
        memo_->markerAdd(debugCursor_, javamarker::DebugCursor);
        memo_->markerAdd(debugCursor_, javamarker::CursorBackground);
    }
    if (highlightLine_ >= 0 && highlightLine_ < lines) {
        memo_->markerAdd(highlightLine_, javamarker::HighlightLine);
        memo_->markerAdd(highlightLine_, javamarker::CursorBackground);
    }
    if (errorLine_ >= 0 && errorLine_ < lines) {
        memo_->markerAdd(errorLine_, javamarker::HighlightError);
        memo_->markerAdd(errorLine_, javamarker::ErrorBackground);
    }
    emit MarksChanged();
}

unsigned TJavaSourceFrame::MarkersAt(int line) const
{
    return unsigned(memo_->markersAtLine(line));
}

void TJavaSourceFrame::MarkCodeLine(int line)
{
    if (line >= 0 && line < int(codeLines_.size()))
        codeLines_[size_t(line)] = true;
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
    if (session_->IsDebugging() && !IsCodeLine(line))
        return false;
    return session_->AddBreakpoint(GetFileKey(), line);
}

void TJavaSourceFrame::SetBreakpointAt(int line)
{
    const int last = memo_->LineTotal() - 1;
    if (line < 0 || line > last)
        return;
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
}

void TJavaSourceFrame::HighlightLine(int line, int column)
{
    ShowLine(line);
    highlightLine_ = line;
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

void TJavaSourceFrame::ShowLine(int line)
{
    if (line < 0 || line >= memo_->LineTotal())
        return;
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
    if (pendingAnswer_ < 0) {
        int answer = ShowMsgBox(
            tr("Stop Debugger\fYou need to stop the debugger to modify this file.\n\nStop Debugger now ?"),
            MB_YESNO | MB_ICONQUESTION, QStringLiteral("StopDebugOnModify"), tr("Auto stop debugger on modify"));
        if (answer == ID_NOTSHOWN)
            answer = StoredAnswer(QStringLiteral("StopDebugOnModify"));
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
    if (!found || (!allowMainClass && name == QLatin1String("MainClass")))
        return false;
    const int caret = memo_->CaretPos();
    const int line = memo_->LineOfPos(caret);
    const int start = memo_->LineStartPos(line);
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
    if (!InsertTemplateByName(templateName.isEmpty() ? QStringLiteral("Class") : templateName, true)
        || className.isEmpty())
        return false;
    const int caret = memo_->CaretPos();
    static const QString placeholder = QStringLiteral("ClassName");
    int moved = 0;
    memo_->BeginUndoGroup();
    for (int at = memo_->Text().indexOf(placeholder); at >= 0;
         at = memo_->Text().indexOf(placeholder, at + int(className.size()))) {
        memo_->DeleteText(at, int(placeholder.size()));
        memo_->InsertText(at, className);
        if (at < caret)
            moved += int(className.size() - placeholder.size());
    }
    memo_->EndUndoGroup();
    // The word at the caret is the class name the user may want to change.
    const QString all = memo_->Text();
    auto isWord = [&](int i) { return i >= 0 && i < all.size() && (all[i].isLetterOrNumber() || all[i] == QLatin1Char('_')); };
    int from = caret + moved, to = from;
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
    status_[0]->setText(QStringLiteral("%1: %2").arg(line + 1).arg(caret - memo_->LineStartPos(line) + 1));
}

bool TJavaSourceFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == memo_ && event->type() == QEvent::MouseButtonPress) {
        RemoveErrorHighlight();
        RemoveLineHighlight();
    }
    return QWidget::eventFilter(watched, event);
}
