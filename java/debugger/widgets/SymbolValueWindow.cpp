/*
 * Shows the value of a symbol typed by the user, using three pages in a stacked widget: plain
 * text, a ranged array list and a lazily expanded object field tree. Every parse, bind, read and
 * write goes through IInspectFormEngine. Prepare or Open sets the mode and the initial symbol.
 * showEvent then applies the mode, loads the history and, when asked, starts a 250 ms timer that
 * calls Evaluate. Evaluate resolves the symbol, records it in the history, reads it, and lets
 * ShowValue choose a page by the value's kind. done saves the position and size (in inspect mode
 * only) and saves the history back only when it was loaded from a session file.
 */
#include "java/debugger/widgets/SymbolValueWindow.h"

#include "foundation/HtmlEscape.h"
#include "foundation/UserInteraction.h"
#include "java/debugger/widgets/DebugWindowTools.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The settings key for the inspect-mode position, plus three item data roles on object tree rows:
// the field's reference, its class name, and the marker on the placeholder child.
const QString kPosKey = QStringLiteral("InspectPos");
constexpr int kRefRole = Qt::UserRole + 1;
constexpr int kClassRole = Qt::UserRole + 2;
constexpr int kPlaceholderRole = Qt::UserRole + 3;

// A zero reference reads "null"; any other value is eight uppercase hex digits, so 0x1A2B gives
// "[0x00001A2B]".
QString RefText(uint32_t reference)
{
    return reference ? QString::asprintf("[0x%08X]", reference) : QStringLiteral("null");
}

