// The Java editor's keys: code completion and its pop-up, the pairing of
// quotes and brackets, Tab, template expansion by Space and the template
// menu, and the search marks' Esc.
#include "java/editor/JavaClassList.h"
#include "java/editor/JavaCompletionPopup.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/text/JavaCompletion.h"
#include "java/editor/text/JavaTemplates.h"
#include "java/editor/text/JavaTyping.h"
#include "ui/kit/HtmlListBox.h"
#include "ui/memo/SyntaxMemo.h"

#include <Qsci/qscilexerjava.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

// Creates the completion pop-up and routes its close, help, accept and focus requests back into
// this frame's own methods. It also arranges for the pop-up to follow the caret and to hide when
// the application is left.
void TJavaSourceFrame::InstallKeys()
{
    popup_ = new TJavaCompletionPopup(this);
    popup_->OnClose = [this] { CloseCompletionPopup(); };
    popup_->OnHelp = [this] { ShowCompletionDocumentation(); };
    // A held Ctrl keeps the pop-up open (close is false). The visibility check makes a request
    // that arrives after the pop-up was hidden do nothing.
    popup_->OnAccept = [this](bool ctrl) {
        if (IsCompletionPopupVisible())
            AcceptCompletion(!ctrl);
    };
    // The caret stays in the memo, so typing goes on while the list is shown. A disabled memo is
    // not asked to take the focus.
    popup_->OnKeepFocus = [this] {
        if (memo_->isEnabled())
            memo_->setFocus();
    };
    // While the list is open, every caret move rebuilds it for the new word. During
    // AcceptCompletion the accepting_ flag stops its own insertions from rebuilding the list
    // halfway; it reopens once at its end instead.
    connect(memo_, &TSyntaxMemo::CaretMoved, this, [this] {
        if (IsCompletionPopupVisible() && !accepting_)
            OpenCompletion();
    });
    // A tab that goes out of sight takes its pop-up along.
    installEventFilter(this);
    // Leaving the application hides the pop-up; it is not shown again until completion is next
    // opened.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            CloseCompletionPopup();
    });
}

// ---------------------------------------------------------------- completion

bool TJavaSourceFrame::IsCompletionPopupVisible() const
{
    return popup_ && popup_->isVisible();
}

void TJavaSourceFrame::CloseCompletionPopup()
{
    if (popup_)
        popup_->hide();
}

// Scintilla measures positions in bytes while the memo counts characters, so the caret is
// converted first. The point returned is the top-left of the caret's cell, mapped from viewport to
// screen coordinates.
QPoint TJavaSourceFrame::CaretScreenPoint() const
{
    const long byte = memo_->ByteOfPos(memo_->CaretPos());
    const int x = int(memo_->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte));
    const int y = int(memo_->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte));
    return memo_->viewport()->mapToGlobal(QPoint(x, y));
}

