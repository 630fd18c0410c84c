/*
 * Drives a status-bar panel as a progress display. OnProgress, reached through ProgressCallback,
 * makes the panel owner-drawn at the first non-negative percent and plain again at any negative
 * one. Meanwhile a 200 ms timer steps the animation frame, and DrawPanel paints the picture, the
 * text and the bar. Each percent also goes to the explicit Taskbar or else to the first
 * TTaskbarProgress made. With the background hint on, the balloon opens and closes through posted
 * calls; opening_ and hidePending_ let a hide asked for before the posted open has run close it
 * straight after.
 */
#include "ui/ProgressStatus.h"

#include "foundation/GuiThread.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/PictureScaling.h"
#include "ui/Popup.h"
#include "ui/StatusPanel.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <memory>

namespace {
// The first TTaskbarProgress constructed; only its own destructor clears it.
TTaskbarProgress *taskbarInstance = nullptr;

quint32 SteadyMs()
{
    // Started on the first call, so times count milliseconds from then, cut to 32 bits.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(clock.elapsed());
}
} // namespace

// ---------------------------------------------------------------------------

TTaskbarProgress::TTaskbarProgress(QWidget *form) : window_(form)
{
    if (!taskbarInstance)
        taskbarInstance = this;
}

TTaskbarProgress::~TTaskbarProgress()
{
    if (taskbarInstance == this)
        taskbarInstance = nullptr;
}

TTaskbarProgress *TTaskbarProgress::Instance() { return taskbarInstance; }

// Clamped to the maximum: 150 with a maximum of 100 stores 100.
void TTaskbarProgress::SetPosition(unsigned value) { position_ = std::min(value, maximum_); }

void TTaskbarProgress::SetMaximum(unsigned value)
{
    // A zero maximum is ignored; a smaller maximum pulls the stored position down to it.
    if (value > 0) {
        maximum_ = value;
        SetPosition(position_);
    }
}

// ---------------------------------------------------------------------------

TProgressStatus::TProgressStatus(TStatusPanelHost *panel, int panelIndex)
    : panel_(panel), panelIndex_(panelIndex), alive_(std::make_shared<bool>(true))
{
    // Clock can be replaced; the hint's 300 ms delay is measured with it.
    Clock = &SteadyMs;
    ProgressCallback = [this](int percent) { OnProgress(percent); };
    timer_.setInterval(200);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const int count = panel_ ? int(panel_->AnimationPictures().size()) : 0;
        // Wraps over the panel's pictures: with 4 pictures the frame runs 0, 1, 2, 3, 0, and with
        // none it stays 0.
        frame_ = count > 0 ? (frame_ + 1) % count : 0;
        if (panel_)
            panel_->RequestRepaint();
    });
    if (panel_) {
        panel_->OnDrawPanel = [this](QPainter &painter, const QRect &rect) { DrawPanel(painter, rect); };
        panel_->OnClick = [this] { PanelClick(); };
    }
}

TProgressStatus::~TProgressStatus()
{
    *alive_ = false;
    timer_.stop();
    if (panel_) {
        // The panel's handlers capture this object, so they are removed before it goes.
        panel_->OnDrawPanel = nullptr;
        panel_->OnClick = nullptr;
    }
}

TPopup *TProgressStatus::ThePopup() const { return Popup ? Popup : TPopup::Instance(); }

void TProgressStatus::SetHintTitle(const QString &text)
{
    hintTitle_ = text;
    if (panel_)
        panel_->SetHintTitle(text);
}

void TProgressStatus::SetHintNotes(const QString &text)
{
    hintNotes_ = text;
    if (panel_)
        panel_->SetHintNotes(text);
}

void TProgressStatus::SetTaskbarProgress(bool on)
{
    TTaskbarProgress *taskbar = Taskbar ? Taskbar : TTaskbarProgress::Instance();
    if (!taskbar)
        return;
    if (on) {
        taskbar->SetPosition(0);
        taskbar->SetMaximum(100);
        taskbar->SetState(TTaskbarProgress::TBPF_NORMAL);
    } else {
        taskbar->SetState(TTaskbarProgress::TBPF_NOPROGRESS);
    }
}

