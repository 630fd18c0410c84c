/*
 * Runs the loader's splash window, which draws its own still picture and a version line and closes
 * itself through two timers. The window owns the clip player and hands a raw pointer to a
 * TSplashSequence that decides what plays. The constructor gives the sequence two callbacks, one
 * to restart the close timer and one to show the still. When the close timer fires,
 * CloseTimerTimer stops the sequence and starts FadeStep ticks that lower the window opacity. The
 * last tick hides the window, runs OnFinished and closes it.
 */
#include "loader/SplashForm.h"

#include "foundation/FileVersion.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {

const QColor kPanelColour(4, 140, 201);

QFont SplashFont(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// The bars share one bottom edge: bar 0 spans y 130..145 and bar 3 spans y 85..145, each 15 pixels
// taller and 30 further right.
QPixmap TSplashForm::StillPicture()
{
    QPixmap picture(kWidth, kHeight);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, kPanelColour.lighter(125));
    sky.setColorAt(1, kPanelColour.darker(140));
    p.fillRect(picture.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // A stylised display panel.
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(QRectF(40, 50, 150, 110), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 160));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(58 + i * 30, 130 - i * 15, 18, 15 + i * 15));
    p.setPen(Qt::white);
    p.setFont(SplashFont(40));
    p.drawText(QRect(205, 60, 250, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Panelsmith"));
    p.setFont(SplashFont(16));
    p.drawText(QRect(207, 120, 250, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Workbench for Vyla displays"));
    return picture;
}

QString TSplashForm::VersionLine(const QString &programFolder)
{
    QString copyright;
    const QString version = GetMainProgramVersion(copyright, true, true, programFolder);
    if (version.isEmpty())
        return QStringLiteral("Panelsmith - version unknown");
    QString line = QStringLiteral("Version ") + version;
    if (!copyright.isEmpty())
        line += QStringLiteral("   ") + copyright;
    return line;
}

// player_ is declared before sequence_, so it is already moved in when sequence_ takes its raw
// pointer.
TSplashForm::TSplashForm(std::unique_ptr<ISplashPlayer> player, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      player_(std::move(player)), sequence_(player_.get())
{
    setWindowTitle(QStringLiteral("Panelsmith"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanelColour);
    setPalette(pal);
    setFont(SplashFont(11));

    // The still covers the whole form and stays under the video widget and the version label.
    still_ = new QLabel(this);
    still_->setGeometry(0, 0, kWidth, kHeight);
    still_->setScaledContents(true);
    still_->setPixmap(StillPicture());

    version_ = new QLabel(this);
    version_->setGeometry(14, 270, 450, 20);
    version_->setFont(SplashFont(11));
    // The line sits over the clip, which may play in a window of its own:
    // the label has one too, painted like the picture beneath it.
    version_->setAttribute(Qt::WA_NativeWindow);
    version_->setAutoFillBackground(true);
    {
        const QImage still = StillPicture().toImage();
        // (10, 280) lies inside the label's band (y 270..289), so the label's background matches
        // the picture behind it.
        const QColor under = still.pixelColor(10, 280);
        version_->setStyleSheet(QStringLiteral("color: white; background: %1;").arg(under.name()));
    }
    version_->setText(VersionLine(GetProgramFolder()));

    closeTimer_.setSingleShot(true);
    QObject::connect(&closeTimer_, &QTimer::timeout, this, [this] { CloseTimerTimer(); });
    fadeTimer_.setInterval(kFadeStepMs);
    QObject::connect(&fadeTimer_, &QTimer::timeout, this, [this] { FadeStep(); });

    // A value of zero or less only stops the timer, which is how Closing keeps it off.
    sequence_.RestartCloseTimer = [this](int ms) {
        closeTimer_.stop();
        if (ms > 0)
            closeTimer_.start(ms);
    };
    // The still must come over the video widget, and the label over the still.
    sequence_.ShowStill = [this] {
        still_->show();
        still_->raise();
        version_->raise();
    };
    // Created must follow the assignment of RestartCloseTimer, or Restart finds no callback and no
    // close timer runs.
    sequence_.Created();
}

TSplashForm::~TSplashForm()
{
    // The player's notices may not reach a half-destroyed form.
    sequence_.SetPlayer(nullptr);
    // The player is destroyed while sequence_ still exists but no longer points to it.
    player_.reset();
}

void TSplashForm::StartVideo()
{
    sequence_.StartVideo();
    // The sequence may already have switched to the still, which raises the still over the label.
    version_->raise();
}

void TSplashForm::SetPlayer(std::unique_ptr<ISplashPlayer> player)
{
    // Any earlier player is destroyed here, and the sequence then hooks its notices on the new
    // one.
    player_ = std::move(player);
    sequence_.SetPlayer(player_.get());
    version_->raise();
}

QString TSplashForm::VersionText() const { return version_->text(); }

// The still counts as shown from the sequence's flag even while the form itself is not yet
// visible.
bool TSplashForm::StillShown() const { return still_->isVisible() || sequence_.StillMode(); }

void TSplashForm::PlaceNear(const QPoint &point)
{
    // Centres on the available area of the screen containing the point, or the nearest screen.
    move(SplashPosition(CurrentScreens(), point, QSize(kWidth, kHeight)));
}

void TSplashForm::BringForward()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TSplashForm::CloseTimerTimer()
{
    // Closing turns the close timer off and stops the clip, so the fade runs over the still.
    sequence_.Closing();
    version_->hide();
    fadeStep_ = 0;
    // Where the platform has no window opacity the fade is skipped.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !isVisible()) {
        // Jumping to kFadeSteps makes this single call take the finishing branch at once.
        fadeStep_ = kFadeSteps;
        FadeStep();
        return;
    }
    fadeTimer_.start();
}

// Tick n sets opacity FadeAlpha(n)/255. Step 0 gives 1.0 and step 51 gives 0. The 53rd tick
// finishes, about 265 ms at 5 ms a tick, and fadeStep_ = -1 marks no fade running.
void TSplashForm::FadeStep()
{
    if (fadeStep_ < kFadeSteps) {
        setWindowOpacity(FadeAlpha(fadeStep_) / 255.0);
        ++fadeStep_;
        return;
    }
    fadeTimer_.stop();
    fadeStep_ = -1;
    // The splash stays on top: a box that the end may show must not open
    // underneath it.
    hide();
    if (OnFinished)
        OnFinished();
    close();
}

// Both coordinates default to 10. They are converted as a 1x1 rectangle whose top-left is the
// result.
QPoint LastMainWindowPosition()
{
    TMyRegistry store;
    const int left = store.ReadInteger(QStringLiteral("Left"), 10, QStringLiteral("ProgramSizeAndPosition"));
    const int top = store.ReadInteger(QStringLiteral("Top"), 10, QStringLiteral("ProgramSizeAndPosition"));
    // Stored in the screen's pixels, as the main window keeps its place.
    return ScreenPixelsToLogical(left, top, 1, 1, CurrentScreenScales()).topLeft();
}

// One entry per screen, holding its whole and its available geometry.
std::vector<TScreenArea> CurrentScreens()
{
    std::vector<TScreenArea> screens;
    for (QScreen *s : QGuiApplication::screens())
        screens.push_back({s->geometry(), s->availableGeometry()});
    return screens;
}