QPushButton *SymbolButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    // Without autoDefault a focused button does not become the dialog's default, so Return never
    // clicks it; eventFilter decides what Return does in each edit.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TInspectForm::TInspectForm(IInspectFormEngine &engine, QWidget *parent) : QDialog(parent), engine_(engine)
{
    setObjectName(QStringLiteral("InspectForm"));
    setWindowTitle(QStringLiteral("Inspect Symbol"));

    symbolLabel_ = new QLabel(QStringLiteral("&Symbol"), this);
    symbol_ = new QComboBox(this);
    symbol_->setObjectName(QStringLiteral("SymbolCB"));
    // NoInsert stops typed text from entering the list by itself; only Evaluate adds entries,
    // through AddToHistory, and setMaxCount caps the list at kHistorySize (10).
    symbol_->setEditable(true);
    symbol_->setInsertPolicy(QComboBox::NoInsert);
    symbol_->setMaxCount(kHistorySize);
    symbol_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    symbolLabel_->setBuddy(symbol_);
    eval_ = SymbolButton(this, "EvalSB", QStringLiteral("&Get value"), QStringLiteral("Get value (Ctrl+G)"));
    lookup_ = SymbolButton(this, "LookupSB", QStringLiteral("&Lookup"), QStringLiteral("Lookup object fields (Ctrl+L)"));
    addWatchB_ =
        SymbolButton(this, "AddWatchSB", QStringLiteral("Add &watch"), QStringLiteral("Add to watch list (Ctrl+W)"));

    valueLabel_ = new QLabel(QStringLiteral("Value"), this);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl"));

    // Pages must be added in the order of the Page enum (ValuePage 0, ArrayPage 1, ObjectPage 2),
    // because setCurrentIndex is always called with those values.
    panel_ = new QLabel(pages_);
    panel_->setObjectName(QStringLiteral("MemoPanel"));
    panel_->setTextFormat(Qt::PlainText);
    panel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel_->setWordWrap(true);
    panel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setAutoFillBackground(true);
    panel_->setBackgroundRole(QPalette::Base);
    pages_->addWidget(panel_);

    auto *arrayPage = new QWidget(pages_);
    from_ = new QLineEdit(arrayPage);
    from_->setObjectName(QStringLiteral("FromE"));
    to_ = new QLineEdit(arrayPage);
    to_->setObjectName(QStringLiteral("ToE"));
    for (QLineEdit *e : {from_, to_})
        e->setMaximumWidth(jdbgwin::Scaled(this, 70));
    auto *fromLabel = new QLabel(QStringLiteral("&Range from"), arrayPage);
    fromLabel->setBuddy(from_);
    arraySize_ = new QLabel(arrayPage);
    arraySize_->setObjectName(QStringLiteral("ArraySizeL"));
    refresh_ = SymbolButton(arrayPage, "ArrRefreshSB", QStringLiteral("R&efresh"), QStringLiteral("Refresh array list"));
    array_ = new QTreeWidget(arrayPage);
    array_->setObjectName(QStringLiteral("ArrayLV"));
    array_->setColumnCount(2);
    array_->setHeaderLabels({QStringLiteral("Index"), QStringLiteral("Value")});
    array_->setRootIsDecorated(false);
    array_->setSelectionBehavior(QAbstractItemView::SelectRows);
    array_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    array_->setUniformRowHeights(true);
    array_->setColumnWidth(0, jdbgwin::Scaled(this, 60));
    auto *range = new QHBoxLayout;
    range->addWidget(fromLabel);
    range->addWidget(from_);
    range->addWidget(new QLabel(QStringLiteral("to"), arrayPage));
    range->addWidget(to_);
    range->addWidget(arraySize_);
    range->addStretch();
    range->addWidget(refresh_);
    auto *arrayLayout = new QVBoxLayout(arrayPage);
    arrayLayout->setContentsMargins(0, 0, 0, 0);
    arrayLayout->addLayout(range);
    arrayLayout->addWidget(array_, 1);
    pages_->addWidget(arrayPage);

    object_ = new QTreeWidget(pages_);
    object_->setObjectName(QStringLiteral("ObjectTV"));
    object_->setColumnCount(3);
    object_->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Type"), QStringLiteral("Value")});
    object_->setSelectionBehavior(QAbstractItemView::SelectRows);
    object_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    object_->setColumnWidth(0, jdbgwin::Scaled(this, 150));
    object_->setColumnWidth(1, jdbgwin::Scaled(this, 70));
    pages_->addWidget(object_);

    newValueRow_ = new QWidget(this);
    auto *newLabel = new QLabel(QStringLiteral("&New Value"), newValueRow_);
    newValue_ = new QLineEdit(newValueRow_);
    newValue_->setObjectName(QStringLiteral("NewValueE"));
    newLabel->setBuddy(newValue_);
    setNew_ = SymbolButton(newValueRow_, "SetNewSB", QStringLiteral("Se&t"), QStringLiteral("Set the new value"));
    auto *newRow = new QHBoxLayout(newValueRow_);
    newRow->setContentsMargins(0, 0, 0, 0);
    newRow->addWidget(newLabel);
    newRow->addWidget(newValue_, 1);
    newRow->addWidget(setNew_);

    auto *top = new QHBoxLayout;
    top->addWidget(symbol_, 1);
    // The symbol box ends 7 pixels before the first button.
    top->addSpacing(jdbgwin::Scaled(this, 7) - top->spacing());
    top->addWidget(eval_);
    top->addWidget(lookup_);
    top->addWidget(addWatchB_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(symbolLabel_);
    layout->addLayout(top);
    layout->addWidget(valueLabel_);
    layout->addWidget(pages_, 1);
    // The gap above the new-value row totals five scaled pixels, because the layout's own spacing
    // is subtracted from the added space.
    layout->addSpacing(jdbgwin::Scaled(this, 5) - layout->spacing());
    layout->addWidget(newValueRow_);
    // Takes the room the hidden pages leave in add-watch mode.
    layout->addStretch(0);

    // The timer is single-shot. done stops it, so closing the window within 250 ms of showing
    // cancels the evaluation. In add-watch mode the timeout only clears the flag.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, [this] {
        evaluateOnShow_ = false;
        if (!addWatch_)
            Evaluate();
    });

    connect(symbol_, &QComboBox::editTextChanged, this, [this] { SymbolChanged(); });
    connect(eval_, &QPushButton::clicked, this, &TInspectForm::Evaluate);
    connect(lookup_, &QPushButton::clicked, this, &TInspectForm::Lookup);
    connect(addWatchB_, &QPushButton::clicked, this, &TInspectForm::AddWatch);
    connect(refresh_, &QPushButton::clicked, this, &TInspectForm::RefreshArray);
    connect(setNew_, &QPushButton::clicked, this, &TInspectForm::SetNewValue);
    // Stores the row position, not the array index, so a later FillArrayList reselects the same
    // position. For example, selecting row 2 of range 5..9 (index 7) and refreshing with 0..4
    // selects index 2.
    connect(array_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            selectedIndex_ = array_->indexOfTopLevelItem(item);
    });
    connect(object_, &QTreeWidget::itemExpanded, this, &TInspectForm::ExpandObjectRow);

    // Builds window-wide shortcuts. When inspectOnly is set, the action is ignored in add-watch
    // mode: Ctrl+G would otherwise reach Evaluate, because the hidden Get value button is still
    // enabled.
    auto shortcut = [this](const QKeySequence &keys, void (TInspectForm::*action)(), bool inspectOnly) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, action, inspectOnly] {
            if (inspectOnly && addWatch_)
                return;
            (this->*action)();
        });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_G), &TInspectForm::Evaluate, true);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &TInspectForm::Lookup, false);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &TInspectForm::AddWatch, false);

    // The filters catch Return in these four edits and turn it into the matching action (see
    // eventFilter).
    symbol_->lineEdit()->installEventFilter(this);
    from_->installEventFilter(this);
    to_->installEventFilter(this);
    newValue_->installEventFilter(this);

    // With an empty symbol box, SymbolChanged disables all three symbol buttons.
    EnableNewValue(false);
    SymbolChanged();
}