void TProgressStatus::SetActive(bool on)
{
    if (on) {
        QToolTip::hideText();
        if (panel_) {
            // A single space keeps the panel text non-empty, which DrawPanel needs in order to
            // paint anything before the first percent.
            panel_->SetPanelText(QStringLiteral(" "));
            panel_->SetOwnerDraw(true);
            panel_->SetHintNotes(QString());
            panel_->SetHintTitle(hintTitle_);
            panel_->SetHintNotes(hintNotes_);
            panel_->SetPictureIndex(0);
        }
        frame_ = 0;
        timer_.start();
        // With lastPercent_ at -1, the first real percent runs OnProgress's set-up branch.
        lastPercent_ = -1;
        drawnText_ = QStringLiteral(" ");
        if (panel_)
            panel_->RequestRepaint();
        active_ = true;
        if (backgroundHint_)
            ShowBackgroundHint();
    } else {
        // Deactivating reports -1 through the callback, which resets the panel exactly as the end
        // of a transfer does.
        if (ProgressCallback)
            ProgressCallback(-1);
        if (backgroundHint_)
            HideBackgroundHint();
        active_ = false;
    }
}

void TProgressStatus::OnProgress(int percent)
{
    if (percent < 0) {
        timer_.stop();
        lastPercent_ = -1;
        if (panel_) {
            panel_->SetPanelText(QString());
            panel_->SetOwnerDraw(false);
            panel_->SetProgressPosition(0);
            panel_->SetHintTitle(QString());
            panel_->SetHintNotes(QString());
        }
        QToolTip::hideText();
        if (backgroundHint_)
            HideBackgroundHint();
        SetTaskbarProgress(false);
        return;
    }
    // The first non-negative percent after a reset prepares the panel, restarts the animation and,
    // with the hint on, restarts the hint clock.
    if (lastPercent_ < 0) {
        if (panel_) {
            panel_->SetPanelText(QString());
            panel_->SetOwnerDraw(true);
            panel_->SetPictureIndex(0);
            panel_->SetPanelText(QStringLiteral("0%"));
            panel_->SetHintTitle(hintTitle_);
            panel_->SetHintNotes(hintNotes_);
        }
        timer_.start();
        frame_ = 0;
        if (backgroundHint_) {
            hintShown_ = false;
            startTime_ = Clock();
        }
        SetTaskbarProgress(true);
    }
    if (percent == lastPercent_)
        return;
    // The hint opens at most once per run: on the first changed percent more than 300 ms after the
    // start, and only while that percent is below 30. The quint32 difference stays right across
    // the 32-bit wrap of the clock.
    if (backgroundHint_ && !hintShown_ && quint32(Clock() - startTime_) > 300 && percent < 30) {
        hintShown_ = true;
        ShowBackgroundHint();
    }
    lastPercent_ = percent;
    drawnText_ = QString::number(percent) + QLatin1Char('%');
    TTaskbarProgress *taskbar = Taskbar ? Taskbar : TTaskbarProgress::Instance();
    if (taskbar)
        taskbar->SetPosition(unsigned(percent));
    if (panel_)
        panel_->RequestRepaint();
}

void TProgressStatus::SetBackgroundHint(bool on)
{
    backgroundHint_ = on;
    TPopup *popup = ThePopup();
    const bool showing = popup && popup->IsShowing();
    if (on) {
        // Turning the hint on during a transfer shows it at once, unless a balloon is already
        // showing.
        if (!showing && lastPercent_ >= 0) {
            hintShown_ = true;
            ShowBackgroundHint();
        }
    } else if (showing) {
        HideBackgroundHint();
    }
}

