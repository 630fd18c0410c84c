/*
 * Two dialogs over the breakpoints an IBreakpointListHost keeps. TBreaksForm lists them in a table
 * sorted by file and passes remove, clear and option changes to the host. TBreakPropForm edits one
 * row's pass count and thread. Rows hold no host index, so each action finds its breakpoint again
 * by file and line text. ShowBreakpoints sets host_ and the thread list, so it must run before any
 * action can reach the host.
 */
#include "java/debugger/widgets/BreakWindows.h"

#include "foundation/FolderUtils.h"
#include "foundation/UserInteraction.h"
#include "java/debugger/widgets/DebugWindowTools.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Set on the thread cell only when the row's thread matched a known thread.
constexpr int kThreadRole = Qt::UserRole + 1;

enum Column { ColFile, ColLine, ColThread, ColPass };

// Shown in the table and in the thread box, and compared against the box's choice when it is read
// back.
const QString kAnyThread = QStringLiteral("Any thread");

} // namespace

// --------------------------------------------------------------- TBreaksForm

TBreaksForm::TBreaksForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BreaksForm"));
    setWindowTitle(QStringLiteral("Breakpoints"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("BreakLV"));
    list_->setColumnCount(4);
    list_->setHeaderLabels(
        {QStringLiteral("File name"), QStringLiteral("Line"), QStringLiteral("Thread"), QStringLiteral("Pass count")});
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSortingEnabled(true);
    list_->sortByColumn(ColFile, Qt::AscendingOrder);
    // Header clicks and the indicator are off, so rows stay ordered by file only.
    list_->header()->setSortIndicatorShown(false);
    list_->header()->setSectionsClickable(false);
    list_->setColumnWidth(ColFile, jdbgwin::Scaled(this, 200));
    list_->setColumnWidth(ColLine, jdbgwin::Scaled(this, 50));
    list_->setColumnWidth(ColThread, jdbgwin::Scaled(this, 75));
    list_->setColumnWidth(ColPass, jdbgwin::Scaled(this, 75));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double click goes to the breakpoint and closes the dialog.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Goto(); });

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PopupMenu"));
    removeA_ = menu_->addAction(QStringLiteral("&Remove"), this, &TBreaksForm::Remove);
    gotoA_ = menu_->addAction(QStringLiteral("&Goto"), this, &TBreaksForm::Goto);
    propertiesA_ = menu_->addAction(QStringLiteral("&Properties"), this, &TBreaksForm::Properties);
    menu_->addSeparator();
    removeAllA_ = menu_->addAction(QStringLiteral("Remove &All"), this, &TBreaksForm::RemoveAll);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The menu appears only when the list has rows.
        if (PreparePopup())
            menu_->popup(list_->viewport()->mapToGlobal(at));
    });

    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    properties_ = new QPushButton(QStringLiteral("&Properties"), this);
    properties_->setObjectName(QStringLiteral("PropertiesB"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(properties_, &QPushButton::clicked, this, &TBreaksForm::Properties);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(properties_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    resize(jdbgwin::Scaled(this, 460), jdbgwin::Scaled(this, 260));
}

// 0 means any thread. Otherwise the id is shown, followed by ":  name" when threads_ knows it:
// thread 7 named main gives "7:  main". *info points into threads_ and lasts until that list is
// replaced.
QString TBreaksForm::ThreadText(int thread, const TVMThreadInfo **info) const
{
    *info = nullptr;
    if (thread == 0)
        return kAnyThread;
    QString text = QString::number(thread);
    for (const TVMThreadInfo &t : threads_)
        if (t.id == thread) {
            *info = &t;
            if (!t.name.isEmpty())
                text += QStringLiteral(":  ") + t.name;
            break;
        }
    return text;
}

void TBreaksForm::ShowBreakpoints(IBreakpointListHost &host)
{
    host_ = &host;
    threads_ = host.ReadThreads();
    list_->clear();
    // Sorting is off while rows are added so they do not move during insertion; the list is sorted
    // again afterwards.
    list_->setSortingEnabled(false);
    for (int i = 0; i < host.BreakpointCount(); ++i) {
        const TBreakRowData b = host.BreakpointAt(i);
        const TVMThreadInfo *info = nullptr;
        const QString threadText = ThreadText(b.thread, &info);
        auto *row = new QTreeWidgetItem(
            list_, {b.file, QString::number(b.line), threadText, QString::number(b.passCount)});
        row->setIcon(ColFile, style()->standardIcon(b.valid ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogNoButton));
        if (info)
            row->setData(ColThread, kThreadRole, info->id);
    }
    list_->setSortingEnabled(true);
    list_->sortByColumn(ColFile, Qt::AscendingOrder);
    list_->resizeColumnToContents(ColFile);
    // The file column fits its contents but is never narrower than 100 scaled pixels.
    list_->setColumnWidth(ColFile, std::max(list_->columnWidth(ColFile), jdbgwin::Scaled(this, 100)));
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
}

// Matches a row to the first breakpoint with the same file text and line. Returns -1 when there is
// no host, the line is not a number, or nothing matches.
int TBreaksForm::FindBreakpoint(const QTreeWidgetItem *row) const
{
    if (!row || !host_)
        return -1;
    bool ok = false;
    const int line = row->text(ColLine).toInt(&ok);
    if (!ok)
        return -1;
    for (int i = 0; i < host_->BreakpointCount(); ++i) {
        const TBreakRowData b = host_->BreakpointAt(i);
        if (b.file == row->text(ColFile) && b.line == line)
            return i;
    }
    return -1;
}

bool TBreaksForm::PreparePopup()
{
    if (list_->topLevelItemCount() == 0)
        return false;
    // The row actions need a selected current row; Remove All is always enabled.
    const bool selected = list_->currentItem() != nullptr && list_->currentItem()->isSelected();
    removeA_->setEnabled(selected);
    gotoA_->setEnabled(selected);
    propertiesA_->setEnabled(selected);
    return true;
}

void TBreaksForm::Remove()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row || !row->isSelected()) {
        ShowMsgBox(QStringLiteral("Please select breakpoint to delete."), MB_ICONASTERISK);
        return;
    }
    // The host index is found before the row is deleted. The row is removed from the table even
    // when the host had no match.
    const int index = FindBreakpoint(row);
    if (index >= 0 && host_)
        host_->RemoveBreakpointAt(index);
    delete row;
}