// Takes the word before the caret on its line and filters the class list by it. With no word, a
// list appears only right after a blank, tab, line break or '('. Since a caret move calls this
// again, typing away from any match closes the pop-up at the empty-result check.
void TJavaSourceFrame::OpenCompletion()
{
    const int caret = memo_->CaretPos();
    const int line = memo_->LineOfPos(caret);
    const int start = memo_->LineStartPos(line);
    const QString lineText = memo_->TextRange(start, memo_->LineEndPos(line) - start);
    const QString word = CompletionWordAt(lineText, caret - start);
    QStringList lines;
    QString qualifier;
    const QStringList all = TJavaClassList::Instance().Lines();
    if (!word.isEmpty()) {
        qualifier = CompletionQualifier(word);
        lines = FilterClassList(all, word, 0);
    } else {
        // Position 0 has no character before it; the null QChar matches none of the four cases.
        const QChar before = caret > 0 ? memo_->TextRange(caret - 1, 1).at(0) : QChar();
        if (before == u' ' || before == u'\n' || before == u'\t' || before == u'(')
            lines = FilterClassList(all, QStringLiteral("class;vyla"), -1);
    }
    if (lines.isEmpty()) {
        CloseCompletionPopup();
        return;
    }
    // Entries are measured in the list's own font, so the columns fit the text as it will be
    // drawn.
    const QFontMetrics metrics(popup_->List()->font());
    const TCompletionList list =
        FormatCompletionList(lines, qualifier, [&](const QString &s) { return metrics.horizontalAdvance(s); });
    // Taken before SetEntries replaces the entries, so the old choice can be found again in the
    // new list.
    const QString selected = popup_->isVisible() ? popup_->SelectedLine() : QString();
    popup_->SetEntries(list.entries);
    // Help only while a help service is bound.
    popup_->HelpButton()->setVisible(bool(JavaHelpService()));
    // Icons and margins beside the two columns.
    const int listWidth = list.width + 30 + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The pop-up's corner sits one line below the caret and 3 pixels to its left.
    QPoint p = CaretScreenPoint();
    p.rx() -= 3;
    p.ry() += memo_->LineHeight();
    // screenAt gives null for a point on no screen; the frame's own screen is used then.
    QScreen *screen = QGuiApplication::screenAt(p);
    if (!screen)
        screen = this->screen();
    const QRect area = screen->availableGeometry();
    const QRect frame = PlaceCompletionPopup(p, area, listWidth, int(list.entries.size()), popup_->RowHeight());
    popup_->setGeometry(frame);
    // The earlier selection survives a rebuild when its line is still listed. For example, if it
    // now stands at index 4, row 4 stays selected; otherwise row 0 is chosen.
    const int keep = selected.isEmpty() ? -1 : int(list.lines.indexOf(selected));
    popup_->Select(keep >= 0 ? keep : 0);
    if (!popup_->isVisible())
        popup_->show();
    popup_->raise();
    if (memo_->isEnabled() && !memo_->hasFocus())
        memo_->setFocus();
}

// Writes the selected entry at the caret as one undo step. It then either closes the list, or with
// close false puts a '.' after a class so its members can follow.
void TJavaSourceFrame::AcceptCompletion(bool close)
{
    if (!popup_ || popup_->Count() == 0)
        return;
    const QString line = popup_->SelectedLine();
    // No edit happens when the entry is empty or the user refuses to stop the debug session.
    if (line.isEmpty() || !AskStopDebugger())
        return;
    accepting_ = true;
    const int caret = memo_->CaretPos();
    const int lineNo = memo_->LineOfPos(caret);
    const int start = memo_->LineStartPos(lineNo);
    const QString word = CompletionWordAt(memo_->TextRange(start, caret - start), caret - start);
    const TCompletionInsert insert = CompletionInsertion(line, word);
    memo_->BeginUndoGroup();
    int at = caret;
    // A non-empty fixedWord replaces the typed word. For example, with the word "str" and the
    // caret at 10, positions 7..10 are removed and a 6-character fixedWord put at 7, which makes
    // at = 13.
    if (!insert.fixedWord.isEmpty()) {
        memo_->DeleteText(caret - int(word.size()), int(word.size()));
        memo_->InsertText(caret - int(word.size()), insert.fixedWord);
        at = caret - int(word.size()) + int(insert.fixedWord.size());
    }
    memo_->InsertText(at, insert.insert);
    at += int(insert.insert.size());
    memo_->SetCaretPos(at);
    const QString &name = insert.name;
    if (close) {
        CloseCompletionPopup();
        // Assumes the inserted text ends with name, so '(' lies at at - name.size() + paren. For
        // "max(a, b)" with at = 20, from = 15 and the scan stops at ',' on 16, selecting "a". For
        // "size()" the selection is empty inside the parentheses.
        const int paren = int(name.indexOf(u'('));
        if (paren >= 0) {
            // The first parameter is ready to be typed over.
            const int from = at - int(name.size()) + paren + 1;
            const QString text = memo_->Text();
            int to = from;
            while (to < text.size() && text[to] != u',' && text[to] != u')')
                ++to;
            memo_->SetSelection(from, to - from);
        }
    } else if (!FilterClassList(TJavaClassList::Instance().Lines(), name, 0).isEmpty() && !name.contains(u'(')) {
        memo_->InsertText(at, QStringLiteral("."));
        memo_->SetCaretPos(at + 1);
    } else {
        CloseCompletionPopup();
    }
    memo_->EndUndoGroup();
    accepting_ = false;
    // The one rebuild suppressed by accepting_ happens here, after all the edits.
    if (IsCompletionPopupVisible())
        OpenCompletion();
}

