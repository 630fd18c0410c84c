#include "mainwindow/MainStatusBar.h"

#include "ui/MsgBoxHook.h"

#include <QPainter>
#include <QProgressBar>
#include <QTime>

#include <algorithm>
#include <limits>

namespace {

const int kWidths[TMainStatusBar::kPanels] = {22, 260, 110, 160, 150, 150, 150, 26};

// Where a plain panel's text starts and how much room it leaves right of it.
const int kTextLeft = 3;
const int kPictureRoom = 18;
const int kTextRight = 2;
// What the status text keeps when the editor-information panel grows.
const int kStatusTextRoom = 40;
// The bar's height for one line, and the room above and below wrapped lines.
const int kLeastHeight = 24;
const int kTextTop = 2;

// How long a note stands on the status line.
const int kStatusNoteMs = 30000;

// Progress steps closer together than about one screen refresh are not
// painted one by one.
const int kProgressFrameMs = 16;

} // namespace

QPixmap TMainStatusBar::Icon(int index)
{
    // A small icon set of our own: a coloured disc with a mark per image.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    if (index < 0)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor colours[] = {QColor(0x80, 0x80, 0x80), QColor(0x1E, 0x6F, 0xD9), QColor(0x06, 0xB0, 0x25),
                                     QColor(0xE0, 0x8A, 0x00), QColor(0x8E, 0x44, 0xAD)};
    p.setBrush(colours[index % 5]);
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 12, 12);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(8);
    p.setFont(f);
    p.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, QString::number(index));
    return pm;
}

void TMainStatusPanel::paintEvent(QPaintEvent *event)
{
    if (OwnerDraw()) {
        TStatusPanel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(width() - 1, 3, width() - 1, height() - 4);
    int x = kTextLeft;
    if (PictureIndex() >= 0) {
        p.drawPixmap(x, (height() - 16) / 2, TMainStatusBar::Icon(PictureIndex()));
        x += kPictureRoom;
    }
    p.setPen(palette().color(QPalette::WindowText));
    const QRect textRect = rect().adjusted(x, 0, -kTextRight, 0);
    if (LinesForWidth(width()) > 1 && height() >= LinesForWidth(width()) * p.fontMetrics().lineSpacing()) {
        // The bar made room for the lines: the text wraps whole.
        FitPanelText(p.fontMetrics(), std::numeric_limits<int>::max());
        p.drawText(textRect.adjusted(0, kTextTop, 0, -kTextTop), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   PanelText());
        return;
    }
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, FitPanelText(p.fontMetrics(), textRect.width()));
}

int TMainStatusPanel::LinesForWidth(int panelWidth) const
{
    const int textWidth = panelWidth - kTextLeft - (PictureIndex() >= 0 ? kPictureRoom : 0) - kTextRight - 1;
    if (PanelText().isEmpty() || textWidth <= 0 || fontMetrics().horizontalAdvance(PanelText()) <= textWidth)
        return 1;
    const QRect wrapped = fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 20),
                                                     Qt::AlignLeft | Qt::TextWordWrap, PanelText());
    return std::max(1, (wrapped.height() + fontMetrics().lineSpacing() - 1) / fontMetrics().lineSpacing());
}

int TMainStatusPanel::WidthForText() const
{
    // One pixel more for the separator line at the right edge.
    return kTextLeft + (PictureIndex() >= 0 ? kPictureRoom : 0) + fontMetrics().horizontalAdvance(PanelText()) +
           kTextRight + 1;
}

void TMainStatusPanel::SetPanelText(const QString &text)
{
    const bool wasEmpty = PanelText().isEmpty();
    TOfficeStatusPanel::SetPanelText(text);
    // The status text and the editor information take the room their texts
    // need; the position, controller and flash use panels lend theirs while
    // they have nothing to show, so only a text that comes or goes there
    // changes the widths (the position moves with the mouse).
    const bool borrower = Index() == 1 || Index() == 3;
    const bool lender = Index() == 2 || Index() == 4 || Index() == 5;
    if (borrower || (lender && wasEmpty != text.isEmpty()))
        if (auto *bar = dynamic_cast<TMainStatusBar *>(parentWidget()))
            bar->FitEditorInfoPanel();
}

