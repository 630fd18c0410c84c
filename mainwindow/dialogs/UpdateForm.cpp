/*
 * Implements the update wizard dialog: three stacked pages (information, what's new, download
 * progress) with Start and Close buttons. Each setter stores its value and calls Changed only when
 * the value differs. Changed refreshes at once unless a BeginUpdate/EndUpdate nesting defers it.
 * Refresh copies every field into the widgets and, when the state changed or a full refresh is
 * asked for, picks the page, the button texts and the taskbar state. Clicks are decided from the
 * shown state and passed to the callbacks the owner installs.
 */
#include "mainwindow/dialogs/UpdateForm.h"

#include "foundation/FileNames.h"
#include "ui/MsgBoxHook.h"
#include "ui/ProgressStatus.h"
#include "ui/html/HtmlLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Does nothing when TTaskbarProgress::Instance returns null; a negative position leaves the
// taskbar position as it was.
void SetTaskbar(unsigned state, int position = -1)
{
    if (TTaskbarProgress *taskbar = TTaskbarProgress::Instance()) {
        taskbar->SetState(state);
        if (position >= 0)
            taskbar->SetPosition(unsigned(position));
    }
}

} // namespace

// A box's caption painted over a grey rounded frame, followed by a grey
// line to 5 pixels before the box's right edge; an empty caption draws the
// line alone.
class TUpdateBoxHeader : public QWidget {
public:
    explicit TUpdateBoxHeader(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void SetCaption(const QString &caption)
    {
        caption_ = caption;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Adds 24 pixels to the caption width for the frame and the line, and 8 pixels to the font
        // height.
        return QSize(fm.horizontalAdvance(caption_) + 24, fm.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor grey(192, 192, 192);
        const QFontMetrics fm(font());
        int lineStart = 0;
        if (!caption_.isEmpty()) {
            // The 0.5 offset puts the one-pixel border on whole pixels. The frame is 12 wider than
            // the caption, giving about 6 pixels of padding on each side of the centred text.
            const QRectF frame(0.5, 0.5, fm.horizontalAdvance(caption_) + 12, height() - 1);
            QPainterPath path;
            path.addRoundedRect(frame, 4, 4);
            p.fillPath(path, grey.lighter(118));
            p.setPen(grey);
            p.drawPath(path);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(frame, Qt::AlignCenter, caption_);
            // The line starts one pixel past the frame's right edge, so it does not cross the
            // border.
            lineStart = int(frame.right()) + 1;
        }
        p.setPen(grey);
        p.drawLine(lineStart, height() / 2, width() - 5, height() / 2);
    }

private:
    QString caption_;
};

TUpdateForm::TUpdateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateForm"));
    setWindowTitle(QStringLiteral("Panelsmith Update"));
    setModal(true);

    pages_ = new QStackedWidget(this);

    auto *info = new QWidget;
    title_ = new THtmlLabel(info);
    title_->setAutoSize(THtmlLabel::TAutoSize::HeightOnly);
    QFont big = title_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title_->setFont(big);
    description_ = new THtmlLabel(info);
    description_->setAutoSize(THtmlLabel::TAutoSize::HeightOnly);
    listLabel_ = new QLabel(QStringLiteral("Software components to be updated:"), info);
    list_ = new QListWidget(info);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    hint_ = new THtmlLabel(info);
    hint_->setAutoSize(THtmlLabel::TAutoSize::HeightOnly);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(title_);
    infoLayout->addWidget(description_);
    infoLayout->addWidget(listLabel_);
    infoLayout->addWidget(list_, 1);
    infoLayout->addStretch();
    infoLayout->addWidget(hint_);
    pages_->addWidget(info);

    auto *news = new QWidget;
    auto *newsHeading = new QLabel(QStringLiteral("What's New"), news);
    newsHeading->setFont(big);
    whatsNewHint_ = new THtmlLabel(news);
    whatsNewHint_->setAutoSize(THtmlLabel::TAutoSize::HeightOnly);
    whatsNew_ = new QTextBrowser(news);
    whatsNew_->setReadOnly(true);
    // Links go to the desktop's opener; the viewer itself loads nothing.
    whatsNew_->setOpenLinks(false);
    whatsNew_->setOpenExternalLinks(false);
    connect(whatsNew_, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        // Only https links are passed on; any other scheme is ignored.
        if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0)
            QDesktopServices::openUrl(url);
    });
    auto *newsLayout = new QVBoxLayout(news);
    newsLayout->addWidget(newsHeading);
    newsLayout->addWidget(whatsNew_, 1);
    newsLayout->addWidget(whatsNewHint_);
    pages_->addWidget(news);

    auto *progress = new QWidget;
    auto *progressHeading = new QLabel(QStringLiteral("Downloading files"), progress);
    progressHeading->setFont(big);
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(progressHeading);
    auto makeBox = [&](TUpdateBoxHeader *&header, QProgressBar *&bar, QLabel *&percent, QLabel *&bytes) {
        header = new TUpdateBoxHeader(progress);
        bar = new QProgressBar(progress);
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        percent = new QLabel(QStringLiteral("Progress: 0%"), progress);
        bytes = new QLabel(QStringLiteral("Downloaded: %1").arg(FormatByteSize(0, false, false)), progress);
        auto *numbers = new QHBoxLayout;
        numbers->addWidget(percent);
        numbers->addStretch();
        numbers->addWidget(bytes);
        progressLayout->addWidget(header);
        progressLayout->addWidget(bar);
        progressLayout->addLayout(numbers);
        // Half a text line of space separates the total box from the file box below it.
        progressLayout->addSpacing(fontMetrics().height() / 2);
    };
    // One builder fills both sets of widgets, so the total and file boxes have the same layout,
    // with the total box on top.
    makeBox(totalHeader_, totalBar_, totalPercent_, totalBytes_);
    makeBox(fileHeader_, fileBar_, filePercent_, fileBytes_);
    progressLayout->addStretch();
    pages_->addWidget(progress);

    start_ = new QPushButton(QStringLiteral("Start >"), this);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    connect(start_, &QPushButton::clicked, this, &TUpdateForm::StartClicked);
    connect(close_, &QPushButton::clicked, this, &TUpdateForm::CloseClicked);
    for (THtmlLabel *label : {hint_, whatsNewHint_, title_, description_})
        connect(label, &THtmlLabel::anchorClicked, this, &TUpdateForm::LinkClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(close_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
    const QFontMetrics fm(font());
    resize(fm.averageCharWidth() * 70, fm.height() * 24);
    // A full refresh here fills every widget from the field defaults before anything is set.
    Refresh(true);
}

TUpdateForm::~TUpdateForm() = default;

QString TUpdateForm::LineBreaksToHtml(const QString &text)
{
    QString html = text;
    // The LF CR pair is replaced first, so "a\n\rb" gives "a<BR>b". A CR LF pair is not matched
    // and gives two breaks: "a\r\nb" becomes "a<BR><BR>b".
    html.replace(QStringLiteral("\n\r"), QStringLiteral("<BR>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<BR>"));
    html.replace(QLatin1Char('\r'), QStringLiteral("<BR>"));
    return html;
}

int TUpdateForm::CurrentPage() const { return pages_->currentIndex(); }

void TUpdateForm::BeginUpdate() { ++updateDepth_; }

void TUpdateForm::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the depth never goes below zero.
    if (updateDepth_ == 0)
        return;
    // Only the outermost EndUpdate refreshes, and only if a setter changed something meanwhile;
    // fullPending_ carries a full-refresh request made inside the block.
    if (--updateDepth_ == 0 && pending_)
        Refresh(fullPending_);
}

