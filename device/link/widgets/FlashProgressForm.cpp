/*
 * Runs the transfer progress window for one job at a time. Prepare resets the stored state and
 * mode, and Show either opens the form or sends the job to the background through the main
 * window's callbacks. The setters store a value and call Refresh unless a BeginUpdate batch is
 * open, and EndUpdate refreshes once the count is back to zero. Setters that only affect the file
 * panel refresh only in two-bar mode. Refresh copies the stored state into the widgets, and a
 * negative total percent makes it close the form. shown_ and jobActive_ let Hide, Reopen and
 * closeEvent tell a background job from a finished one.
 */
#include "device/link/widgets/FlashProgressForm.h"

#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/OfficeStatusBar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Registry place of the "hide by default" choice: Prepare reads it into the check box, and a user
// click on the box writes it.
const QString kSection = QStringLiteral("Messages");
const QString kAlwaysHide = QStringLiteral("AlwaysHideProgress");

// A local wait that keeps timers and repaints going but takes no user input.
void WaitExcludingInput(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        if (timer.elapsed() < ms)
            QThread::msleep(5);
    }
}

// A single pass over the pending events, so repaints and timers run while the caller keeps the GUI
// thread busy.
void DispatchPending() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// For example, 42 gives "Progress: 42%".
QString Percent(int percent) { return QStringLiteral("Progress: %1%").arg(percent); }

QString Processed(uint64_t bytes)
{
    return QStringLiteral("Data processed: ") + FormatByteSize64(bytes, false, false);
}

// Busy-animation frames for status panel 0: a sweeping dot.
std::vector<QPixmap> LoaderFrames()
{
    // Eight 16x16 frames, each with eight dots 45 degrees apart on a circle of radius 5.5 around
    // (8,8). Frame i draws dot i opaque and the other dots at alpha 60. At 80 ms per frame (see
    // the constructor), one full sweep takes 640 ms.
    std::vector<QPixmap> frames;
    for (int i = 0; i < 8; ++i) {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < 8; ++k) {
            // k*pi/4 steps by 45 degrees. For k = 2, the angle is 90 degrees and the dot sits at
            // (8, 13.5), below the centre because y grows downward.
            const double angle = k * 3.14159265 / 4;
            QColor c(0x15, 0x42, 0x8B);
            c.setAlpha(k == i ? 255 : 60);
            painter.setBrush(c);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(8 + 5.5 * std::cos(angle), 8 + 5.5 * std::sin(angle)), 1.6, 1.6);
        }
        frames.push_back(p);
    }
    return frames;
}

} // namespace

// The frame starts half a font height down, so the caption line crosses the top border. The
// caption's background is filled with the window colour to cut the border behind the text.
class TFlashProgressForm::TFramePanel : public QWidget {
public:
    explicit TFramePanel(QWidget *parent) : QWidget(parent) {}
    QString caption;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics fm(font());
        const int top = fm.height() / 2;
        const QRectF frame = QRectF(rect()).adjusted(2.5, top + 0.5, -2.5, -2.5);
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 4, 4);
        if (!caption.isEmpty()) {
            const int x = 10;
            const int w = fm.horizontalAdvance(caption) + 8;
            // The fill starts 4 px left of the text and is 8 px wider than it, which leaves a 4 px
            // gap on each side.
            p.fillRect(QRect(x - 4, 0, w, fm.height()), palette().window());
            p.setPen(palette().windowText().color());
            p.drawText(QRect(x, 0, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
        }
    }
};