TMainStatusBar::TMainStatusBar(QWidget *parent) : TOfficeStatusBar(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xDD, 0xE7, 0xF2));
    setPalette(pal);
    setMinimumHeight(kLeastHeight);
    BackgroundColor = QColor(0xDD, 0xE7, 0xF2);
    SetPanelFactory([](TOfficeStatusBar *bar, int index) { return new TMainStatusPanel(bar, index); });
    SetPanelCount(kPanels);
    for (int i = 0; i < kPanels; ++i) {
        auto *panel = static_cast<TMainStatusPanel *>(OfficePanel(i));
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->SetPictureIndex(-1);
        panel->SetPanelWidth(kWidths[i]);
        panel->SetStretch(i == 1);
        panels_[static_cast<size_t>(i)] = panel;
    }
    panels_[0]->SetPictureIndex(0);
    progress_ = new QProgressBar(panels_[1]);
    progress_->hide();
    // The bar paints itself when its picture changes; the flash-use panel
    // is painted by its owner.
    progressPaint_.Bind(progress_, false);
    flashPaint_.Bind(panels_[5], true);
    panels_[5]->OnDrawPanel = [this](QPainter &p, const QRect &r) { PaintFlashUse(p, r); };
    noteTimer_.setSingleShot(true);
    noteTimer_.setInterval(kStatusNoteMs);
    QObject::connect(&noteTimer_, &QTimer::timeout, this, [this] { ClearStatusText(); });
    animation_.setInterval(120);
    QObject::connect(&animation_, &QTimer::timeout, this, [this] {
        animationFrame_ = (animationFrame_ + 1) % 4;
        panels_[0]->SetPictureIndex(animationFrame_);
        panels_[0]->update();
    });
}

void TMainStatusBar::Repaint(int panel)
{
    // Painted at once: a long loop may follow on this thread.
    panels_[static_cast<size_t>(panel)]->repaint();
}

void TPaintThrottle::Bind(QWidget *widget, bool updateOnResume)
{
    widget_ = widget;
    updateOnResume_ = updateOnResume;
    catchUp_.setSingleShot(true);
    catchUp_.setInterval(kProgressFrameMs);
    QObject::connect(&catchUp_, &QTimer::timeout, widget, [this] { Resume(); });
}

bool TPaintThrottle::TooSoon() const { return painted_.isValid() && painted_.elapsed() < kProgressFrameMs; }

void TPaintThrottle::Hold()
{
    widget_->setUpdatesEnabled(false);
    if (!catchUp_.isActive())
        catchUp_.start();
}

void TPaintThrottle::Resume()
{
    catchUp_.stop();
    if (!widget_->updatesEnabled())
        widget_->setUpdatesEnabled(true); // paints what was held back
    else if (updateOnResume_)
        widget_->update();
    painted_.restart();
}

void TMainStatusBar::ShowStatusText(const QString &text)
{
    if (text.isEmpty()) {
        ClearStatusText();
        return;
    }
    // The new text sets the widths again, now as for an ordinary text.
    noteTimer_.stop();
    progressPaint_.Resume();
    progress_->hide();
    panels_[1]->SetPanelText(text);
    animation_.start();
    if (TMsgBoxHook *hook = TMsgBoxHook::Instance()) {
        // A message box stops the animation while it is up.
        hook->OnBeforeShow = [this] {
            animation_.stop();
            panels_[0]->SetPictureIndex(0);
            panels_[0]->update();
        };
    }
    Repaint(1);
}

void TMainStatusBar::ShowStatusNote(const QString &text)
{
    ClearStatusText();
    if (text.isEmpty())
        return;
    // It gives back the room it borrowed after a while, as the Java page's
    // step texts do; a text shown since then stays. The running timer is
    // what makes the text a note, so it starts before the text sets the
    // widths.
    noteTimer_.start();
    panels_[1]->SetPanelText(text);
    Repaint(1);
}

void TMainStatusBar::ClearStatusText()
{
    noteTimer_.stop();
    progressPaint_.Resume();
    progress_->hide();
    panels_[1]->SetPanelText(QString());
    animation_.stop();
    panels_[0]->SetPictureIndex(0);
    if (TMsgBoxHook *hook = TMsgBoxHook::Instance())
        hook->OnBeforeShow = nullptr;
    Repaint(0);
    Repaint(1);
}

void TMainStatusBar::ShowStatusProgress(const QString &suffixFormat, int maximum, int position)
{
    if (maximum <= 1) {
        ClearStatusText();
        return;
    }
    noteTimer_.stop();
    QString suffix = suffixFormat;
    suffix.replace(QLatin1String("%d"), QString::number(maximum));
    const QString format = QStringLiteral("%p%") + suffix;
    const QString blank = QStringLiteral(" ");
    const QRect place = panels_[1]->rect().adjusted(2, 2, -2, -2);
    // A step of a running batch only moves the bar, which paints itself at
    // once when its picture changes. Painting every step cost as much as a fair
    // part of loading a file: steps that come faster than the screen shows them
    // update the value only, and the bar paints the latest one with the next
    // step that is due or after one refresh interval (the final step at once).
    // The whole panel is painted again only when the bar appears or its text,
    // range or place changes.
    if (!progress_->isHidden() && panels_[1]->PanelText() == blank && progress_->format() == format &&
        progress_->minimum() == 0 && progress_->maximum() == maximum && progress_->geometry() == place) {
        if (position < maximum && progressPaint_.TooSoon()) {
            progressPaint_.Hold();
            progress_->setValue(position);
            return;
        }
        progressPaint_.Resume();
        progress_->setValue(position);
        return;
    }
    progressPaint_.Resume();
    // The blank gives back what a text before it borrowed: the bar takes
    // the panel as it is then.
    panels_[1]->SetPanelText(blank);
    progress_->setGeometry(panels_[1]->rect().adjusted(2, 2, -2, -2));
    progress_->setRange(0, maximum);
    progress_->setValue(position);
    progress_->setFormat(format);
    progress_->show();
    Repaint(1);
}