void TUpdateForm::Changed()
{
    pending_ = true;
    // Inside a BeginUpdate block this only marks the change; the refresh waits for the outermost
    // EndUpdate.
    if (updateDepth_ == 0)
        Refresh(fullPending_);
}

void TUpdateForm::ResetProgress()
{
    // The bracket holds the refresh until EndUpdate, or until an enclosing block ends. Setting
    // fullPending_ before Changed makes that refresh full, so the page and buttons are applied
    // again even when the state has not changed.
    BeginUpdate();
    totalCaption_.clear();
    fileCaption_.clear();
    totalPercentValue_ = filePercentValue_ = 0;
    totalBytesValue_ = fileBytesValue_ = 0;
    fullPending_ = true;
    Changed();
    EndUpdate();
}

template <typename T> static bool Store(T &field, const T &value)
{
    // Returns whether the field changed, so repeating an equal value costs no refresh.
    if (field == value)
        return false;
    field = value;
    return true;
}

void TUpdateForm::SetTitle(const QString &text)
{
    if (Store(titleText_, text))
        Changed();
}

void TUpdateForm::SetDescription(const QString &text)
{
    if (Store(descriptionText_, text))
        Changed();
}

void TUpdateForm::SetHint(const QString &text)
{
    if (Store(hintText_, text))
        Changed();
}

