/*
 * Shows a busy balloon centred over the main window or the primary screen, with an HTML text and a
 * turning ring of dots. Show lays out the text, positions the balloon and, when none runs, starts
 * a worker thread that advances a shared picture index every 100 ms and queues repaints of the
 * small paint box to the GUI thread. The paint box is drawn through the event filter from that
 * index. Hide, a later Show after Hide, and the destructor cooperate through the shared
 * TAnimation's stop flag, and ShowDelayed defers Show through a single-shot timer.
 */
#include "ui/ShowWait.h"

#include "foundation/GuiThread.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/HintWindow.h"
#include "ui/MsgBox.h"
#include "ui/PictureScaling.h"
#include "ui/ProcessThread.h"
#include "ui/html/HtmlLabel.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {
// The first balloon made registers here and is returned by Instance; later ones do not replace it.
TShowWait *instance = nullptr;

// Eight frames of a turning ring of dots, and a still one at the end.
std::vector<QPixmap> DefaultPictures()
{
    // The darkest dot moves one step per frame: in frame 0, dot 0 has age 0 and shade 0x20, while
    // dot 1 has age 7, giving 0x20 + 7 * 0x1C, clamped to 0xE0. Frame 8 paints every dot at 0xA0,
    // the still picture.
    std::vector<QPixmap> pictures;
    for (int frame = 0; frame <= 8; ++frame) {
        QPixmap pm(20, 20);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int dot = 0; dot < 8; ++dot) {
            const double angle = dot * M_PI / 4;
            const int age = (frame - dot + 8) % 8;
            const int shade = frame == 8 ? 0xA0 : std::min(0xE0, 0x20 + age * 0x1C);
            p.setBrush(QColor(shade, shade, std::min(0xFF, shade + 0x30)));
            p.drawEllipse(QPointF(10 + 7 * std::cos(angle), 10 + 7 * std::sin(angle)), 2.2, 2.2);
        }
        pictures.push_back(pm);
    }
    return pictures;
}
} // namespace

TShowWait::TShowWait(QWidget *owner)
    : QWidget(owner, kHintWindowFlags)
{
    if (!instance)
        instance = this;
    SetUpHintWindow(this, panel_, label_);
    label_->move(38, 6);
    paintBox_ = new QWidget(panel_);
    paintBox_->setGeometry(8, 9, 22, 22);
    paintBox_->installEventFilter(this);
    pictures_ = DefaultPictures();
    state_ = std::make_shared<TAnimation>();
    state_->box = paintBox_;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, [this] {
        timer_.stop();
        // An empty pending text means Hide cancelled the delayed show, so nothing appears.
        if (!pendingText_.isEmpty()) {
            const QString text = pendingText_;
            pendingText_.clear();
            Show(text, false);
        }
    });
}

TShowWait::~TShowWait()
{
    // The stop flag is set before stopping, so the worker's loop exits after its current sleep; it
    // keeps its own reference to the shared state.
    if (thread_) {
        state_->stop = true;
        thread_->Stop();
        thread_ = nullptr;
    }
    if (instance == this)
        instance = nullptr;
}

TShowWait *TShowWait::Instance() { return instance; }

int TShowWait::Scaled(int value) const { return ScaleToFormDpi(this, value); }

void TShowWait::SetPictures(std::vector<QPixmap> pictures) { pictures_ = std::move(pictures); }