bool TJavaSourceFrame::HandleCompletionKey(int key, Qt::KeyboardModifiers modifiers)
{
    const int n = popup_->Count();
    const int index = popup_->Selected();
    // Any of Shift, Ctrl or Alt lets Home and End reach the editor, so Shift+Home still selects
    // text.
    const bool modified = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Page and arrow keys are consumed even on an empty list. WrapCompletionIndex brings an index
    // past either end back into 0..n-1.
    auto move = [&](int to) {
        if (n > 0)
            popup_->Select(WrapCompletionIndex(to, n));
        return true;
    };
    switch (key) {
    case Qt::Key_Escape: CloseCompletionPopup(); return true;
    case Qt::Key_PageUp: return move(index - popup_->PageRows());
    case Qt::Key_PageDown: return move(index + popup_->PageRows());
    case Qt::Key_Up: return move(index - 1);
    case Qt::Key_Down: return move(index + 1);
    case Qt::Key_Home:
        if (modified || n == 0)
            return false;
        popup_->Select(0);
        return true;
    case Qt::Key_End:
        if (modified || n == 0)
            return false;
        popup_->Select(n - 1);
        return true;
    default: return false;
    }
}

void TJavaSourceFrame::ShowCompletionDocumentation()
{
    QString line;
    if (IsCompletionPopupVisible() && popup_->Count() > 0) {
        line = popup_->SelectedLine();
    } else {
        const int caret = memo_->CaretPos();
        const int lineNo = memo_->LineOfPos(caret);
        // Without an open list, the name around the caret is looked up, and the first class-list
        // line it matches is used.
        const QString word = GetTextAround(lineNo, caret - memo_->LineStartPos(lineNo), 0);
        if (!word.isEmpty())
            line = FilterClassList(TJavaClassList::Instance().Lines(), word, 0).value(0).trimmed();
    }
    // A line with fewer than two ';' has no third field and gets neither a page nor a source line.
    if (line.count(u';') < 2)
        return;
    // A user's own declaration has no page: its line is shown instead.
    QString file;
    int sourceLine = 0;
    // An empty third field together with a known source file means the user's own declaration, and
    // the editor jumps to its line.
    if (ClassListField(line, 2).isEmpty() && TJavaClassList::Instance().SourceOf(line, file, sourceLine)) {
        if (JavaSourceLineService())
            JavaSourceLineService()(file, sourceLine);
        return;
    }
    QString folder, page;
    // Each service is called only when bound; otherwise the request quietly does nothing.
    if (CompletionDocumentationPage(line, folder, page) && JavaHelpService())
        JavaHelpService()(folder, page);
}

// ---------------------------------------------------------------- keys

