/*
 * Builds the modal question shown after a crash: an icon, two plain-text lines, a checkable tool
 * button that folds out a selectable description of the report, and three buttons. Send records
 * Send and accepts. Don't Send, Escape and the close button all end in reject, whose handler
 * records DontSend, so Answer gives Send only after the send button. Show Report opens the file
 * and leaves the dialog open. The fixed-size layout makes the window grow and shrink as the
 * details appear and vanish.
 */
#include "ui/crash/CrashDialog.h"

#include "foundation/FolderUtils.h"
#include "ui/ProgramIcon.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TCrashDialog::TCrashDialog(const QString &reportPath, const QString &product, const QString &company,
                           QWidget *parent)
    : QDialog(parent), reportPath_(reportPath)
{
    setObjectName(QStringLiteral("TCrashDialog"));
    // A question, not a window to size: only the close button, which answers Don't Send.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(product);
    setWindowIcon(ProgramIcon());

    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    // Passing devicePixelRatioF gives a pixmap drawn for high-density screens instead of one
    // scaled up.
    icon->setPixmap(ProgramIcon().pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);

    instruction_ = new QLabel(QStringLiteral("%1 has stopped working.").arg(product), this);
    QFont big = instruction_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    instruction_->setFont(big);
    // Plain text, so a product or company name holding markup characters is shown as typed.
    instruction_->setTextFormat(Qt::PlainText);
    content_ = new QLabel(QStringLiteral("Please tell %1 about this problem.").arg(company), this);
    content_->setTextFormat(Qt::PlainText);

    detailsButton_ = new QToolButton(this);
    detailsButton_->setText(QStringLiteral("More details"));
    detailsButton_->setCheckable(true);
    detailsButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsButton_->setArrowType(Qt::RightArrow);
    detailsButton_->setAutoRaise(true);
    // Only the file name is shown, not the folder path.
    details_ = new QLabel(DetailsText(QFileInfo(reportPath).fileName()), this);
    details_->setTextFormat(Qt::PlainText);
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details_->setVisible(false);
    // Wraps at a width that reads well in the dialog's font.
    details_->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    connect(detailsButton_, &QToolButton::toggled, this, &TCrashDialog::SetDetailsShown);

    showReportButton_ = new QPushButton(QStringLiteral("Show Report"), this);
    sendButton_ = new QPushButton(QStringLiteral("Send Error Report"), this);
    dontSendButton_ = new QPushButton(QStringLiteral("Don't Send"), this);
    // Send is the default, so Enter sends; the other buttons are not auto-default, so giving them
    // focus does not move the Enter target to them.
    sendButton_->setDefault(true);
    sendButton_->setAutoDefault(true);
    dontSendButton_->setAutoDefault(false);
    showReportButton_->setAutoDefault(false);
    connect(showReportButton_, &QPushButton::clicked, this, &TCrashDialog::ShowReport);
    connect(sendButton_, &QPushButton::clicked, this, [this] {
        answer_ = Send;
        accept();
    });
    connect(dontSendButton_, &QPushButton::clicked, this, [this] {
        answer_ = DontSend;
        reject();
    });
    // Escape and the close button end in reject(): nothing is sent.
    connect(this, &QDialog::rejected, this, [this] { answer_ = DontSend; });

    auto *texts = new QVBoxLayout;
    texts->addWidget(instruction_);
    texts->addWidget(content_);
    texts->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(detailsButton_);
    buttons->addWidget(showReportButton_);
    buttons->addStretch();
    buttons->addWidget(sendButton_);
    buttons->addWidget(dontSendButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(fontMetrics().height());
    layout->addLayout(buttons);
    layout->addWidget(details_);
    // With SetFixedSize the layout's size hint sets the window size, so toggling details_ resizes
    // the dialog and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TCrashDialog::DetailsText(const QString &fileName)
{
    return QStringLiteral("The file '%1' will be sent. It holds the state of the program when it stopped: program "
                          "and system versions, the call stack, the loaded libraries and threads, and the last "
                          "lines of the program's log, which can contain names of your files and folders.")
        .arg(fileName);
}

void TCrashDialog::ShowReport() { ShellOpenFile(reportPath_, true); }

void TCrashDialog::SetDetailsShown(bool on)
{
    // Guarded so that a direct call updates the button. The setChecked re-enters this method once
    // with the same value, and there the guard stops the recursion.
    if (detailsButton_->isChecked() != on)
        detailsButton_->setChecked(on); // comes back here through toggled
    detailsButton_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    details_->setVisible(on);
}