void TShowWait::LayoutText(const QString &html)
{
    // The label is measured at a width of 300 scaled pixels and then given that width (at least
    // 75) plus 6. It is measured again at the final width to get the height it needs, plus 4.
    panel_->resize(300, 200);
    label_->setAutoSize(THtmlLabel::TAutoSize::Both);
    label_->setHtml(html);
    const QSize measured = MeasureHtml(html, label_->font(), label_->textColor(), Scaled(300));
    label_->setTextWidth(std::max(measured.width(), 75) + 6);
    label_->setHtml(html);
    const QSize again = MeasureHtml(html, label_->font(), label_->textColor(), label_->width());
    label_->setAutoSize(THtmlLabel::TAutoSize::Fixed);
    label_->resize(label_->width(), again.height() + 4);
    // 38 is the label's left edge and 8 the right margin.
    const int panelWidth = 38 + label_->width() + 8;
    // Busy texts are one line, lower than the picture: the smaller of the two counts.
    const int panelHeight = Scaled(6) + std::min(label_->height(), paintBox_->height()) + 12;
    panel_->resize(panelWidth, panelHeight);
    // The label is centred vertically. For example, a 36-pixel panel and an 18-pixel label give y
    // = 18 - 9 + 1 = 10.
    label_->move(38, panelHeight / 2 - label_->height() / 2 + 1);
    paintBox_->resize(22, 22);
}

void TShowWait::Show(const QString &html, bool repaintThroughGuiThread)
{
    Q_UNUSED(repaintThroughGuiThread); // a worker never touches widgets here: repaints are always queued
    LayoutText(html);
    // An 8-pixel margin around the panel on each side.
    resize(panel_->width() + 16, panel_->height() + 16);
    panel_->move(8, 8);
    QRect area;
    if (QWidget *main = MainForm())
        area = main->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);

    // A fresh shared state is made for each new thread, so the stop flag that Hide set on an
    // earlier state never halts the new worker.
    if (!thread_) {
        state_ = std::make_shared<TAnimation>();
        state_->box = paintBox_;
        state_->count = int(pictures_.size());
        thread_ = new TProcessThread;
        thread_->setPriority(QThread::TimeCriticalPriority);
        std::shared_ptr<TAnimation> state = state_;
        thread_->OnJob = [state] {
            while (!state->stop.load()) {
                QThread::msleep(100);
                if (state->stop.load())
                    break;
                // With 9 pictures the cycle is 0..7: next 8 reaches count - 1 and wraps to 0, so
                // the last, still picture is never shown by the worker.
                int next = state->picture.load() + 1;
                if (next >= state->count - 1)
                    next = 0;
                state->picture = next;
                state->RequestRepaint();
            }
        };
        state_->RequestRepaint();
        thread_->Run(false);
    }
    shown_ = true;
    show();
    // Events are pumped so the balloon appears before the GUI thread goes on with its long step.
    QApplication::processEvents();
}

void TShowWait::TAnimation::RequestRepaint()
{
    repaintPending = true;
    // Widgets are touched only on the GUI thread: the worker queues the update.
    QPointer<QWidget> target = box;
    // If the paint box is destroyed before the queued call runs, the guarded pointer is null and
    // nothing is updated.
    PostMainThreadCall([target] {
        if (target)
            target->update();
    });
}

void TShowWait::ShowDelayed(const QString &html, int delayMs)
{
    pendingText_ = html;
    // Each call replaces the pending text and restarts the delay; a delay of 0 or less becomes 1
    // ms.
    timer_.start(std::max(1, delayMs));
}

void TShowWait::Hide()
{
    // The delayed show is cancelled even when the balloon is not shown yet.
    timer_.stop();
    pendingText_.clear();
    if (!shown_)
        return;
    state_->stop = true;
    if (thread_) {
        thread_->Stop();
        thread_ = nullptr;
    }
    hide();
    QApplication::processEvents();
    shown_ = false;
}

bool TShowWait::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == paintBox_ && event->type() == QEvent::Paint) {
        QPainter p(paintBox_);
        const int index = state_->picture.load();
        // The index comes from the worker and may not match a picture list replaced by
        // SetPictures, so it is range-checked.
        if (index >= 0 && index < int(pictures_.size()))
            p.drawPixmap(0, 0, pictures_[size_t(index)]);
        state_->repaintPending = false;
        // Returning true keeps the box's own paint handling from running after the picture is
        // drawn.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TShowWait::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
    p.setPen(QColor(0x80, 0x80, 0x80));
    // The rectangle is shrunk by one pixel so the right and bottom border lines fall inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