bool TJavaSourceFrame::KeyDown(QKeyEvent *event)
{
    // Returns true when the key was used up here, so the memo does not see it.
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // A build error or a found line stays marked only until the user goes on.
    RemoveErrorHighlight();
    RemoveLineHighlight();
    // Only a plain Tab, or one with Shift, over a selection indents; otherwise Tab goes on to the
    // editor.
    if (key == Qt::Key_Tab && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && memo_->HasSelection()) {
        // The selected lines move in by one tab.
        if (!AskStopDebugger())
            return true;
        const int first = memo_->LineOfPos(memo_->SelStart());
        int last = memo_->LineOfPos(memo_->SelStart() + memo_->SelLength());
        if (last > first && memo_->LineStartPos(last) == memo_->SelStart() + memo_->SelLength())
            --last;
        memo_->BeginUndoGroup();
        for (int l = last; l >= first; --l)
            memo_->InsertText(memo_->LineStartPos(l), QStringLiteral("\t"));
        memo_->EndUndoGroup();
        const int from = memo_->LineStartPos(first);
        // The whole indented lines are selected again, so a second Tab indents them further.
        memo_->SetSelection(from, memo_->LineEndPos(last) - from);
        return true;
    }
    // Esc is not consumed here, so it also reaches the open pop-up and closes it.
    if (key == Qt::Key_Escape)
        ClearSearchMarks();
    // Space expands a template only while the list is hidden; with the list open the Space goes on
    // as typing.
    if (key == Qt::Key_Space && !(mods & Qt::ControlModifier) && !IsCompletionPopupVisible() &&
        ExpandTemplateAtCaret())
        return true;
    if (IsCompletionPopupVisible()) {
        // Enter accepts the entry; Ctrl+Enter accepts it without closing.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AcceptCompletion(!(mods & Qt::ControlModifier));
            return true;
        }
        if (HandleCompletionKey(key, mods))
            return true;
    }
    return TypedCharacter(event);
}

bool TJavaSourceFrame::TypedCharacter(QKeyEvent *event)
{
    // Only one printable character, typed without Ctrl or Alt into an editable memo, is handled;
    // anything else goes to the editor.
    const QString text = event->text();
    if (text.size() != 1 || !text[0].isPrint() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
        memo_->isReadOnly())
        return false;
    const int caret = memo_->CaretPos();
    const int length = memo_->TextLength();
    const QChar prev = caret > 0 ? memo_->TextRange(caret - 1, 1).at(0) : QChar();
    const QChar next = caret < length ? memo_->TextRange(caret, 1).at(0) : QChar();
    switch (JavaTypedChar(text[0], prev, next, memo_->HasSelection(), IsCompletionPopupVisible())) {
    case TJavaTyping::Pass: return false;
    // The character already after the caret is stepped over instead of being typed twice.
    case TJavaTyping::TypeOver: memo_->SetCaretPos(caret + 1); return true;
    case TJavaTyping::Accept: AcceptCompletion(false); return true;
    case TJavaTyping::Pair: {
        // When the session is not stopped or the place is not editable, the key is still used up,
        // so nothing is typed.
        if (!AskStopDebugger() || !memo_->CanInsertAt(caret))
            return true;
        memo_->BeginUndoGroup();
        int at = caret;
        if (memo_->HasSelection()) {
            at = memo_->SelStart();
            memo_->DeleteText(at, memo_->SelLength());
        }
        // A selection is replaced by the pair. For example, '(' typed at 12 inserts "()" there and
        // leaves the caret at 13, between the two.
        memo_->InsertText(at, QString(text[0]) + JavaClosingPartner(text[0]));
        memo_->EndUndoGroup();
        memo_->SetCaretPos(at + 1);
        return true;
    }
    }
    return false;
}

bool TJavaSourceFrame::IsCaretInComment(int position) const
{
    const int line = memo_->LineOfPos(position);
    const int start = memo_->LineStartPos(line);
    // Any "//" earlier on the line counts as a comment, without asking the lexer.
    if (memo_->TextRange(start, position - start).contains(QLatin1String("//")))
        return true;
    // Position 0 has no character before it to take a style from.
    if (position <= 0)
        return false;
    // The lexer's style of the character before the position; the lexer
    // styles lazily, so the text up to it is styled first.
    memo_->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(memo_->ByteOfPos(position)));
    const int style = memo_->StyleAtPos(position - 1);
    return style == QsciLexerJava::Comment || style == QsciLexerJava::CommentLine ||
           style == QsciLexerJava::CommentDoc || style == QsciLexerJava::CommentLineDoc ||
           style == QsciLexerJava::CommentDocKeyword || style == QsciLexerJava::CommentDocKeywordError;
}