TFlashProgressForm::TFlashProgressForm(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FlashProgressForm"));
    setWindowTitle(QStringLiteral("Transferring Data"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(6);

    // The top margin of font height plus 4 keeps the details row below the caption that
    // TFramePanel paints. The widgets are returned through the reference parameters.
    auto makePanel = [this](const QString &name, QProgressBar *&bar, QLabel *&processed, QLabel *&progress,
                            QWidget *&details) {
        auto *panel = new TFramePanel(this);
        panel->setObjectName(name);
        auto *v = new QVBoxLayout(panel);
        v->setContentsMargins(12, fontMetrics().height() + 4, 12, 10);
        details = new QWidget(panel);
        auto *h = new QHBoxLayout(details);
        h->setContentsMargins(0, 0, 0, 0);
        processed = new QLabel(details);
        progress = new QLabel(details);
        progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(processed, 1);
        h->addWidget(progress);
        bar = new QProgressBar(panel);
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        v->addWidget(details);
        v->addWidget(bar);
        return panel;
    };
    // The total panel's details row stays local because Refresh only ever hides the file panel's
    // row.
    QWidget *totalDetails = nullptr;
    filePanel_ = makePanel(QStringLiteral("FileProgressPanel"), fileBar_, fileProcessed_, fileProgress_, fileDetails_);
    fileBar_->setObjectName(QStringLiteral("FileProgressAP"));
    // The note shares the file panel with the bar. Refresh shows either the note or the bar and
    // details row, never both.
    fileNote_ = new QLabel(filePanel_);
    fileNote_->setObjectName(QStringLiteral("FilePanelLabel"));
    fileNote_->setWordWrap(true);
    filePanel_->layout()->addWidget(fileNote_);
    totalPanel_ = makePanel(QStringLiteral("TotalProgressPanel"), totalBar_, totalProcessed_, totalProgress_, totalDetails);
    totalBar_->setObjectName(QStringLiteral("TotalProgressAP"));
    layout->addWidget(filePanel_);
    layout->addWidget(totalPanel_);

    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("ButtonPanel"));
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    disableCheckBox_ = new QCheckBox(QStringLiteral("Hide this screen by &default"), buttons);
    disableCheckBox_->setObjectName(QStringLiteral("DisableCheckBox"));
    disableCheckBox_->setToolTip(QStringLiteral("Execute data transfers without showing this screen by default."));
    hideButton_ = new QPushButton(QStringLiteral("&Hide"), buttons);
    hideButton_->setObjectName(QStringLiteral("HideButton"));
    cancelButton_ = new QPushButton(QStringLiteral("&Cancel"), buttons);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setToolTip(QStringLiteral("Cancel data transfer"));
    bl->addWidget(disableCheckBox_, 1);
    bl->addWidget(hideButton_);
    bl->addWidget(cancelButton_);
    layout->addWidget(buttons);

    statusBar_ = new TOfficeStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("AdvOfficeStatusBar"));
    // Panel 1 takes the rest of the width, and SizeForMode sets panel 0's width.
    statusBar_->SetPanelCount(2);
    statusBar_->OfficePanel(1)->SetStretch(true);
    statusBar_->OfficePanel(0)->SetAnimation(LoaderFrames(), 80);
    layout->addWidget(statusBar_);

    // Cancel only raises a flag. The job sees it through CancelRequested and ends itself.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
    connect(hideButton_, &QPushButton::clicked, this, [this] { Hide(); });
    connect(disableCheckBox_, &QCheckBox::clicked, this, [this](bool on) { DisableCheckBoxClick(on); });
    resize(ScaleToFormDpi(this, 420), sizeHint().height());
}

// Unregisters the form if it is the current transfer progress, so GetTransferProgress does not
// hand out a destroyed form.
TFlashProgressForm::~TFlashProgressForm()
{
    if (GetTransferProgress() == this)
        SetTransferProgress(nullptr);
}

bool TFlashProgressForm::IsCancelEnabled() const { return cancelButton_->isEnabled(); }

bool TFlashProgressForm::HiddenByDefault() const { return disableCheckBox_->isChecked(); }

// Connected to clicked, not toggled, so the setChecked in Prepare writes nothing back. Without a
// shared registry, a temporary TMyRegistry does the write.
void TFlashProgressForm::DisableCheckBoxClick(bool on)
{
    if (TMyRegistry *r = GetMyRegistry())
        r->WriteInteger(kAlwaysHide, on ? 1 : 0, kSection);
    else
        TMyRegistry().WriteInteger(kAlwaysHide, on ? 1 : 0, kSection);
}

