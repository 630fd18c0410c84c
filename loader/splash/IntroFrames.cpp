// Draws the frames of the splash's intro clip (468 x 294, 25 frames a
// second, 6.7 s): the panel outline and its bars come in (0-2.2 s), the
// bars pulse in a loop that repeats seamlessly (2.16-4.36 s), the name
// fades in (4.32 s to the end). Used by make_intro_clip.sh.
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QImage>
#include <cmath>
#include <cstdio>

namespace {

const int W = 468, H = 294;
const QColor kPanel(4, 140, 201);

double Clamp(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

QImage Frame(double t)
{
    QImage img(W, H, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, kPanel.lighter(125));
    sky.setColorAt(1, kPanel.darker(140));
    p.fillRect(img.rect(), sky);

    // The panel outline draws itself in during the first second.
    const double outline = Clamp(t / 1.0);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(255, 255, 255, int(40 * outline)));
    const QRectF panel(40, 50, 150, 110);
    p.save();
    p.setClipRect(QRectF(0, 0, 40 + 150 * outline + 3, H));
    p.drawRoundedRect(panel, 10, 10);
    p.restore();

    // Bars: grow in during the intro, pulse with a 2.2 s period after it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 160));
    for (int i = 0; i < 4; ++i) {
        double full = 15 + i * 15;
        double h;
        if (t < 2.2) {
            h = full * Clamp((t - 0.8 - i * 0.2) / 0.6);
        } else {
            const double phase = std::fmod(t - 2.2, 2.2) / 2.2;
            h = full * (0.75 + 0.25 * std::cos(2 * M_PI * (phase + i * 0.25)));
            if (t > 4.36)
                h = full * (0.75 + 0.25 * std::cos(2 * M_PI * (std::fmod(4.36 - 2.2, 2.2) / 2.2 + i * 0.25)))
                    + (full - full * (0.75 + 0.25 * std::cos(2 * M_PI * (std::fmod(4.36 - 2.2, 2.2) / 2.2 + i * 0.25)))) * Clamp((t - 4.36) / 0.8);
        }
        p.drawRect(QRectF(58 + i * 30, 145 - h, 18, h));
    }

    // The name comes in at the end.
    const double name = Clamp((t - 4.4) / 1.2);
    if (name > 0) {
        QColor white(255, 255, 255, int(255 * name));
        p.setPen(white);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(40);
        p.setFont(f);
        p.drawText(QRect(205 + int(20 * (1 - name)), 60, 250, 60), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Panelsmith"));
        f.setPixelSize(16);
        p.setFont(f);
        p.drawText(QRect(207, 120, 250, 30), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Workbench for Vyla displays"));
    }
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: IntroFrames <folder>\n");
        return 2;
    }
    const int frames = 168; // 6.72 s at 25 frames a second
    for (int i = 0; i < frames; ++i) {
        const QString path = QStringLiteral("%1/frame%2.png").arg(QString::fromLocal8Bit(argv[1]), QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
        if (!Frame(i / 25.0).save(path))
            return 1;
    }
    return 0;
}