bool TJavaSourceFrame::ExpandTemplateAtCaret()
{
    const int caret = memo_->CaretPos();
    const int line = memo_->LineOfPos(caret);
    const int start = memo_->LineStartPos(line);
    const QString word = CompletionWordAt(memo_->TextRange(start, caret - start), caret - start);
    const QString rest = memo_->TextRange(caret, memo_->LineEndPos(line) - caret);
    // Expansion needs a word before the caret, nothing but blanks after it on the line, and an
    // editable memo. "MainClass" is left to the template menu, which alone allows it.
    if (word.isEmpty() || !rest.trimmed().isEmpty() || word == QLatin1String("MainClass") || memo_->isReadOnly())
        return false;
    if (!FindJavaTemplate(TJavaTemplateSet::Family, word) || IsCaretInComment(caret))
        return false;
    // The word must end at the caret as typed (no blanks inside it).
    if (memo_->TextRange(caret - int(word.size()), int(word.size())) != word || !AskStopDebugger())
        return false;
    const int wordStart = caret - int(word.size());
    memo_->BeginUndoGroup();
    memo_->DeleteText(wordStart, int(word.size()));
    memo_->SetCaretPos(wordStart);
    // The template's end comes from the growth of the text. For example, wordStart 40 and a length
    // going from 500 to 560 give end 100.
    const int before = memo_->TextLength();
    InsertTemplateByName(word, false);
    const int end = wordStart + memo_->TextLength() - before;
    // The Space stays behind the template.
    memo_->InsertText(end, QStringLiteral(" "));
    memo_->EndUndoGroup();
    return true;
}

QMenu *TJavaSourceFrame::ShowTemplateMenu()
{
    // No menu appears while the memo lacks the focus and the frame is hidden.
    if (!memo_->hasFocus() && !isVisible())
        return nullptr;
    // Only one template menu exists at a time. The QPointer is null once a closed menu has deleted
    // itself, and deleting null does nothing.
    delete templateMenu_;
    templateMenu_ = new QMenu(this);
    templateMenu_->setObjectName("TemplatePopupVyla");
    templateMenu_->setAttribute(Qt::WA_DeleteOnClose);
    std::vector<const TJavaTemplate *> sorted;
    for (const TJavaTemplate &t : JavaTemplates(TJavaTemplateSet::Family))
        sorted.push_back(&t);
    // Sorted by description without regard to case; a stable sort keeps equal descriptions in
    // their set order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TJavaTemplate *a, const TJavaTemplate *b) {
        return QString::compare(a->description, b->description, Qt::CaseInsensitive) < 0;
    });
    for (const TJavaTemplate *t : sorted) {
        QAction *item = templateMenu_->addAction(t->description);
        item->setData(t->name);
        const QString name = t->name;
        connect(item, &QAction::triggered, this, [this, name] {
            // Unlike Space expansion, the menu may insert "MainClass".
            if (!memo_->isReadOnly() && AskStopDebugger())
                InsertTemplateByName(name, true);
        });
    }
    templateMenu_->popup(CaretScreenPoint() + QPoint(0, memo_->LineHeight()));
    return templateMenu_;
}

QMenu *TJavaSourceFrame::TemplateMenu() const
{
    return templateMenu_;
}

// Besides the memo's search marks, status panels 2 and 3 are emptied.
void TJavaSourceFrame::ClearSearchMarks()
{
    memo_->ResetSearchMarks();
    status_[2]->clear();
    status_[3]->clear();
}
