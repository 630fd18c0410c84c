/*
 * Builds the find, replace and find-in-files dialog and drives it. The constructor lays out every
 * control once and restores options and histories from the settings store. From then on slots_
 * decides which tabs exist (RebuildTabs), and the current tab decides which rows, groups and
 * buttons are visible (ShowTab). The Show methods pick a tab, prefill the find text and run the
 * dialog modally. FindNext, Replace and ReplaceAll copy the texts into the public fields, add them
 * to the histories and call the owner's callbacks, whose results decide whether the dialog closes.
 * firstSearch_ tells those callbacks whether a search starts anew, and editing any text or option
 * resets it.
 */
#include "mainwindow/dialogs/TextFind.h"

#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"

#include <QApplication>

#include <algorithm>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Set by each constructor and cleared only by the destructor of that same instance, so TextFind()
// returns the latest dialog still alive.
TTextFind *g_textFind = nullptr;

QComboBox *MakeHistoryBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    // The dialog puts searched texts into the history itself.
    box->setInsertPolicy(QComboBox::NoInsert);
    // Items beyond kFindHistoryLimit are not inserted, so a longer stored history is cut to that
    // length.
    box->setMaxCount(kFindHistoryLimit);
    box->setMinimumContentsLength(30);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

} // namespace

TTextFind::TTextFind(QWidget *parent) : QDialog(parent)
{
    g_textFind = this;
    setObjectName(QStringLiteral("TextFind"));
    setWindowTitle(TFindTabSlots::Caption(TFindTabSlots::tabFind));

    tabs_ = new QTabBar(this);
    // The tab bar never takes keyboard focus; Ctrl+Tab switches tabs instead.
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setDrawBase(true);

    auto *findLabel = new QLabel(QStringLiteral("&Find what:"), this);
    replaceLabel_ = new QLabel(QStringLiteral("R&eplace with:"), this);
    directoryLabel_ = new QLabel(QStringLiteral("D&irectory:"), this);
    findBox_ = MakeHistoryBox(this);
    replaceBox_ = MakeHistoryBox(this);
    directoryBox_ = MakeHistoryBox(this);
    // Enabled again further down only when the stored search place is a directory.
    directoryBox_->setEnabled(false);
    findLabel->setBuddy(findBox_);
    replaceLabel_->setBuddy(replaceBox_);
    directoryLabel_->setBuddy(directoryBox_);

    auto *rows = new QGridLayout;
    rows->addWidget(findLabel, 0, 0);
    rows->addWidget(findBox_, 0, 1);
    rows->addWidget(directoryLabel_, 1, 0);
    rows->addWidget(directoryBox_, 1, 1);
    rows->addWidget(replaceLabel_, 2, 0);
    rows->addWidget(replaceBox_, 2, 1);

    directionGroup_ = new QGroupBox(QStringLiteral("Direction"), this);
    up_ = new QRadioButton(QStringLiteral("&Up"), directionGroup_);
    down_ = new QRadioButton(QStringLiteral("D&own"), directionGroup_);
    down_->setChecked(true);
    auto *directionLayout = new QVBoxLayout(directionGroup_);
    directionLayout->addWidget(up_);
    directionLayout->addWidget(down_);
    directionLayout->addStretch();

    whereGroup_ = new QGroupBox(QStringLiteral("Where"), this);
    where_[0] = new QRadioButton(QStringLiteral("Search files in &Java App"), whereGroup_);
    where_[1] = new QRadioButton(QStringLiteral("Search in director&y"), whereGroup_);
    where_[2] = new QRadioButton(QStringLiteral("Search open Java &Tabs"), whereGroup_);
    auto *whereLayout = new QVBoxLayout(whereGroup_);
    for (QRadioButton *b : where_)
        whereLayout->addWidget(b);
    whereLayout->addStretch();

    auto *optionsGroup = new QGroupBox(QStringLiteral("Options"), this);
    recursive_ = new QCheckBox(QStringLiteral("Search recursi&vely"), optionsGroup);
    matchCase_ = new QCheckBox(QStringLiteral("Match &case"), optionsGroup);
    wholeWords_ = new QCheckBox(QStringLiteral("&Match whole word only"), optionsGroup);
    wrap_ = new QCheckBox(QStringLiteral("&Wrap around search"), optionsGroup);
    regex_ = new QCheckBox(QStringLiteral("Use &Regular Expressions"), optionsGroup);
    auto *optionsLayout = new QVBoxLayout(optionsGroup);
    for (QCheckBox *b : {recursive_, matchCase_, wholeWords_, wrap_, regex_})
        optionsLayout->addWidget(b);

    auto *groups = new QHBoxLayout;
    groups->addWidget(directionGroup_);
    groups->addWidget(whereGroup_);
    groups->addWidget(optionsGroup);

    findButton_ = new QPushButton(QStringLiteral("&Find Next"), this);
    replaceButton_ = new QPushButton(QStringLiteral("&Replace"), this);
    replaceAllButton_ = new QPushButton(QStringLiteral("Replace &All"), this);
    closeButton_ = new QPushButton(QStringLiteral("C&lose"), this);
    // Enter elsewhere in the dialog presses Find Next. In a history box, eventFilter catches Enter
    // first.
    findButton_->setDefault(true);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {findButton_, replaceButton_, replaceAllButton_, closeButton_})
        buttons->addWidget(b);
    buttons->addStretch();

    auto *body = new QVBoxLayout;
    body->addLayout(rows);
    body->addLayout(groups);
    auto *columns = new QHBoxLayout;
    columns->addLayout(body, 1);
    columns->addLayout(buttons);
    auto *top = new QVBoxLayout(this);
    top->addWidget(tabs_);
    top->addLayout(columns);
    // The dialog takes its layout's size as rows come and go.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(findButton_, &QPushButton::clicked, this, &TTextFind::FindNext);
    connect(replaceButton_, &QPushButton::clicked, this, &TTextFind::Replace);
    connect(replaceAllButton_, &QPushButton::clicked, this, &TTextFind::ReplaceAll);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    // A click outside every tab comes as -1 and is ignored.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            ShowTab(index);
    });
    auto *toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    toggle->setContext(Qt::WindowShortcut);
    connect(toggle, &QShortcut::activated, this, &TTextFind::ToggleTab);
    for (QComboBox *box : {findBox_, replaceBox_, directoryBox_}) {
        // The filter handles Enter and Paste in each box's line edit.
        box->lineEdit()->installEventFilter(this);
        // Picking a history entry starts a new search.
        connect(box, &QComboBox::currentIndexChanged, this, [this] { SetFirstSearch(true); });
    }
    for (QComboBox *box : {findBox_, replaceBox_})
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] { SetFirstSearch(true); });
    // Find and both Replace buttons are enabled only while the find text is not empty.
    connect(findBox_, &QComboBox::editTextChanged, this, &TTextFind::UpdateActions);
    for (QCheckBox *b : {wholeWords_, matchCase_, wrap_, recursive_})
        connect(b, &QCheckBox::clicked, this, [this] { SetFirstSearch(true); });
    connect(matchCase_, &QCheckBox::toggled, this, &TTextFind::ApplyMatchCase);
    for (QRadioButton *b : where_)
        connect(b, &QRadioButton::clicked, this, &TTextFind::WhereChanged);
    // finished is emitted on every done(), so OnDialogClose runs once per close, whichever button
    // ended the dialog.
    connect(this, &QDialog::finished, this, [this](int result) {
        if (OnDialogClose)
            OnDialogClose(this, result);
    });

    // What the last run kept.
    if (const TMyRegistry *reg = GetMyRegistry())
        settings_ = TTextFindSettings::Load(*reg);
    wholeWords_->setChecked(settings_.wholeWords);
    matchCase_->setChecked(settings_.matchCase);
    wrap_->setChecked(settings_.doWrap);
    regex_->setChecked(settings_.useRegularExpression);
    recursive_->setChecked(settings_.searchRecursively);
    (settings_.searchUp ? up_ : down_)->setChecked(true);
    where_[settings_.searchWhere]->setChecked(true);
    FillHistory(findBox_, settings_.findHistory);
    FillHistory(replaceBox_, settings_.replaceHistory);
    FillHistory(directoryBox_, settings_.directoryHistory);
    // An index is restored only when there is a history to point into. FillHistory leaves every
    // box with no entry selected.
    if (!settings_.findHistory.isEmpty())
        findBox_->setCurrentIndex(settings_.findItemIndex);
    if (!settings_.replaceHistory.isEmpty())
        replaceBox_->setCurrentIndex(settings_.replaceItemIndex);
    // The stored directory is selected only when the search place is a directory.
    if (settings_.searchWhere == 1 && !settings_.directoryHistory.isEmpty())
        directoryBox_->setCurrentIndex(settings_.directoryItemIndex);
    const bool inDirectory = settings_.searchWhere == 1;
    directoryBox_->setEnabled(inDirectory);
    recursive_->setEnabled(inDirectory);
    // The completers must follow the restored Match case state before the tabs are built and the
    // first tab's rows are shown.
    ApplyMatchCase();
    RebuildTabs();
    ShowTab(0);
    SetFirstSearch(true);
    UpdateActions();
}