void TBreaksForm::RemoveAll()
{
    if (host_)
        host_->ClearAllBreakpoints();
    list_->clear();
}

void TBreaksForm::Goto()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row)
        return;
    // The index may be -1 when no breakpoint matches; the dialog closes as accepted either way.
    gotoIndex_ = FindBreakpoint(row);
    done(QDialog::Accepted);
}

void TBreaksForm::Properties()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row || !row->isSelected())
        return;
    TBreakPropForm dialog(this);
    dialog.LineEdit()->setText(row->text(ColLine));
    QFont font = dialog.FileEdit()->font();
    // The file field shows the path shortened to its width less 8; the tooltip holds the full
    // path.
    dialog.FileEdit()->setText(MinimizePathForWindow(row->text(ColFile), &font, dialog.FileEdit()->width() - 8));
    dialog.FileEdit()->setToolTip(row->text(ColFile));
    dialog.PassEdit()->setText(row->text(ColPass));
    const QVariant rowThread = row->data(ColThread, kThreadRole);
    dialog.FillThreads(rowThread.isValid() ? rowThread.toInt() : 0, threads_);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // Keeps the text before the first ':'. "7:  main" gives "7", and "Any thread" has no colon, so
    // it is kept whole.
    const QString choice = dialog.ThreadBox()->currentText().section(QLatin1Char(':'), 0, 0);
    int thread = 0;
    if (!choice.isEmpty() && choice != kAnyThread) {
        int id = 0;
        QString message;
        // A numeric id rebuilds the row's text and thread role from threads_; an id not found
        // there leaves the role empty.
        if (jdbgwin::StrToIntStrict(choice, id, message)) {
            thread = id;
            const TVMThreadInfo *info = nullptr;
            row->setText(ColThread, ThreadText(thread, &info));
            row->setData(ColThread, kThreadRole, info ? QVariant(info->id) : QVariant());
        }
    } else if (choice == kAnyThread) {
        row->setText(ColThread, kAnyThread);
        row->setData(ColThread, kThreadRole, QVariant());
    }
    // The row shows the trimmed text, while the host receives the count the dialog validated.
    row->setText(ColPass, dialog.PassEdit()->text().trimmed());
    const int index = FindBreakpoint(row);
    if (index >= 0 && host_)
        host_->SetBreakpointOptions(index, dialog.PassCount(), thread);
}