// In two-bar mode, panel 0 gets half the status bar, for example 210 of 420 px. std::max keeps the
// width at least 1 before the bar has a width. In single-bar mode, panel 0 gets just room for the
// animation. adjustSize shrinks the form when the file panel is hidden.
void TFlashProgressForm::SizeForMode()
{
    filePanel_->setVisible(twoBars_);
    TOfficeStatusPanel *p0 = statusBar_->OfficePanel(0);
    p0->SetStretch(false);
    if (twoBars_)
        p0->SetPanelWidth(std::max(1, statusBar_->width() / 2));
    else
        p0->SetPanelWidth(ScaleToFormDpi(this, 26));
    statusBar_->Relayout();
    adjustSize();
}

// Called before every job. Setting shownTotalPercent_ to -2 makes it differ from any percent,
// including a negative closing value, so the first Refresh always writes the bar and calls
// OnTotalPercent.
void TFlashProgressForm::Prepare(bool singleBar)
{
    cancelRequested_ = false;
    stayOnTop_ = true;
    twoBars_ = !singleBar;
    {
        const TMyRegistry *r = GetMyRegistry();
        const int hide = r ? r->ReadInteger(kAlwaysHide, 0, kSection) : TMyRegistry().ReadInteger(kAlwaysHide, 0, kSection);
        disableCheckBox_->setChecked(hide != 0);
    }
    statusBar_->OfficePanel(0)->SetAnimating(false);
    statusBar_->OfficePanel(0)->SetStyle(spsText);
    SizeForMode();
    statusText_.clear();
    secondStatusText_.clear();
    totalCaption_.clear();
    fileCaption_.clear();
    totalBytes_ = fileBytes_ = 0;
    totalPercent_ = filePercent_ = 0;
    shownTotalPercent_ = -2;
    busy_ = false;
    note_ = QStringLiteral("   ");
    Refresh(true);
}

// When the form is shown, it first waits up to ten times 50 ms while a BeginUpdate batch is still
// open.
void TFlashProgressForm::Show(bool hidden)
{
    if (disableCheckBox_->isChecked() || hidden) {
        // The user's default gets the pop-up that says how to come back; a
        // caller's own background transfer does not.
        ToBackground(disableCheckBox_->isChecked());
        return;
    }
    if (OnForeground)
        OnForeground();
    if (OnTransferIndication)
        OnTransferIndication(false);
    for (int i = 0; i < 10 && batch_ > 0; ++i)
        WaitExcludingInput(50);
    shown_ = true;
    jobActive_ = true;
    ShowForm();
    Refresh(true);
}

// setWindowFlags hides a visible widget, so the flag is changed only when it differs, and show()
// follows it.
void TFlashProgressForm::ShowForm()
{
    Qt::WindowFlags flags = windowFlags();
    const bool onTop = flags.testFlag(Qt::WindowStaysOnTopHint);
    if (onTop != stayOnTop_) {
        flags.setFlag(Qt::WindowStaysOnTopHint, stayOnTop_);
        setWindowFlags(flags);
    }
    show();
    raise();
}

// Only the callbacks and the state change here; hiding the widget is left to the caller.
// jobActive_ stays true so Reopen can bring the form back.
void TFlashProgressForm::ToBackground(bool popUp)
{
    if (OnToBackground)
        OnToBackground(popUp);
    if (OnTransferIndication)
        OnTransferIndication(IsCancelEnabled());
    shown_ = false;
    jobActive_ = true;
}

// Does nothing unless a job runs in the background.
void TFlashProgressForm::Reopen()
{
    if (!jobActive_ || shown_)
        return;
    if (OnForeground)
        OnForeground();
    if (OnTransferIndication)
        OnTransferIndication(false);
    shown_ = true;
    jobActive_ = true;
    ShowForm();
    Refresh(true);
}

