/*
 * Implements the console panel as a read-only Scintilla memo, kept without undo history and
 * wrapped in a widget, and the outline as a one-column tree. Console text comes in through Append,
 * which runs Filter and passes the result to AppendUnfiltered. AppendUnfiltered either follows the
 * end or puts back the reader's selection and scroll position, then emits TextArrived. An event
 * filter on the memo and on its viewport turns key presses into OnKeys and OnKeyDown calls and
 * double clicks into LineDoubleClicked. The outline's Rebuild scans declarations, groups members
 * by owner path, applies the stateful filter with each head before its members, then sorts every
 * level and stores each node's line and kind as item data.
 */
#include "java/ide/JavaEditorViews.h"

#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>
#include <map>

// ---------------------------------------------------------------- console

TJavaConsoleView::TJavaConsoleView(QWidget *parent) : QWidget(parent)
{
    setObjectName("ConsoleView");
    memo_ = new TSyntaxMemo(this);
    memo_->setObjectName("ConsoleSM");
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    memo_->SetMemoFont(font);
    memo_->setTabWidth(4);
    memo_->SetGutter(0, false);
    memo_->setMarginWidth(1, 0);
    memo_->setFolding(QsciScintilla::NoFoldStyle);
    // Output is never edited by the user, so no undo history is kept for the appended text.
    memo_->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->SetWordWrap(true);
    memo_->setReadOnly(true);
    // The caret stays visible without the focus.
    memo_->SendScintilla(QsciScintillaBase::SCI_SETCARETSTYLE, 1L);
    memo_->setCaretLineVisible(false);
    // The memo itself receives key presses, while double clicks land on its viewport, so the
    // filter has to watch both.
    memo_->installEventFilter(this);
    memo_->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_);

    menu_ = new QMenu(this);
    menu_->setObjectName("ConsoleAPM");
    // The memo is cleared first; OnCleared then lets the owner drop the text it still holds.
    QAction *clear = menu_->addAction(tr("&Clear"), this, [this] {
        Clear();
        if (OnCleared)
            OnCleared();
    });
    clear->setObjectName("ClearMI");
    autoscrollItem_ = menu_->addAction(tr("Autoscroll"));
    autoscrollItem_->setObjectName("AutoscrollMI");
    autoscrollItem_->setCheckable(true);
    autoscrollItem_->setChecked(true);
    connect(autoscrollItem_, &QAction::toggled, this, [this](bool on) {
        autoscroll_ = on;
        if (OnAutoscroll)
            OnAutoscroll(on);
    });
    menu_->addSeparator();
    QAction *all = menu_->addAction(tr("Select &All"), this, &TJavaConsoleView::SelectAll);
    all->setObjectName("SelectAllMI");
    QAction *copy = menu_->addAction(tr("&Copy"), this, &TJavaConsoleView::CopySelection);
    copy->setObjectName("CopyMI");
    // Copy is enabled only when there is a selection at the moment the menu opens.
    connect(menu_, &QMenu::aboutToShow, this, [this, copy] { copy->setEnabled(memo_->HasSelection()); });
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { menu_->popup(memo_->mapToGlobal(pos)); });
}

TJavaConsoleView::~TJavaConsoleView()
{
    // The callback is moved out and then called once, while every member still exists.
    if (auto going = std::move(OnGoing))
        going();
}

void TJavaConsoleView::SetTerminateAction(QAction *action)
{
    // Only one terminate action is ever in the menu. It goes before "Autoscroll", giving the order
    // Clear, Terminate, Autoscroll; a null action only removes the old one.
    if (terminate_)
        menu_->removeAction(terminate_);
    terminate_ = action;
    if (action)
        menu_->insertAction(autoscrollItem_, action);
}

void TJavaConsoleView::Append(const QString &chunk)
{
    // The filter may keep a chunk back and return empty text; AppendUnfiltered ignores that.
    if (!chunk.isEmpty())
        AppendUnfiltered(Filter ? Filter(chunk) : chunk);
}