void TUpdateForm::SetComponents(const QStringList &components)
{
    if (Store(components_, components))
        Changed();
}

void TUpdateForm::SetWhatsNew(const QString &markdown)
{
    if (Store(whatsNewText_, markdown))
        Changed();
}

void TUpdateForm::SetTotalCaption(const QString &text)
{
    if (Store(totalCaption_, text))
        Changed();
}

void TUpdateForm::SetFileCaption(const QString &text)
{
    if (Store(fileCaption_, text))
        Changed();
}

void TUpdateForm::SetTotalPercent(int percent)
{
    // Values above 100 are stored as 100, so 130 shows as "Progress: 100%".
    if (Store(totalPercentValue_, std::min(percent, 100)))
        Changed();
}

void TUpdateForm::SetFilePercent(int percent)
{
    if (Store(filePercentValue_, std::min(percent, 100)))
        Changed();
}

void TUpdateForm::SetTotalBytes(qint64 bytes)
{
    // Negative counts are stored as 0 before Refresh casts them to an unsigned 64-bit value for
    // display.
    if (Store(totalBytesValue_, std::max<qint64>(bytes, 0)))
        Changed();
}

void TUpdateForm::SetFileBytes(qint64 bytes)
{
    if (Store(fileBytesValue_, std::max<qint64>(bytes, 0)))
        Changed();
}

void TUpdateForm::SetState(int state)
{
    // Values outside wsInitial..wsClosing are ignored, and the state stays as it was.
    if (state < wsInitial || state > wsClosing)
        return;
    if (Store(state_, state))
        Changed();
}

void TUpdateForm::Refresh(bool full)
{
    // The flags are cleared first, so one refresh covers every pending change whether it came from
    // Changed, EndUpdate or ShowWizard.
    pending_ = false;
    fullPending_ = false;
    ++refreshCount_;
    // Page, buttons and taskbar change only on a state change or a full refresh; the texts and
    // numbers below are rewritten on every refresh.
    if (state_ != shownState_ || full) {
        shownState_ = state_;
        switch (state_) {
        case wsReady:
        case wsWhatsNewAvailable:
            // wsWhatsNewAvailable labels the button "Next >" on the information page, and
            // StartClicked then calls OnNext instead of OnStart.
            start_->setText(state_ == wsReady ? QStringLiteral("&Start >") : QStringLiteral("&Next >"));
            start_->setVisible(true);
            close_->setText(QStringLiteral("&Cancel"));
            pages_->setCurrentIndex(pgInformation);
            break;
        case wsWhatsNewShown:
            start_->setText(QStringLiteral("&Start >"));
            start_->setVisible(true);
            close_->setText(QStringLiteral("&Cancel"));
            pages_->setCurrentIndex(pgWhatsNew);
            break;
        case wsDownloading:
            start_->setVisible(false);
            close_->setText(QStringLiteral("&Cancel"));
            pages_->setCurrentIndex(pgProgress);
            // Taskbar progress starts only after ShowWizard has set shown_.
            if (shown_)
                SetTaskbar(TTaskbarProgress::TBPF_NORMAL);
            break;
        case wsRestart:
        case wsWaitingForRestart:
            start_->setVisible(false);
            close_->setText(QStringLiteral("&Restart"));
            // Emptying the component list on restart makes the code below hide both the list and
            // its label.
            components_.clear();
            pages_->setCurrentIndex(pgInformation);
            SetTaskbar(TTaskbarProgress::TBPF_NOPROGRESS);
            break;
        case wsFinished:
            start_->setVisible(false);
            close_->setText(QStringLiteral("&Close"));
            pages_->setCurrentIndex(pgInformation);
            SetTaskbar(TTaskbarProgress::TBPF_NOPROGRESS);
            break;
        case wsClosing:
            // wsClosing changes no page or button; clearing shown_ also stops the taskbar position
            // updates below.
            shown_ = false;
            SetTaskbar(TTaskbarProgress::TBPF_NOPROGRESS);
            break;
        default:
            break;
        }
        // Close is disabled only while waiting for restart. CloseClicked checks the same flag, so
        // Escape is ignored in that state too.
        close_->setEnabled(state_ != wsWaitingForRestart);
        if (start_->isVisible())
            start_->setDefault(true);
        else
            close_->setDefault(true);
    }
    title_->setHtml(LineBreaksToHtml(titleText_));
    description_->setHtml(LineBreaksToHtml(descriptionText_));
    // The hint goes in unconverted, unlike title and description, and the same hint appears on
    // both the information and what's-new pages.
    hint_->setHtml(hintText_);
    whatsNewHint_->setHtml(hintText_);
    // The markdown last applied is kept in a dynamic property on the viewer, so the document is
    // parsed again only when the text differs or on a full refresh.
    if (whatsNew_->property("markdown").toString() != whatsNewText_ || full) {
        whatsNew_->setProperty("markdown", whatsNewText_);
        whatsNew_->document()->setMarkdown(whatsNewText_);
    }
    // The list is rebuilt from components_ on every refresh.
    list_->clear();
    list_->addItems(components_);
    list_->setVisible(!components_.isEmpty());
    listLabel_->setVisible(!components_.isEmpty());

    totalBar_->setValue(totalPercentValue_);
    totalPercent_->setText(QStringLiteral("Progress: %1%").arg(totalPercentValue_));
    totalBytes_->setText(QStringLiteral("Downloaded: %1").arg(FormatByteSize64(uint64_t(totalBytesValue_), false, false)));
    totalHeader_->SetCaption(totalCaption_);
    // The taskbar position follows the total percent only while the wizard is shown and
    // downloading.
    if (shown_ && state_ == wsDownloading)
        if (TTaskbarProgress *taskbar = TTaskbarProgress::Instance())
            taskbar->SetPosition(unsigned(totalPercentValue_));
    fileBar_->setValue(filePercentValue_);
    filePercent_->setText(QStringLiteral("Progress: %1%").arg(filePercentValue_));
    fileBytes_->setText(QStringLiteral("Downloaded: %1").arg(FormatByteSize64(uint64_t(fileBytesValue_), false, false)));
    fileHeader_->SetCaption(fileCaption_);
}