void TProgressStatus::ShowBackgroundHint()
{
    if (OnQueryBackgroundHint && !OnQueryBackgroundHint())
        return;
    // opening_ stays true until the posted call has run.
    opening_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Opened when the GUI thread next dispatches events; a hide asked for
    // meanwhile closes it right after.
    PostMainThreadCall([this, alive] {
        const auto lock = alive.lock();
        if (!lock || !*lock)
            return;
        TPopup *popup = ThePopup();
        if (popup && panel_) {
            // Arrow 11, at the bottom-right of the balloon, with the tip at the panel's centre on
            // the bar's top, puts the balloon above the tip and to its left.
            popup->PointArrow = 11;
            popup->SetTitle(QStringLiteral("Transferring Data"));
            popup->Timeout = 15000;
            const QRect rect = panel_->PanelRect();
            // With UseHintKey the hint can be silenced; ShowAt then shows nothing if the user has
            // done so.
            popup->ShowAt(rect.left() + rect.width() / 2, panel_->BarTop(), BackgroundHintText,
                          UseHintKey ? QStringLiteral("DataTransferHint") : QString());
        }
        opening_ = false;
        if (hidePending_) {
            hidePending_ = false;
            if (popup) {
                popup->SetFastAnimation();
                popup->ClosePopup();
            }
        }
    });
}

void TProgressStatus::HideBackgroundHint()
{
    TPopup *popup = ThePopup();
    // While the open is still posted, the hide is only noted; the posted call then closes the
    // balloon right after opening it, with no fade.
    if (opening_) {
        hidePending_ = true;
        if (popup)
            popup->SetFastAnimation();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The QPointer becomes null if the balloon is destroyed before the posted close runs.
    QPointer<TPopup> guard(popup);
    PostMainThreadCall([alive, guard] {
        const auto lock = alive.lock();
        if (lock && *lock && guard)
            guard->ClosePopup();
    });
}

void TProgressStatus::PanelClick()
{
    if (OnPanelClick)
        OnPanelClick(panel_);
}

void TProgressStatus::DrawPanel(QPainter &painter, const QRect &rect)
{
    if (!panel_ || panel_->PanelText().isEmpty())
        return;
    const QWidget *mainForm = GetMainForm();
    const int dpi = mainForm ? FormDpi(mainForm) : 96;
    QFont font = panel_->PanelFont();
    painter.setFont(font);
    painter.setPen(panel_->ProgressBorderColor());
    const QFontMetrics fm(font);
    const int textHeight = fm.height();
    int textTop = rect.top() + rect.height() / 2 - textHeight / 2;
    // At 96 dpi or less the text moves up 1 pixel.
    if (dpi < 97)
        textTop -= 1;

    const auto &pictures = panel_->AnimationPictures();
    int pictureWidth = 0;
    if (!pictures.empty()) {
        // The frame is clamped into the current list in case the list shrank after the timer
        // stepped it.
        const QPixmap &picture = pictures[size_t(std::clamp(frame_, 0, int(pictures.size()) - 1))];
        pictureWidth = int(picture.deviceIndependentSize().width());
        painter.drawPixmap(rect.left() + 5,
                           rect.top() + (rect.height() - int(picture.deviceIndependentSize().height())) / 2, picture);
    }
    painter.drawText(QPoint(rect.left() + pictureWidth + 10, textTop + fm.ascent()), drawnText_);

    if (lastPercent_ >= 0) {
        const int s = ScaleToDpi(4);
        // The bar is 2 pixels high at up to 96 dpi and ScaleToDpi(2) above that.
        const int t = dpi >= 97 ? ScaleToDpi(2) : 2;
        const int left = rect.left() + s + 2;
        const int right = rect.left() + rect.width() - (s - 1);
        const int width = std::max(0, right - left);
        const int top = textTop + textHeight + 1;
        painter.fillRect(QRect(left, top, width, t), panel_->ProgressBackgroundColor());
        const int percent = std::clamp(lastPercent_, 0, 100);
        // The filled width is width × percent / 100, truncated: 57% of 203 pixels gives 115.
        painter.fillRect(QRect(left, top, width * percent / 100, t), panel_->ProgressLevel0Color());
    }
}