void TJavaConsoleView::AppendUnfiltered(const QString &text)
{
    if (text.isEmpty())
        return;
    // A reader keeps the place they scrolled to unless autoscroll is on.
    QScrollBar *bar = memo_->verticalScrollBar();
    // Scroll position, caret and selection are saved before the insert because inserting at the
    // end can move them.
    const int kept = bar->value();
    const int caret = memo_->CaretPos();
    const int selStart = memo_->SelStart(), selLength = memo_->SelLength();
    memo_->InsertText(memo_->TextLength(), text);
    if (autoscroll_) {
        ScrollToEnd();
    } else {
        if (selLength > 0)
            memo_->SetSelection(selStart, selLength);
        else
            memo_->SetCaretPos(caret);
        bar->setValue(kept);
    }
    // Emitted after every non-empty append, whether or not autoscroll is on.
    emit TextArrived();
}

void TJavaConsoleView::Clear()
{
    memo_->SetText(QString());
}

QString TJavaConsoleView::Text() const
{
    return memo_->Text();
}

QString TJavaConsoleView::SelectedText() const
{
    return memo_->selectedText();
}

void TJavaConsoleView::SelectAll()
{
    memo_->selectAll(true);
}

void TJavaConsoleView::CopySelection()
{
    memo_->copy();
}

void TJavaConsoleView::ScrollToEnd()
{
    memo_->SetCaretPos(memo_->TextLength());
    memo_->ensureLineVisible(memo_->LineTotal() - 1);
}

int TJavaConsoleView::LineCount() const
{
    return memo_->LineTotal();
}

int TJavaConsoleView::SelectionStart() const
{
    return memo_->SelStart();
}

int TJavaConsoleView::SelectionLength() const
{
    return memo_->SelLength();
}

void TJavaConsoleView::SetSelection(int start, int length)
{
    memo_->SetSelection(start, length);
}

int TJavaConsoleView::ScrollPosition() const
{
    return memo_->verticalScrollBar()->value();
}

void TJavaConsoleView::SetScrollPosition(int position)
{
    memo_->verticalScrollBar()->setValue(position);
}

void TJavaConsoleView::Repaint()
{
    memo_->viewport()->update();
}

void TJavaConsoleView::SetKeyHandlers(std::function<void(const QString &)> keyPress, std::function<void(int)> keyDown)
{
    OnKeys = std::move(keyPress);
    OnKeyDown = std::move(keyDown);
}

bool TJavaConsoleView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == memo_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        // The click point becomes a document position and then a line. The emitted text is
        // trimmed, so a stack-trace line loses its leading tab and its line break.
        const long pos = long(memo_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, (unsigned long)at.x(), long(at.y())));
        const int line = int(memo_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)pos));
        emit LineDoubleClicked(memo_->text(line).trimmed());
    }
    if (watched == memo_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // OnKeyDown sees every key press except copy and select-all, including keys that produce
        // no text.
        if (OnKeyDown && !key->matches(QKeySequence::Copy) && !key->matches(QKeySequence::SelectAll))
            OnKeyDown(key->key());
        // Only Ctrl and Alt count here, so Shift+a still sends "A".
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Copy and select-all stay the console's own keys.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))
            return false;
        QString keys;
        // Enter becomes "\r" and Backspace "\b" even when a modifier is held; other text is sent
        // only when it starts with a printable character and neither Ctrl nor Alt is down.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            keys = QStringLiteral("\r");
        else if (key->key() == Qt::Key_Backspace)
            keys = QStringLiteral("\b");
        else if (!mods && !key->text().isEmpty() && key->text()[0].isPrint())
            keys = key->text();
        if (!keys.isEmpty()) {
            if (OnKeys)
                OnKeys(keys);
            // The key is consumed, so the read-only memo never processes it. Keys that produce
            // nothing fall through to the base filter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- outline

namespace {
// Item data roles: column 0 holds the declaration's 0-based line under LineRole and its kind under
// KindRole, which the sort uses to break ties.
enum { LineRole = Qt::UserRole, KindRole };
} // namespace

TJavaOutlineView::TJavaOutlineView(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName("SyntaxTreeSTV");
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item)
            emit LineActivated(item->data(0, LineRole).toInt());
    });
}

