/*
 * Turns named SVG files from a compiled-in resource folder into icons. SvgText reads each file's
 * bytes and caches them under a lock. Render draws those bytes into a transparent premultiplied
 * image at an exact pixel size, greying it when disabled. TSvgIconEngine calls Render whenever Qt
 * asks it to paint or for a pixmap. VylaIcon hands out an engine only for names whose text is not
 * empty, HasVylaIcon shares the same cache, and VylaIconNames lists the folder's files.
 */
#include "ui/icons/ButtonIcons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

// The resource lives in a static library: it is registered on first use.
static void InitButtonIconResource() { Q_INIT_RESOURCE(button_icons); }

namespace {

const QString kFolder = QStringLiteral(":/icons/buttons/");

QByteArray SvgText(const QString &name)
{
    // Static and locked, so one cache serves every thread; a name with no file is cached as empty
    // too, so it is looked up only once.
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    InitButtonIconResource();
    QByteArray text;
    // Names are ours; a name with a path in it is nobody's picture.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('.'))) {
        QFile file(kFolder + name + QStringLiteral(".svg"));
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
    }
    cache.insert(name, text);
    return text;
}

// Grey of the same lightness, a little faded: the look of a control that
// cannot be used now.
void MakeDisabled(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            if (a == 0)
                continue;
            // Premultiplied: the grey stays within the alpha.
            const int g = (qRed(c) * 11 + qGreen(c) * 16 + qBlue(c) * 5) / 32;
            // Weights 11, 16 and 5 sum to 32, so g stays within 0..a. The grey is lifted a third
            // of the way toward a, and alpha is cut to two thirds. Opaque black gives g 0, lifted
            // 85, fade 170 and channel 85*170/255 = 56; opaque white ends at 170 on alpha 170.
            const int lifted = std::min(a, g + (a - g) / 3);
            const int fade = a * 2 / 3;
            line[x] = qRgba(lifted * fade / std::max(1, a), lifted * fade / std::max(1, a),
                            lifted * fade / std::max(1, a), fade);
        }
    }
}

QImage Render(const QByteArray &svg, const QSize &pixels, bool enabled)
{
    // Filled transparent first, so unpainted areas stay see-through; an invalid SVG gives a null
    // image.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QImage();
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    if (!enabled)
        MakeDisabled(image);
    return image;
}

class TSvgIconEngine : public QIconEngine {
public:
    explicit TSvgIconEngine(QString name, QByteArray svg) : name_(std::move(name)), svg_(std::move(svg)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // rect.size() * ratio is in device pixels: a 16x16 rect at ratio 1.5 is drawn at 24x24,
        // and setting the ratio on the image makes drawImage map it back onto the 16x16 rect.
        QImage image = Render(svg_, rect.size() * ratio, mode != QIcon::Disabled);
        image.setDevicePixelRatio(ratio);
        painter->drawImage(rect, image);
    }
    // Asked for device pixels (the icon sets the ratio on the result).
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        // Buttons ask on every paint: each size is drawn once.
        const bool enabled = mode != QIcon::Disabled;
        // Width from bit 33, height from bit 1, enabled in bit 0: a 32x16 enabled request gives
        // 274877906944 | 32 | 1 = 274877906977.
        const quint64 key = (quint64(quint32(size.width())) << 33) | (quint64(quint32(size.height())) << 1) | enabled;
        if (auto it = drawn_.constFind(key); it != drawn_.constEnd())
            return *it;
        QPixmap pixmap = QPixmap::fromImage(Render(svg_, size, enabled));
        // Holds at most 17 sizes: the next new size after that empties the whole cache before it
        // is stored.
        if (drawn_.size() > 16)
            drawn_.clear();
        drawn_.insert(key, pixmap);
        return pixmap;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // The copy shares name and SVG bytes but starts with no drawn pixmaps.
    QIconEngine *clone() const override { return new TSvgIconEngine(name_, svg_); }
    QString key() const override { return QStringLiteral("TSvgIconEngine"); }
    QString iconName() override { return name_; }

private:
    QString name_;
    QByteArray svg_;
    QHash<quint64, QPixmap> drawn_;
};

} // namespace

QIcon VylaIcon(const QString &name)
{
    QByteArray svg = SvgText(name);
    if (svg.isEmpty())
        return QIcon();
    return QIcon(new TSvgIconEngine(name, std::move(svg)));
}

bool HasVylaIcon(const QString &name) { return !SvgText(name).isEmpty(); }

QStringList VylaIconNames()
{
    InitButtonIconResource();
    QStringList names;
    for (const QString &file : QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        names << file.chopped(4);
    return names;
}