TTextFind::~TTextFind()
{
    if (g_textFind == this)
        g_textFind = nullptr;
    // Starts from settings_ so that the histories Remember updated during this run are saved along
    // with the current states of the boxes.
    TTextFindSettings s = settings_;
    s.wholeWords = wholeWords_->isChecked();
    s.matchCase = matchCase_->isChecked();
    s.doWrap = wrap_->isChecked();
    s.useRegularExpression = regex_->isChecked();
    s.searchRecursively = recursive_->isChecked();
    s.searchUp = up_->isChecked();
    for (int i = 0; i < 3; ++i) {
        if (where_[i]->isChecked())
            s.searchWhere = i;
    }
    // A box with no entry picked (-1) is saved as 0.
    s.findItemIndex = std::max(0, findBox_->currentIndex());
    s.replaceItemIndex = std::max(0, replaceBox_->currentIndex());
    s.directoryItemIndex = std::max(0, directoryBox_->currentIndex());
    if (TMyRegistry *reg = GetMyRegistry()) {
        try {
            s.Save(*reg);
        } catch (...) {
            // An unwritable settings file costs only the remembered options.
        }
    }
}

TTextFind *TextFind() { return g_textFind; }

// Rebuilds the list with signals blocked, so the rebuild cannot reset the first search. It then
// restores the text the user had typed, with no entry selected (index -1).
void TTextFind::FillHistory(QComboBox *box, const QStringList &history)
{
    const QString text = box->currentText();
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(history);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// Empty texts are never remembered. Afterwards entry 0 is selected with signals blocked, so
// choosing it does not count as a new search.
void TTextFind::Remember(QComboBox *box, QStringList &history)
{
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    AddToHistory(history, text);
    FillHistory(box, history);
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(0);
}

void TTextFind::ApplyMatchCase()
{
    const Qt::CaseSensitivity cs = matchCase_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (QComboBox *box : {findBox_, replaceBox_}) {
        box->setDuplicatesEnabled(false);
        // Only the completer follows Match case; the history list itself is the same either way.
        if (QCompleter *c = box->completer())
            c->setCaseSensitivity(cs);
    }
}

void TTextFind::SetReplaceEnabled(bool on)
{
    slots_.SetReplaceEnabled(on);
    RebuildTabs();
}

void TTextFind::SetFindInFilesEnabled(bool on)
{
    slots_.SetFindInFilesEnabled(on);
    RebuildTabs();
}

void TTextFind::RebuildTabs()
{
    // The kind that was showing is read before the tabs are removed. It stays selected if slots_
    // still offers it; otherwise the first tab is selected.
    const TFindTabSlots::TTab current = CurrentTab();
    const QSignalBlocker blocker(tabs_);
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    int keep = 0;
    for (TFindTabSlots::TTab tab : slots_.Tabs()) {
        const int index = tabs_->addTab(TFindTabSlots::Title(tab));
        tabs_->setTabData(index, int(tab));
        if (tab == current)
            keep = index;
    }
    ShowTab(keep);
}

TFindTabSlots::TTab TTextFind::CurrentTab() const
{
    const int index = tabs_->currentIndex();
    // With no tabs the Find kind is assumed.
    if (index < 0)
        return TFindTabSlots::tabFind;
    // Each tab carries its kind as tab data, set by RebuildTabs.
    return TFindTabSlots::TTab(tabs_->tabData(index).toInt());
}

QStringList TTextFind::TabTitles() const
{
    QStringList titles;
    for (int i = 0; i < tabs_->count(); ++i)
        titles << tabs_->tabText(i);
    return titles;
}

void TTextFind::ShowTab(int index)
{
    // An index outside the tabs, such as the -1 from ShowFind when there are none, keeps the
    // selection and only refreshes what is visible.
    if (index >= 0 && index < tabs_->count()) {
        const QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(index);
    }
    const TFindTabSlots::TTab tab = CurrentTab();
    const bool replacing = tab == TFindTabSlots::tabReplace;
    const bool inFiles = tab == TFindTabSlots::tabFindInFiles;
    replaceLabel_->setVisible(replacing);
    replaceBox_->setVisible(replacing);
    replaceButton_->setVisible(replacing);
    replaceAllButton_->setVisible(replacing);
    directoryLabel_->setVisible(inFiles);
    directoryBox_->setVisible(inFiles);
    recursive_->setVisible(inFiles);
    whereGroup_->setVisible(inFiles);
    // Find in files replaces the wrap box and the direction group with the directory row, the
    // recursive box and the Where group.
    wrap_->setVisible(!inFiles);
    directionGroup_->setVisible(!inFiles);
    setWindowTitle(TFindTabSlots::Caption(tab));
    // activate lays the dialog out at once, so its fixed-size constraint grows or shrinks the
    // window to the rows now visible.
    if (layout())
        layout()->activate();
}

void TTextFind::ToggleTab()
{
    if (tabs_->count() < 2)
        return;
    // Flips between the first two tabs. From any later tab it goes back to the first.
    ShowTab(tabs_->currentIndex() == 0 ? 1 : 0);
}

int TTextFind::ShowFind(const QString &text)
{
    ShowTab(tabs_->count() > 0 ? 0 : -1);
    return ShowPage(text);
}

int TTextFind::ShowFindInFiles(const QString &text)
{
    // If find in files is not offered, the current tab stays.
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabData(i).toInt() == TFindTabSlots::tabFindInFiles)
            ShowTab(i);
    }
    return ShowPage(text);
}