// ------------------------------------------------------------ TBreakPropForm

TBreakPropForm::TBreakPropForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BreakPropForm"));
    setWindowTitle(QStringLiteral("Breakpoint Property"));
    auto *group = new QGroupBox(this);
    auto *grid = new QGridLayout(group);
    line_ = new QLineEdit(group);
    line_->setObjectName(QStringLiteral("LineE"));
    line_->setReadOnly(true);
    line_->setFrame(false);
    fileLabel_ = new QLabel(QStringLiteral("File:"), group);
    file_ = new QLineEdit(group);
    file_->setObjectName(QStringLiteral("FileE"));
    file_->setReadOnly(true);
    file_->setFrame(false);
    file_->setFixedWidth(jdbgwin::Scaled(this, 260));
    pass_ = new QLineEdit(QStringLiteral("0"), group);
    pass_->setObjectName(QStringLiteral("PassE"));
    thread_ = new QComboBox(group);
    thread_->setObjectName(QStringLiteral("ThreadCB"));
    auto *passLabel = new QLabel(QStringLiteral("&Pass count"), group);
    passLabel->setBuddy(pass_);
    auto *threadLabel = new QLabel(QStringLiteral("&Thread"), group);
    threadLabel->setBuddy(thread_);
    grid->addWidget(new QLabel(QStringLiteral("Line:"), group), 0, 0);
    grid->addWidget(line_, 0, 1, 1, 2);
    grid->addWidget(fileLabel_, 1, 0);
    grid->addWidget(file_, 1, 1, 1, 2);
    grid->addWidget(passLabel, 2, 0);
    grid->addWidget(pass_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("(enter 0 to break on every pass)"), group), 2, 2);
    grid->addWidget(threadLabel, 3, 0);
    grid->addWidget(thread_, 3, 1, 1, 2);

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("OkButton"));
    ok_->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(ok_, &QPushButton::clicked, this, &TBreakPropForm::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void TBreakPropForm::FillThreads(int thread, const std::vector<TVMThreadInfo> &threads)
{
    thread_->clear();
    // "Any thread" is always the first item and stays selected unless an id matches. The box is
    // disabled when no threads are known.
    thread_->addItem(kAnyThread);
    thread_->setCurrentIndex(0);
    for (const TVMThreadInfo &t : threads) {
        // Items read "id: name"; only the text before ':' is read back.
        thread_->addItem(QStringLiteral("%1: %2").arg(t.id).arg(t.name));
        if (t.id == thread)
            thread_->setCurrentIndex(thread_->count() - 1);
    }
    thread_->setEnabled(!threads.empty());
}

void TBreakPropForm::OkClicked()
{
    int count = 0;
    QString message;
    // Non-numbers and negative counts are refused, while 0 is allowed. The parser's own message is
    // shown when it gave one.
    if (!jdbgwin::StrToIntStrict(pass_->text(), count, message) || count < 0) {
        if (message.isEmpty())
            message = QStringLiteral("Pass count must be a number greater or equal to zero.");
        ShowMsgBox(QStringLiteral("Pass count error\f") + message, MB_ICONASTERISK);
        pass_->setFocus();
        return;
    }
    // passCount_ changes only when the count is accepted.
    passCount_ = count;
    accept();
}