// ---------------------------------------------------------------- opening

void TInspectForm::Prepare(bool addWatchMode, const QString &symbol, bool evaluateOnShow)
{
    // A modeless window that is already showing is closed, so the new mode and symbol take effect
    // in the next showEvent. A modal showing is left alone.
    if (isVisible() && !isModal())
        close();
    addWatch_ = addWatchMode;
    initialSymbol_ = symbol;
    evaluateOnShow_ = evaluateOnShow;
}

int TInspectForm::Open(bool addWatchMode, const QString &symbol, bool evaluateOnShow)
{
    Prepare(addWatchMode, symbol, evaluateOnShow);
    // Returns QDialog::Accepted only after AddWatch succeeds, because that path calls
    // done(Accepted).
    return exec();
}

void TInspectForm::ApplyMode()
{
    // In add-watch mode, hides the value label, the pages, the new-value row and Get value, and
    // fixes the size at 420×92 scaled pixels.
    for (QWidget *w : {static_cast<QWidget *>(valueLabel_), static_cast<QWidget *>(pages_), newValueRow_,
                       static_cast<QWidget *>(eval_)})
        w->setVisible(!addWatch_);
    if (addWatch_) {
        const QSize size(jdbgwin::Scaled(this, 420), jdbgwin::Scaled(this, 92));
        setMinimumSize(size);
        setMaximumSize(size);
        resize(size);
        setWindowTitle(QStringLiteral("Add Watch Symbol"));
        return;
    }
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(jdbgwin::Scaled(this, 360), jdbgwin::Scaled(this, 240));
    // The inspect size of the last showing (an add-watch showing between
    // two inspections leaves the window small).
    resize(inspectSize_.isValid() ? inspectSize_ : QSize(jdbgwin::Scaled(this, 520), jdbgwin::Scaled(this, 380)));
    jdbgwin::TStoredPos pos;
    // The stored position is applied only when it parses with the 4 expected fields; otherwise the
    // window keeps the place the system gives it.
    if (jdbgwin::ParseStoredPos(jdbgwin::ReadSetting(kPosKey), 4, pos))
        jdbgwin::ApplyStoredPos(this, pos);
    setWindowTitle(QStringLiteral("Inspect Symbol"));
    pages_->setCurrentIndex(ValuePage);
    EnableNewValue(false);
}