int TTextFind::ShowReplace(const QString &text)
{
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabData(i).toInt() == TFindTabSlots::tabReplace)
            ShowTab(i);
    }
    return ShowPage(text);
}

int TTextFind::ShowPage(const QString &text)
{
    SetFirstSearch(true);
    findBox_->setEditText(text);
    findBox_->lineEdit()->selectAll();
    findBox_->setFocus();
    UpdateActions();
    // When the dialog is already visible, the text is still prefilled, but the window is only
    // raised. It returns -1 without starting a second exec.
    if (isVisible()) {
        raise();
        activateWindow();
        return -1;
    }
    adjustSize();
    CenterOnOwner(this);
    // Blocks until done() ends the dialog and returns its result.
    return exec();
}

void TTextFind::CloseDialog()
{
    done(QDialog::Rejected);
    // Lets events queued by the close run before the caller continues.
    QCoreApplication::processEvents();
}

bool TTextFind::GetWrapAround() const { return wrap_->isChecked(); }
bool TTextFind::GetMatchCase() const { return matchCase_->isChecked(); }
bool TTextFind::GetSearchUp() const { return up_->isChecked(); }
bool TTextFind::GetWholeWords() const { return wholeWords_->isChecked(); }
bool TTextFind::GetRegularExpression() const { return regex_->isChecked(); }
bool TTextFind::GetSearchRecursively() const { return recursive_->isChecked(); }