void TMainStatusBar::ShowEditorInfo(int kind, const QString &text)
{
    TMainStatusPanel *panel = panels_[3];
    if (text.isEmpty()) {
        panel->SetPanelText(QString());
        panel->SetPictureIndex(-1);
    } else {
        panel->SetPictureIndex(kind == 1 ? 9 : -1);
        panel->SetPanelText(kind == 1 ? QLatin1Char(' ') + text : text);
    }
    panel->update();
}

void TMainStatusBar::FitEditorInfoPanel()
{
    // The Java page's step texts ("The Java sources changed since the last
    // build: ...") and the editors' error summaries are longer than the
    // panel's own width; the font decides, so the text fits at any scale.
    TMainStatusPanel *info = panels_[3];
    TMainStatusPanel *status = panels_[1];
    if (!info || !panels_[kPanels - 1])
        return; // still being made
    std::array<int, kPanels> widths;
    std::copy(std::begin(kWidths), std::end(kWidths), widths.begin());
    const auto empty = [this](int panel) { return panels_[size_t(panel)]->PanelText().isEmpty(); };
    // A lender gives its whole width: a panel cut to a part of its text
    // ("1 Byte (1") says less than none.
    const auto borrow = [&widths](int lender, int &room) {
        room += widths[size_t(lender)];
        widths[size_t(lender)] = 0;
    };
    // The room the status text's panel stretches into with these widths.
    const auto statusRoom = [&] {
        int room = width() - 2;
        for (int i = 0; i < kPanels; ++i)
            if (i != 1)
                room -= widths[size_t(i)] + 1;
        return room;
    };
    int lines = 1;
    int lineSpacing = info->fontMetrics().lineSpacing();
    const bool infoWide = !empty(3) && info->WidthForText() > kWidths[3];
    if (infoWide && width() > 0) {
        const int need = info->WidthForText();
        // The status text keeps a little of its own.
        int room = statusRoom() + widths[3] + 1 - kStatusTextRoom;
        // At 200 % the bar is narrow. The position panel is empty except
        // over a picture or a character; the controller's name and the
        // flash use stand still and come back with the text's end (the
        // Java page's texts go after ten seconds). The transfer's panel
        // keeps its width: a Deploy's text stands beside its progress.
        for (const int lender : {2, 4, 5}) {
            if (need <= room)
                break;
            if (lender != 2 || empty(2))
                borrow(lender, room);
        }
        widths[3] = std::max(kWidths[3], std::min(need, room));
        // Still too narrow: the text wraps, and the bar grows to its lines.
        if (need > room)
            lines = info->LinesForWidth(widths[3]);
        lineSpacing = info->fontMetrics().lineSpacing();
    }
    if (!empty(1) && width() > 0) {
        // The status text stands whole where the bar has room: the panels
        // with nothing to show lend theirs. A note on something that has
        // ended (a write that changed the project's controller) also takes
        // the controller's and the flash use's, and wraps where even that
        // is too little; an ordinary text, there only while its work runs,
        // leaves them standing and is cut with "..." instead. The editor
        // information, which stays, has taken its room first.
        const int need = status->WidthForText();
        int room = statusRoom();
        for (const int lender : {2, 3, 4, 5}) {
            if (need <= room)
                break;
            if (widths[size_t(lender)] > 0 && (empty(lender) || (NoteShown() && lender >= 4)))
                borrow(lender, room);
        }
        if (NoteShown() && !infoWide && need > room) {
            lines = status->LinesForWidth(room);
            lineSpacing = status->fontMetrics().lineSpacing();
        }
    }
    for (int i : {2, 4, 5, 3})
        if (panels_[size_t(i)]->PanelWidth() != widths[size_t(i)])
            panels_[size_t(i)]->SetPanelWidth(widths[size_t(i)]);
    const int height =
        lines > 1 ? std::max(kLeastHeight, lines * lineSpacing + 2 * kTextTop + 1) : kLeastHeight;
    if (minimumHeight() != height)
        setMinimumHeight(height);
}