// The true argument makes the main window show its pop-up about how to get back. Dispatching lets
// the hide take effect at once.
void TFlashProgressForm::Hide()
{
    if (!isVisible())
        return;
    ToBackground(true);
    shown_ = false;
    jobActive_ = true;
    QWidget::hide();
    DispatchPending();
}

// The job is over: jobActive_ goes false, so Reopen and closeEvent no longer treat the form as
// holding a job.
void TFlashProgressForm::CloseForm()
{
    if (OnForeground)
        OnForeground();
    shown_ = false;
    jobActive_ = false;
    QWidget::hide();
}

void TFlashProgressForm::SetCaption(const QString &text) { setWindowTitle(text); }

// An EndUpdate without a matching BeginUpdate leaves the count at zero and still refreshes.
void TFlashProgressForm::EndUpdate()
{
    if (batch_ > 0)
        --batch_;
    if (batch_ == 0)
        Refresh(false);
}

void TFlashProgressForm::SetTotalPercent(int percent)
{
    // Only the top is capped, so a negative value passes through and makes Refresh close the form.
    totalPercent_ = std::min(percent, 100);
    if (!batch_)
        Refresh(false);
}

void TFlashProgressForm::SetFilePercent(int percent)
{
    filePercent_ = std::clamp(percent, 0, 100);
    if (!batch_ && twoBars_)
        Refresh(false);
}

void TFlashProgressForm::SetBytes(uint64_t done, uint64_t total)
{
    (void)total;
    totalBytes_ = done;
    if (!batch_)
        Refresh(false);
}

void TFlashProgressForm::SetFileBytes(uint64_t done, uint64_t total)
{
    (void)total;
    fileBytes_ = done;
    if (!batch_ && twoBars_)
        Refresh(false);
}

void TFlashProgressForm::SetTotalCaption(const QString &text)
{
    totalCaption_ = text;
    if (!batch_)
        Refresh(false);
}

void TFlashProgressForm::SetFileCaption(const QString &text)
{
    fileCaption_ = text;
    if (!batch_ && twoBars_)
        Refresh(false);
}

void TFlashProgressForm::SetStatusText(const QString &text, bool busy)
{
    statusText_ = text;
    busy_ = busy;
    if (!batch_)
        Refresh(false);
}

void TFlashProgressForm::SetSecondStatusText(const QString &text)
{
    secondStatusText_ = text;
    if (!batch_ && twoBars_)
        Refresh(false);
}

void TFlashProgressForm::SetNote(const QString &text)
{
    note_ = text;
    if (!batch_ && twoBars_)
        Refresh(false);
}

// While the job is in the background, the main window's indication follows whether Cancel is
// possible.
void TFlashProgressForm::SetCancelEnabled(bool on)
{
    cancelButton_->setEnabled(on);
    if (!isVisible() && jobActive_ && OnTransferIndication)
        OnTransferIndication(on);
}

void TFlashProgressForm::SetStayOnTop(bool on)
{
    stayOnTop_ = on;
    if (!batch_)
        Refresh(false);
}