void TInspectForm::showEvent(QShowEvent *event)
{
    // The engine's debug context is set up before the history is loaded or anything is evaluated.
    engine_.InitDebugContext();
    ApplyMode();
    const std::optional<QStringList> history = engine_.LoadHistory();
    // Remembered so that done writes the history back only when a session file supplied it.
    hadHistoryFile_ = history.has_value();
    if (history) {
        // Signals are blocked so that refilling the list does not call SymbolChanged once per
        // item; SymbolChanged runs once after the initial symbol is set.
        const QSignalBlocker block(symbol_);
        symbol_->clear();
        symbol_->addItems(*history);
        symbol_->setEditText(QString());
    }
    if (!initialSymbol_.isEmpty()) {
        symbol_->setEditText(initialSymbol_);
        // Selecting the initial symbol lets the first keystroke replace it.
        symbol_->lineEdit()->selectAll();
    }
    SymbolChanged();
    // Clears the values of the previous showing, which may belong to another program state.
    ClearPages();
    symbol_->setFocus();
    if (evaluateOnShow_)
        timer_->start();
    QDialog::showEvent(event);
}

void TInspectForm::done(int result)
{
    // Stops a pending evaluate-on-show so it cannot run on a closing window.
    timer_->stop();
    if (!addWatch_) {
        jdbgwin::WriteSetting(kPosKey, jdbgwin::FormatStoredPos(this));
        // A maximized size is not remembered, so the next showing opens at the last normal size.
        if (!isMaximized())
            inspectSize_ = size();
    }
    if (hadHistoryFile_)
        engine_.SaveHistory(History());
    QDialog::done(result);
}