void TMainStatusBar::resizeEvent(QResizeEvent *event)
{
    FitEditorInfoPanel();
    TOfficeStatusBar::resizeEvent(event);
}

void TMainStatusBar::ShowControllerModel(const QString &modelName, bool settingsPageActive)
{
    TMainStatusPanel *panel = panels_[4];
    if (modelName.isEmpty()) {
        panel->SetPanelText(QString());
        panel->SetHintTitle(QString());
        panel->SetHintNotes(QString());
    } else {
        panel->SetPanelText(QLatin1Char(' ') + modelName);
        panel->SetHintTitle(QStringLiteral("Vyla controller"));
        QString notes = QStringLiteral("Shows the CONTROLLER_NAME the project is designed for.");
        if (!settingsPageActive)
            notes += QStringLiteral("<FONT size=\"10\"><BR></FONT>Click to open 'Settings' enabling you to change the controller.");
        panel->SetHintNotes(notes);
    }
    panel->update();
}

void TMainStatusBar::ShowFlashUse(bool hasProject, uint32_t used, uint32_t flash)
{
    TMainStatusPanel *panel = panels_[5];
    // Each graphic or font a batch adds changes the flash use, and the batch
    // lets the window paint between items: values that come faster than the
    // screen shows them are set at once but painted together.
    const bool holdBack = flashPaint_.TooSoon();
    if (holdBack)
        flashPaint_.Hold();
    if (!hasProject) {
        panel->SetOwnerDraw(false);
        panel->SetPanelText(QString());
        panel->SetProgressPosition(0);
        panel->SetHintTitle(QString());
        panel->SetHintNotes(QString());
        flashDark_ = false;
        if (!holdBack)
            flashPaint_.Resume();
        return;
    }
    const TFlashUseLook look = FlashUseLook(used, flash);
    flashDark_ = look.dark;
    panel->SetOwnerDraw(true);
    panel->SetPanelText(look.text);
    panel->SetProgressPosition(look.position);
    panel->SetHintTitle(QStringLiteral("Flash Memory Size"));
    panel->SetHintNotes(QStringLiteral("Shows the total amount of flash memory occupied for the project.<FONT "
                                       "size=\"12\"><BR></FONT>Click to see further details."));
    if (!holdBack)
        flashPaint_.Resume();
}

void TMainStatusBar::PaintFlashUse(QPainter &p, const QRect &r)
{
    TMainStatusPanel *panel = panels_[5];
    if (panel->PanelText().isEmpty())
        return;
    const QColor text = flashDark_ ? QColor(0xC0, 0x00, 0x00) : panel->palette().color(QPalette::WindowText);
    p.setPen(text);
    const QFontMetrics fm(panel->font());
    QRect textRect = r.adjusted(0, 0, 0, -4);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, panel->PanelText());
    const int m = 4;
    const int barTop = textRect.center().y() + fm.height() / 2 + 1;
    QRect bar(r.left() + m + 2, barTop, r.width() - 2 * m - 1, 2);
    p.fillRect(bar, panel->ProgressBackgroundColor());
    const int position = panel->ProgressPosition();
    const int filled = (r.width() - 2 * m - 1) * position / 100;
    QColor level = position > 99 ? QColor(0xC0, 0x00, 0x00) : position >= 80 ? QColor(0xE0, 0x8A, 0x00)
                                                                                : panel->ProgressLevel0Color();
    p.fillRect(QRect(bar.left(), bar.top(), filled, bar.height()), level);
}

void TMainStatusBar::ShowProcessingTime(int64_t ms)
{
    const QLocale locale;
    const TPanelLook look = ProcessingTimeLook(ms, locale, QTime::currentTime().toString(locale.timeFormat(QLocale::LongFormat)));
    TMainStatusPanel *panel = panels_[6];
    panel->SetPictureIndex(look.image);
    panel->SetPanelText(look.text);
    panel->SetHintTitle(look.hintTitle);
    panel->SetHintNotes(look.hintNotes);
    panel->update();
}

void TMainStatusBar::ShowConnectionState(int state)
{
    const TPanelLook look = ConnectionStateLook(state);
    if (look.image == rememberedConnectionImage_)
        return;
    ++connectionUpdates_;
    TMainStatusPanel *panel = panels_[7];
    panel->SetPictureIndex(look.image);
    panel->SetHintTitle(look.hintTitle);
    panel->SetHintNotes(look.hintNotes);
    rememberedConnectionImage_ = look.image;
    panel->update();
}

void TMainStatusBar::ClearConnectionIcon()
{
    panels_[7]->SetPictureIndex(-1);
    // Forget the image too, so the same state reported again shows it.
    rememberedConnectionImage_ = -1;
    panels_[7]->update();
}