void TFlashProgressForm::Refresh(bool redrawFrames)
{
    // DispatchPending and WaitExcludingInput run events that can call setters again, and this
    // guard stops a nested Refresh.
    if (refreshing_)
        return;
    refreshing_ = true;
    bool changed = false;
    if (totalPercent_ != shownTotalPercent_) {
        shownTotalPercent_ = totalPercent_;
        changed = true;
        // A negative percent leaves the bar and text as they were; only the callback sees it.
        if (totalPercent_ >= 0) {
            totalBar_->setValue(totalPercent_);
            totalProgress_->setText(Percent(totalPercent_));
        }
        if (OnTotalPercent)
            OnTotalPercent(totalPercent_);
    }
    // Stay-on-top is a window flag: it is applied before the next show.
    const QString processed = Processed(totalBytes_);
    if (totalProcessed_->text() != processed) {
        totalProcessed_->setText(processed);
        changed = true;
    }
    if (totalCaption_ != shownTotalCaption_ || redrawFrames) {
        shownTotalCaption_ = totalCaption_;
        totalPanel_->caption = totalCaption_;
        totalPanel_->update();
        changed = true;
    }
    TOfficeStatusPanel *p0 = statusBar_->OfficePanel(0);
    TOfficeStatusPanel *p1 = statusBar_->OfficePanel(1);
    // In two-bar mode, every file widget is rewritten on each call, so changed is always set.
    if (twoBars_) {
        // Panel 0 keeps half the bar whatever size the form has now.
        if (p0->PanelWidth() != std::max(1, statusBar_->width() / 2)) {
            p0->SetPanelWidth(std::max(1, statusBar_->width() / 2));
            statusBar_->Relayout();
        }
        p0->SetAnimating(false);
        p0->SetStyle(spsText);
        p0->SetPanelText(statusText_);
        p1->SetPanelText(secondStatusText_);
        // Prepare's blank note leaves the bar in place.
        const bool withNote = !note_.trimmed().isEmpty();
        fileBar_->setVisible(!withNote);
        fileDetails_->setVisible(!withNote);
        fileNote_->setText(withNote ? note_ : QString());
        fileNote_->setVisible(withNote);
        fileBar_->setValue(filePercent_);
        fileProgress_->setText(Percent(filePercent_));
        fileProcessed_->setText(Processed(fileBytes_));
        if (fileCaption_ != shownFileCaption_ || redrawFrames) {
            shownFileCaption_ = fileCaption_;
            filePanel_->caption = fileCaption_;
            filePanel_->update();
        }
        changed = true;
    } else {
        // In single-bar mode, panel 1 carries the text and panel 0 only the busy animation. The
        // style switches only when busy_ differs from the current animation state.
        p1->SetPanelText(statusText_);
        if (busy_ != p0->Animating()) {
            p0->SetPanelText(QString());
            p0->SetStyle(busy_ ? spsAnimation : spsText);
            p0->SetAnimating(busy_);
            changed = true;
        }
    }
    if (changed)
        DispatchPending();
    // A negative total percent ends the form: close it, let the hide be processed, then wait 100
    // ms.
    if (totalPercent_ < 0) {
        CloseForm();
        DispatchPending();
        WaitExcludingInput(100);
    }
    refreshing_ = false;
}

QString TFlashProgressForm::TotalProgressText() const { return totalProgress_->text(); }
QString TFlashProgressForm::TotalProcessedText() const { return totalProcessed_->text(); }
QString TFlashProgressForm::FileProgressText() const { return fileProgress_->text(); }
QString TFlashProgressForm::NoteText() const { return fileNote_->isHidden() ? QString() : fileNote_->text(); }
QString TFlashProgressForm::StatusPanelText(int index) const { return statusBar_->OfficePanel(index)->PanelText(); }
// isHidden reflects the widgets' own visibility flags, so the result holds even while the form
// itself is not shown.
bool TFlashProgressForm::FileBarVisible() const { return !filePanel_->isHidden() && !fileBar_->isHidden(); }
bool TFlashProgressForm::StatusAnimating() const { return statusBar_->OfficePanel(0)->Animating(); }
int TFlashProgressForm::StatusPanel0Width() const { return statusBar_->OfficePanel(0)->PanelWidth(); }

void TFlashProgressForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Refresh(false);
}

void TFlashProgressForm::keyPressEvent(QKeyEvent *event)
{
    // Escape is always accepted, so it never closes the tool window. It cancels only while Cancel
    // is enabled.
    if (event->key() == Qt::Key_Escape) {
        if (cancelButton_->isEnabled())
            cancelRequested_ = true;
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFlashProgressForm::closeEvent(QCloseEvent *event)
{
    // The window's close box sends the transfer to the background; the job
    // closes the form itself when it ends.
    if (jobActive_ && shown_) {
        event->ignore();
        Hide();
        return;
    }
    QWidget::closeEvent(event);
}