void TJavaOutlineView::Rebuild(const QString &source)
{
    const std::vector<TJavaDecl> decls = ScanJavaDecls(source);
    // Each type's head comes before its own members, so that the filter
    // knows the class a constructor belongs to; nested types follow.
    std::map<QString, std::vector<const TJavaDecl *>> members;
    std::vector<const TJavaDecl *> topTypes;
    for (const TJavaDecl &d : decls) {
        // Packages, imports and fields never become nodes. A type with no owner is a root;
        // everything else is grouped under its owner's name.
        if (d.kind == TJavaDecl::Package || d.kind == TJavaDecl::Import || d.kind == TJavaDecl::Field)
            continue;
        if (d.IsType() && d.owner.isEmpty())
            topTypes.push_back(&d);
        else
            members[d.owner].push_back(&d);
    }
    // Painting is switched off while every item is added and sorted, then switched back on once.
    setUpdatesEnabled(false);
    clear();
    std::function<void(const TJavaDecl *, QTreeWidgetItem *, int)> add = [&](const TJavaDecl *type,
                                                                            QTreeWidgetItem *parent, int depth) {
        QString text = JavaOutlineNodeText(*type);
        // A type whose text the filter rejects is dropped together with its members and nested
        // types.
        if (!filter_.Apply(text))
            return;
        auto *node = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(this, {text});
        node->setData(0, LineRole, type->line);
        node->setData(0, KindRole, int(type->kind));
        // Members are looked up by the dotted path of their type, so a nested type B in A finds
        // its members under "A.B".
        const QString path = type->owner.isEmpty() ? type->name : type->owner + u'.' + type->name;
        std::vector<const TJavaDecl *> nested;
        for (const TJavaDecl *m : members[path]) {
            if (m->IsType()) {
                nested.push_back(m);
                continue;
            }
            QString memberText = JavaOutlineNodeText(*m);
            if (!filter_.Apply(memberText))
                continue;
            auto *leaf = new QTreeWidgetItem(node, {memberText});
            leaf->setData(0, LineRole, m->line);
            leaf->setData(0, KindRole, int(m->kind));
        }
        // Nesting is followed at most 64 levels deep, which bounds the recursion.
        if (depth < 64)
            for (const TJavaDecl *t : nested)
                add(t, node, depth + 1);
    };
    for (const TJavaDecl *t : topTypes)
        add(t, nullptr, 0);
    // By text, then by kind.
    std::function<void(QTreeWidgetItem *)> sortChildren = [&](QTreeWidgetItem *parent) {
        QList<QTreeWidgetItem *> children = parent->takeChildren();
        // Texts are compared case-insensitively, so "alpha" comes before "Beta". Equal texts are
        // ordered by kind value, and stable_sort keeps scan order when text and kind are both
        // equal.
        std::stable_sort(children.begin(), children.end(), [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
            const int c = QString::compare(a->text(0), b->text(0), Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a->data(0, KindRole).toInt() < b->data(0, KindRole).toInt();
        });
        parent->addChildren(children);
        for (QTreeWidgetItem *child : children)
            sortChildren(child);
    };
    // Each level is sorted on its own, starting at the invisible root, so the top-level types are
    // sorted too.
    sortChildren(invisibleRootItem());
    expandAll();
    setUpdatesEnabled(true);
    // Counts every rebuild for the tests, including one whose filter left the tree empty.
    ++rebuilds_;
}

QStringList TJavaOutlineView::NodeTexts() const
{
    QStringList out;
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        for (int i = 0; i < item->childCount(); ++i) {
            // Depth 0 has no indent; a member of a nested type at depth 2 gets four blanks.
            out << QString(depth * 2, u' ') + item->child(i)->text(0);
            walk(item->child(i), depth + 1);
        }
    };
    walk(invisibleRootItem(), 0);
    return out;
}