bool TInspectForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is consumed in each edit it handles. In the symbol box it adds a watch or
        // evaluates, depending on the mode; in a range box it refreshes the array; in the
        // new-value box it sets the value.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == symbol_->lineEdit()) {
                if (addWatch_)
                    AddWatch();
                else
                    Evaluate();
                return true;
            }
            if (watched == from_ || watched == to_) {
                RefreshArray();
                return true;
            }
            if (watched == newValue_) {
                SetNewValue();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------ symbol box

void TInspectForm::SymbolChanged()
{
    const QString text = symbol_->currentText();
    // A trailing dot is not counted, so "a." enables the buttons and a lone "." does not.
    const int length = int(text.size()) - (text.endsWith(QLatin1Char('.')) ? 1 : 0);
    for (QPushButton *b : {eval_, lookup_, addWatchB_})
        b->setEnabled(length > 0);
    // Any edit of the symbol disables the new-value row, because the shown value no longer belongs
    // to the text.
    EnableNewValue(false);
}

QString TInspectForm::SymbolText() const { return symbol_->currentText(); }

void TInspectForm::SetSymbolText(const QString &text) { symbol_->setEditText(text); }

void TInspectForm::SetSymbolCaret(int pos)
{
    // Deselects first; otherwise moving the caret could leave part of the text selected.
    symbol_->lineEdit()->deselect();
    symbol_->lineEdit()->setCursorPosition(pos);
}

void TInspectForm::SelectSymbolText(int start, int length)
{
    // Focus is set only while visible; the selection is still applied to the hidden edit.
    if (isVisible())
        symbol_->setFocus();
    symbol_->lineEdit()->setSelection(start, length);
}

QStringList TInspectForm::History() const
{
    QStringList items;
    for (int i = 0; i < symbol_->count(); ++i)
        items << symbol_->itemText(i);
    return items;
}

void TInspectForm::AddToHistory(QStringList &history, const QString &text)
{
    // Drops any earlier copy, trims to 9 entries and puts the text first. For example, [a, b, c]
    // with b gives [b, a, c], and a full list of 10 loses its oldest entry.
    history.removeAll(text);
    while (history.size() > kHistorySize - 1)
        history.removeLast();
    history.prepend(text);
}

// ------------------------------------------------------------------ pages

bool TInspectForm::ValuePagesVisible() const { return isVisible() && !addWatch_; }

void TInspectForm::ShowPanelText(const QString &text)
{
    // The panel is emptied and events are processed so that the empty panel paints before the new
    // text arrives. The result of LetEventsRun is not used here.
    panel_->clear();
    LetEventsRun();
    panel_->setText(text);
    pages_->setCurrentIndex(ValuePage);
}

void TInspectForm::EnableNewValue(bool on)
{
    newValue_->clear();
    newValue_->setEnabled(on);
    // A disabled row takes the button background, so it looks greyed next to the enabled editable
    // one.
    newValue_->setBackgroundRole(on ? QPalette::Base : QPalette::Button);
    setNew_->setEnabled(on);
}

int TInspectForm::SelectedArrayRow() const
{
    if (pages_->currentIndex() != ArrayPage)
        return -1;
    QTreeWidgetItem *item = array_->currentItem();
    // Returns the array index from column 0, not the row position: on range 5..9, the first row
    // gives 5. It returns -1 off the array page or with no current row.
    return item ? item->text(0).toInt() : -1;
}

void TInspectForm::ClearPages()
{
    panel_->clear();
    object_->clear();
    array_->clear();
}

bool TInspectForm::LetEventsRun()
{
    QPointer<TInspectForm> guard(this);
    // User input is excluded so that no click or key runs an action mid-read. The QPointer reports
    // whether the window was deleted while events ran.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return !guard.isNull() && isVisible();
}

// ---------------------------------------------------------------- actions

// Puts the parsed form of the typed symbol into the box and resolves it;
// false when it names nothing.
bool TInspectForm::ParseAndResolveSymbol()
{
    // Parse errors are not shown here; an empty result leaves the typed text unchanged, and
    // ResolveSymbol reports its own errors.
    const QString parsed = engine_.ParseSymbol(symbol_->currentText(), false);
    if (!parsed.isEmpty())
        symbol_->setEditText(parsed);
    return engine_.ResolveSymbol(true);
}

void TInspectForm::Evaluate()
{
    // Return and Ctrl+G reach here even with an empty symbol, so the enabled state of Get value is
    // the gate.
    if (!eval_->isEnabled())
        return;
    QPointer<TInspectForm> guard(this);
    try {
        if (!ParseAndResolveSymbol())
            return;
        const QString text = symbol_->currentText();
        QStringList history = History();
        AddToHistory(history, text);
        {
            // Signals are blocked while the history is rebuilt, so SymbolChanged does not run. The
            // text is the same and the buttons stay enabled.
            const QSignalBlocker block(symbol_);
            symbol_->clear();
            symbol_->addItems(history);
            symbol_->setEditText(text);
        }
        ClearPages();
        // Both processing events and reading the value can run other code that deletes the window,
        // so the guard is checked after each.
        if (!LetEventsRun() || !guard)
            return;
        const QString error = engine_.ReadSymbolValue();
        if (!guard)
            return;
        EnableNewValue(false);
        if (!error.isEmpty())
            ShowMsgBox(error, MB_ICONEXCLAMATION);
        else
            ShowValue();
    } catch (...) {
        // Get value ends quietly; the engine has shown what went wrong.
    }
}

void TInspectForm::ShowValue()
{
    const TInspectValue value = engine_.DescribeValue();
    switch (value.kind) {
    case TInspectValue::Text:
        panel_->setText(value.text);
        pages_->setCurrentIndex(ValuePage);
        break;
    case TInspectValue::Array:
        arrayLength_ = value.length;
        // The label shows length − 1: a 10-element array reads "(max. index: 9)".
        arraySize_->setText(QStringLiteral("(max. index: %1)").arg(value.length - 1));
        from_->setText(QString::number(value.first));
        to_->setText(QString::number(value.last));
        FillArrayList(value.first, value.last);
        break;
    case TInspectValue::Object:
        ShowObjectTree(value.className, value.reference);
        break;
    case TInspectValue::None:
        break;
    }
    // Runs for every kind, including None, so the new-value row always follows what the engine
    // reports.
    EnableNewValue(value.newValue);
}

void TInspectForm::FillArrayList(int first, int last)
{
    array_->clear();
    pages_->setCurrentIndex(ArrayPage);
    std::vector<std::pair<int, QString>> rows;
    QString error;
    // Rows read before a failure are still listed. On failure, the error text goes to the value
    // page, which is brought to the front.
    const bool ok = engine_.ReadArrayRows(first, last, rows, error);
    array_->setUpdatesEnabled(false);
    for (const auto &[index, text] : rows)
        new QTreeWidgetItem(array_, {QString::number(index), text});
    array_->setUpdatesEnabled(true);
    if (!ok) {
        panel_->setText(error);
        pages_->setCurrentIndex(ValuePage);
        return;
    }
    array_->setFocus();
    if (array_->topLevelItemCount() > 0) {
        // Reuses the last selected row position when it fits in the new list; otherwise selects
        // the first row.
        const int row = selectedIndex_ >= 0 && selectedIndex_ < array_->topLevelItemCount() ? selectedIndex_ : 0;
        QTreeWidgetItem *item = array_->topLevelItem(row);
        array_->setCurrentItem(item);
        array_->scrollToItem(item);
    }
}

void TInspectForm::RefreshArray()
{
    int first = 0, last = 0;
    QString message;
    // Each box is parsed strictly; the first one that fails supplies the message.
    if (!jdbgwin::StrToIntStrict(from_->text(), first, message) ||
        !jdbgwin::StrToIntStrict(to_->text(), last, message)) {
        ShowMsgBox(message, MB_ICONHAND);
        return;
    }
    bool focusLast = false;
    // The engine may shorten last to the array's end, so the to box is rewritten with the value
    // actually used.
    message = engine_.CheckArrayRange(first, last, arrayLength_, focusLast);
    if (!message.isEmpty()) {
        ShowMsgBox(message, MB_ICONASTERISK);
        (focusLast ? to_ : from_)->setFocus();
        return;
    }
    to_->setText(QString::number(last));
    FillArrayList(first, last);
}

void TInspectForm::ShowObjectTree(const QString &className, uint32_t reference)
{
    object_->clear();
    pages_->setCurrentIndex(ObjectPage);
    // The root row shows the short class name, an empty type and the reference text. A null
    // reference gets no field rows.
    auto *root = new QTreeWidgetItem(object_, {TInspectFieldLookupForm::ShortClassName(className), QString(),
                                               RefText(reference)});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    if (reference != 0)
        AddFieldRows(root, engine_.ObjectFieldRows(className, reference));
    root->setExpanded(true);
    object_->setCurrentItem(root);
    object_->setFocus();
}

void TInspectForm::AddFieldRows(QTreeWidgetItem *parent, const std::vector<TInspectFieldRow> &rows)
{
    for (const TInspectFieldRow &f : rows) {
        auto *row = new QTreeWidgetItem(parent, {f.name, f.type, f.value});
        row->setIcon(0, style()->standardIcon(f.image == 0 ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        // An expandable non-null field keeps its reference and class in item data and gets a
        // placeholder child, so the tree shows an expand arrow before its fields are read.
        if (f.expandable && f.reference != 0) {
            row->setData(0, kRefRole, f.reference);
            row->setData(0, kClassRole, f.className);
            auto *placeholder = new QTreeWidgetItem(row);
            placeholder->setData(0, kPlaceholderRole, true);
        }
    }
}

void TInspectForm::ExpandObjectRow(QTreeWidgetItem *row)
{
    // Acts only when the single child is the placeholder, so expanding a row a second time does
    // not read its fields again.
    if (row->childCount() != 1 || !row->child(0)->data(0, kPlaceholderRole).toBool())
        return;
    try {
        const auto rows = engine_.ObjectFieldRows(row->data(0, kClassRole).toString(), row->data(0, kRefRole).toUInt());
        AddFieldRows(row, rows);
        // The placeholder is removed only after the new rows are added. If reading throws, it
        // stays, and expanding again retries.
        delete row->takeChild(0);
    } catch (const std::exception &e) {
        ShowMsgBox(EscapeHtml(QString::fromUtf8(e.what())), MB_ICONHAND);
    }
}

void TInspectForm::AddWatch()
{
    if (!addWatchB_->isEnabled())
        return;
    try {
        if (!ParseAndResolveSymbol())
            return;
        engine_.AddWatch(symbol_->currentText());
        // On success the dialog closes as accepted. When the symbol does not resolve, the window
        // stays open and the engine has already reported the problem.
        done(QDialog::Accepted);
    } catch (const std::exception &e) {
        ShowMsgBox(EscapeHtml(QString::fromUtf8(e.what())), MB_ICONHAND);
    }
}

void TInspectForm::Lookup()
{
    if (!lookup_->isEnabled())
        return;
    const QString text = symbol_->currentText();
    std::optional<TLookupClass> cls;
    // Any exception from the engine counts as "not an object" and leads to the same message as an
    // empty result.
    try {
        cls = engine_.LookupClassOfSymbol(text);
    } catch (...) {
        cls.reset();
    }
    if (!cls) {
        ShowMsgBox(QStringLiteral("Error finding Symbol\fSymbol \"%1\" must be an object or object array element.")
                       .arg(EscapeHtml(text)),
                   MB_ICONHAND);
        return;
    }
    TInspectFieldLookupForm lookup(this);
    try {
        // The lookup window resolves further class names through the engine; a class that cannot
        // be found ends the lookup with its name in the message.
        lookup.SetClass(*cls, [this](const QString &name) { return engine_.FindLoadedClass(name); });
    } catch (const TLookupClassMissing &e) {
        ShowMsgBox(QStringLiteral("Error finding Symbol\fUnable to locate class info for \"%1\".")
                       .arg(EscapeHtml(e.ClassName())),
                   MB_ICONHAND);
        return;
    }
    // ExecLookup, when set, replaces the modal loop, so tests can answer the lookup window.
    const int result = ExecLookup ? ExecLookup(lookup) : lookup.exec();
    if (result != QDialog::Accepted)
        return;
    // The chosen field is appended after a dot, and the caret goes to the end so the user can keep
    // typing the path.
    const QString joined = text + QLatin1Char('.') + lookup.Result();
    symbol_->setEditText(joined);
    symbol_->lineEdit()->setCursorPosition(int(joined.size()));
    symbol_->setFocus();
}

void TInspectForm::SetNewValue()
{
    const QString input = newValue_->text().trimmed();
    try {
        engine_.InitDebugContext();
        if (input.isEmpty()) {
            ShowMsgBox(QStringLiteral("Input Error\fThe new value must not be blank"), MB_ICONASTERISK);
            newValue_->setFocus();
            return;
        }
        // Passes the selected array index (or -1), so on the array page the selected element is
        // set. After the VM takes the value, the symbol is read again, so the page shows the value
        // the VM now holds.
        if (!engine_.SetNewValue(input, SelectedArrayRow()))
            return;
        const QString error = engine_.ReadSymbolValue();
        EnableNewValue(false);
        symbol_->setFocus();
        if (!error.isEmpty())
            ShowMsgBox(error, MB_ICONEXCLAMATION);
        else
            ShowValue();
    } catch (const std::exception &e) {
        // The window stays open with the error shown.
        ShowMsgBox(EscapeHtml(QString::fromUtf8(e.what())), MB_ICONHAND);
    }
}