int TTextFind::SearchWhere() const
{
    for (int i = 0; i < 3; ++i) {
        if (where_[i]->isChecked())
            return i;
    }
    // With no place checked, a directory is reported.
    return 1;
}

void TTextFind::SetFirstSearch(bool on)
{
    firstSearch_ = on;
    // The button reads "Find" while a new search is due and "Find Next" while one continues.
    findButton_->setText(on ? QStringLiteral("&Find") : QStringLiteral("&Find Next"));
}

void TTextFind::UpdateActions()
{
    const bool hasText = !findBox_->currentText().isEmpty();
    for (QPushButton *b : {findButton_, replaceButton_, replaceAllButton_})
        b->setEnabled(hasText);
}

void TTextFind::WhereChanged()
{
    const bool inDirectory = where_[1]->isChecked();
    directoryBox_->setEnabled(inDirectory);
    recursive_->setEnabled(inDirectory);
    if (inDirectory) {
        directoryBox_->setFocus();
    } else {
        directoryBox_->lineEdit()->setCursorPosition(0);
        findBox_->setFocus();
    }
}

void TTextFind::FindNext()
{
    if (findBox_->currentText().isEmpty())
        return;
    // The text is taken before Remember rebuilds the box and selects its first entry.
    FindText = findBox_->currentText();
    Remember(findBox_, settings_.findHistory);
    const TFindTabSlots::TTab tab = CurrentTab();
    // Without OnFindInFiles the find-in-files tab falls through to OnFind like a plain find.
    if (tab == TFindTabSlots::tabFindInFiles && OnFindInFiles) {
        Directory = directoryBox_->currentText();
        Remember(directoryBox_, settings_.directoryHistory);
        done(QDialog::Accepted);
        // The search runs after the dialog is gone.
        const std::function<void()> run = OnFindInFiles;
        // The callback is copied so that it stays alive while running, even if it replaces
        // OnFindInFiles.
        run();
        return;
    }
    // A missing OnFind counts as not found. Outside the Replace tab the dialog closes either way,
    // accepted when found. On the Replace tab a match keeps the dialog open for Replace.
    const bool found = OnFind ? OnFind(firstSearch_) : false;
    if (tab != TFindTabSlots::tabReplace) {
        done(found ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    if (found)
        SetFirstSearch(false);
    else
        done(QDialog::Rejected);
}

void TTextFind::Replace()
{
    if (findBox_->currentText().isEmpty())
        return;
    FindText = findBox_->currentText();
    ReplaceText = replaceBox_->currentText();
    Remember(findBox_, settings_.findHistory);
    Remember(replaceBox_, settings_.replaceHistory);
    // With no OnReplace installed, the replace counts as failed.
    const bool ok = OnReplace ? OnReplace(false, firstSearch_) : false;
    // A successful replace selects the next match and the dialog stays for
    // the next press; a failed one ends the dialog.
    SetFirstSearch(!ok);
    if (!ok)
        done(QDialog::Rejected);
}

void TTextFind::ReplaceAll()
{
    if (findBox_->currentText().isEmpty())
        return;
    // Replace all always starts a new search, and the next Find starts anew too.
    SetFirstSearch(true);
    FindText = findBox_->currentText();
    ReplaceText = replaceBox_->currentText();
    Remember(findBox_, settings_.findHistory);
    Remember(replaceBox_, settings_.replaceHistory);
    const bool ok = OnReplace ? OnReplace(true, true) : false;
    // The dialog closes after a replace all whether it succeeded or not.
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

bool TTextFind::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in a history box runs the search instead of filling the list.
            if (findButton_->isEnabled())
                FindNext();
            // Enter is swallowed even while Find is disabled, so a box with no text does nothing
            // on Enter.
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
                // Paste replaces the whole line with the clipboard text instead of inserting at
                // the cursor. Pasting into the find or replace box starts a new search, and the
                // buttons are rechecked in every case.
                edit->setText(QApplication::clipboard()->text());
                if (edit == findBox_->lineEdit() || edit == replaceBox_->lineEdit())
                    SetFirstSearch(true);
                UpdateActions();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