void TUpdateForm::ShowWizard()
{
    if (isVisible())
        return;
    shown_ = true;
    // Resetting the depth keeps a BeginUpdate left open before showing from holding back refreshes
    // in the open dialog.
    updateDepth_ = 0;
    Refresh(true);
    // Pending events other than user input run before the modal loop starts, so no click can act
    // first.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    exec();
}

void TUpdateForm::CloseWizard()
{
    if (isVisible())
        done(QDialog::Rejected);
}

void TUpdateForm::BringToTop()
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void TUpdateForm::StartClicked()
{
    // Uses shownState_, the state on screen, so a click matches the button text the user saw even
    // while a refresh of a newer state is deferred.
    if (shownState_ == wsReady || shownState_ == wsWhatsNewShown) {
        if (OnStart)
            OnStart();
    } else if (shownState_ == wsWhatsNewAvailable) {
        if (OnNext)
            OnNext();
    }
}

void TUpdateForm::CloseClicked()
{
    if (!close_->isEnabled())
        return;
    // The taskbar is cleared before any callback. Downloading calls OnAbort, wsRestart calls
    // OnRestart, and every other enabled state just closes.
    SetTaskbar(TTaskbarProgress::TBPF_NOPROGRESS);
    if (state_ == wsDownloading && OnAbort)
        OnAbort();
    else if (state_ == wsRestart && OnRestart)
        OnRestart();
    CloseWizard();
}

// Escape acts as the close button of the current state.
void TUpdateForm::reject() { CloseClicked(); }

void TUpdateForm::LinkClicked(const QString &link)
{
    // Nothing happens to the link when no TMsgBoxHook instance exists.
    if (TMsgBoxHook *hook = TMsgBoxHook::Instance())
        hook->HandleLink(link);
}

void TUpdateForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // OnWizardShow runs after the base handler, on every show of the dialog.
    if (OnWizardShow)
        OnWizardShow();
}

void TUpdateForm::done(int result)
{
    // shown_ is read and cleared before closing, so OnWizardClose runs only when the wizard was
    // shown; a second done gives no second call.
    const bool wasShown = shown_;
    shown_ = false;
    QDialog::done(result);
    if (wasShown && OnWizardClose)
        OnWizardClose();
}
