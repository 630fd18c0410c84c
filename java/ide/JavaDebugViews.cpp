/*
 * Builds the contents of the Threads and Call Stack panels and links them to callbacks. The
 * debugger fills them through ShowThreads, ShowThreadBox and ShowCallStack, while focus entering a
 * list, the thread box dropping down or changing, and a double click on a frame call
 * OnUpdateThreads, OnShowCallStack and OnSelectFrame. filling_ is set around every refill so that
 * the signals and focus events the refill itself causes do not call back into the debugger.
 */
#include "java/ide/JavaDebugViews.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QDockWidget>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QTreeWidget *NewList(QWidget *parent, const QStringList &headers, const QString &name)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels(headers);
    // Columns fit their contents and the last one takes the rest of the width.
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    return list;
}

// Refreshes its list before it drops down, by mouse or by key alike.
class TThreadBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;

    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

} // namespace

// The object is a child of the threads panel, so Qt deletes it along with that panel.
TJavaDebugViews::TJavaDebugViews(QDockWidget *threadsPanel, QDockWidget *callStackPanel) : QObject(threadsPanel)
{
    // The panels' empty placeholders give way to the views.
    delete threadsPanel->widget();
    delete callStackPanel->widget();
    threads_ = NewList(threadsPanel, {tr("Id"), tr("State"), tr("Class")}, QStringLiteral("ThreadsLV"));
    threadsPanel->setWidget(threads_);

    auto *stackPage = new QWidget(callStackPanel);
    stackPage->setObjectName(QStringLiteral("CallStackContent"));
    auto *layout = new QVBoxLayout(stackPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(stackPage->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) / 2);
    auto *box = new TThreadBox(stackPage);
    // Refreshing just before the popup lets the list shown be current; skipped while a refill
    // runs.
    box->beforePopup = [this] {
        if (!filling_ && OnUpdateThreads)
            OnUpdateThreads();
    };
    box_ = box;
    box_->setObjectName(QStringLiteral("CallStackCB"));
    // Long thread names must not widen the panel past its column.
    box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box_->setMinimumContentsLength(8);
    // The program counter goes with each row for the double click, unseen.
    stack_ = NewList(stackPage, {tr("Method"), tr("PC")}, QStringLiteral("CallStackLV"));
    stack_->setColumnHidden(1, true);
    auto *threadLabel = new QLabel(tr("Thread"), stackPage);
    threadLabel->setObjectName(QStringLiteral("CallStackL"));
    threadLabel->setBuddy(box_);
    // The label beside its box: a row more for the frames where the panel
    // has little height (a large scale, a small screen).
    auto *threadRow = new QHBoxLayout;
    // Half the style's left margin indents the label; the box takes the spare width through
    // stretch 1.
    threadRow->setContentsMargins(stackPage->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) / 2, 0, 0, 0);
    threadRow->addWidget(threadLabel);
    threadRow->addWidget(box_, 1);
    layout->addLayout(threadRow);
    layout->addWidget(stack_, 1);
    callStackPanel->setWidget(stackPage);

    // Both lists are watched for focus, so entering one refreshes what it shows.
    threads_->installEventFilter(this);
    stack_->installEventFilter(this);
    connect(box_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!filling_ && OnShowCallStack)
            OnShowCallStack();
    });
    connect(stack_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        if (item && OnSelectFrame)
            OnSelectFrame(item->text(1).toUInt(), stack_->indexOfTopLevelItem(item));
    });
}

bool TJavaDebugViews::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && !filling_) {
        if (watched == threads_ && OnUpdateThreads)
            OnUpdateThreads();
        else if (watched == stack_ && OnShowCallStack)
            OnShowCallStack();
    }
    // The event goes on to the base filter, which does not stop it.
    return QObject::eventFilter(watched, event);
}

void TJavaDebugViews::ShowThreads(const std::vector<TThreadRow> &rows, int selected)
{
    filling_ = true;
    threads_->clear();
    for (const TThreadRow &row : rows) {
        auto *item = new QTreeWidgetItem(threads_, {QString::number(row.id), row.state, row.className});
        // Only rows whose image is 6 get the style's pause icon in the Id column.
        if (row.image == 6)
            item->setIcon(0, threads_->style()->standardIcon(QStyle::SP_MediaPause));
    }
    // An out-of-range index leaves no row chosen after the clear.
    if (selected >= 0 && selected < threads_->topLevelItemCount())
        threads_->setCurrentItem(threads_->topLevelItem(selected));
    filling_ = false;
}

void TJavaDebugViews::ShowThreadBox(const QStringList &items, int current)
{
    filling_ = true;
    box_->clear();
    box_->addItems(items);
    // Set while filling_ holds, so the index changes this causes do not call OnShowCallStack.
    box_->setCurrentIndex(current);
    filling_ = false;
}

// -1 when the box is empty.
int TJavaDebugViews::ThreadBoxChoice() const { return box_->currentIndex(); }

void TJavaDebugViews::ShowCallStack(const std::vector<TCallStackRow> &rows)
{
    filling_ = true;
    stack_->clear();
    for (const TCallStackRow &row : rows)
        new QTreeWidgetItem(stack_, {row.method, row.addressText});
    filling_ = false;
}
