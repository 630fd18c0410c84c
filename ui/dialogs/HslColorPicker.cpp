#include "ui/dialogs/HslColorPicker.h"

#include "foundation/widgets/WindowHelpers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

THslColorPicker::THslColorPicker(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

QSize THslColorPicker::sizeHint() const { return QSize(ScaleToFormDpi(this, 240), ScaleToFormDpi(this, 200)); }
QSize THslColorPicker::minimumSizeHint() const { return QSize(ScaleToFormDpi(this, 150), ScaleToFormDpi(this, 120)); }

QRect THslColorPicker::FieldRect() const
{
    const int bar = ScaleToFormDpi(this, 16), gap = ScaleToFormDpi(this, 8);
    return QRect(0, 0, std::max(1, width() - bar - gap), height());
}

QRect THslColorPicker::BarRect() const
{
    const int bar = ScaleToFormDpi(this, 16);
    return QRect(width() - bar, 0, bar, height());
}

namespace {
// lround for the channel values here (never beyond an int): the fraction
// decides, with no call and no branch, so that the loop below vectorises.
inline int RoundChannel(float v)
{
    const int t = int(v);
    return t + int(v - float(t) >= 0.5f);
}
} // namespace

const QImage &THslColorPicker::FieldImage(int lum)
{
    if (lum == fieldLum_ && !field_.isNull())
        return field_;
    // Every channel is a linear blend of its value at half luminance: toward
    // black below it, toward white above it. At half luminance a pixel has
    // one channel at the row's top value, one at its bottom value and one in
    // between, which is where the hue sits in its sixth of the circle; the
    // hues of a row repeat few of those middle values. They are computed
    // once, each row's distinct middle values and where each pixel finds its
    // own; a new luminance then blends those few values per row.
    constexpr int kRows = 241, kColumns = 240;
    if (base_.empty()) {
        rowStart_.assign(kRows + 1, 0);
        middleIndex_.resize(size_t(kRows * kColumns));
        sector_.resize(kColumns);
        std::vector<float> middle(kColumns);
        for (int y = 0; y < kRows; ++y) {
            float top = 0, bottom = 0;
            for (int x = 0; x < kColumns; ++x) {
                const double s = (240 - y) / 240.0, h = x * 1.5;
                const double c = s, hx = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0)), m = 0.5 - c / 2.0;
                sector_[size_t(x)] = std::min(int(h / 60.0), 5);
                middle[size_t(x)] = float(hx + m);
                top = float(c + m);
                bottom = float(0.0 + m);
            }
            // The row's values: top, bottom, then its distinct middle ones.
            const size_t first = base_.size();
            base_.push_back(top);
            base_.push_back(bottom);
            for (int x = 0; x < kColumns; ++x) {
                const float v = middle[size_t(x)];
                size_t at = first + 2;
                while (at < base_.size() && base_[at] != v)
                    ++at;
                if (at == base_.size())
                    base_.push_back(v);
                middleIndex_[size_t(y * kColumns + x)] = quint8(at - first - 2);
            }
            while ((base_.size() - first) % 4 != 0)
                base_.push_back(0.0f);
            rowStart_[size_t(y + 1)] = int(base_.size());
        }
    }
    if (field_.isNull())
        field_ = QImage(kColumns, kRows, QImage::Format_RGB32);
    const double l = std::clamp(lum, 0, 240) / 240.0;
    // v = 2l * v0 below half, 1 - 2(1 - l)(1 - v0) above.
    const float scale = float(l <= 0.5 ? 2.0 * l : 2.0 * (1.0 - l));
    const float offset = l <= 0.5 ? 0.0f : float(1.0 - scale);
    auto channel = [scale, offset](float v0) { return QRgb(std::clamp(RoundChannel((offset + scale * v0) * 255.0f), 0, 255)); };
    // Per sixth: where the top, middle and bottom channels go (red 16,
    // green 8, blue 0).
    static constexpr int kTop[6] = {16, 8, 8, 0, 0, 16}, kMiddle[6] = {8, 16, 0, 8, 16, 0}, kBottom[6] = {0, 0, 16, 16, 8, 8};
    QRgb values[kColumns + 4];
    for (int y = 0; y < kRows; ++y) {
        auto *line = reinterpret_cast<QRgb *>(field_.scanLine(y));
        const float *row = &base_[size_t(rowStart_[size_t(y)])];
        const int count = rowStart_[size_t(y + 1)] - rowStart_[size_t(y)];
        // In fours (the values are padded to that), so that it vectorises.
        for (int i = 0; i < count; i += 4)
            for (int j = 0; j < 4; ++j)
                values[i + j] = channel(row[i + j]);
        const QRgb top = values[0], bottom = values[1];
        const QRgb *middle = values + 2;
        const quint8 *index = &middleIndex_[size_t(y * kColumns)];
        for (int x = 0; x < kColumns;) {
            const int k = sector_[size_t(x)];
            int end = x + 1;
            while (end < kColumns && sector_[size_t(end)] == k)
                ++end;
            const QRgb fixed = 0xFF000000u | top << kTop[k] | bottom << kBottom[k];
            const int shift = kMiddle[k];
            for (; x < end; ++x)
                line[x] = fixed | middle[index[x]] << shift;
        }
    }
    fieldLum_ = lum;
    return field_;
}

const QImage &THslColorPicker::BarImage()
{
    const QRect bar = BarRect();
    if (bar_.size() == bar.size() && barHue_ == hsl_.hue && barSat_ == hsl_.sat)
        return bar_;
    // The bar does not follow the luminance: a drag along it only moves the
    // marker over the same picture.
    bar_ = QImage(bar.size(), QImage::Format_RGB32);
    QPainter painter(&bar_);
    for (int y = 0; y < bar.height(); ++y) {
        const int lum = 240 - y * 240 / std::max(1, bar.height() - 1);
        painter.setPen(ColorToQColor(HslToRgb(hsl_.hue, hsl_.sat, lum)));
        painter.drawLine(0, y, bar.width() - 1, y);
    }
    barHue_ = hsl_.hue;
    barSat_ = hsl_.sat;
    return bar_;
}

QRect THslColorPicker::PointRect(const THsl &hsl) const
{
    const QRect field = FieldRect();
    const int px = field.left() + hsl.hue * (field.width() - 1) / 239;
    const int py = field.top() + (240 - hsl.sat) * (field.height() - 1) / 240;
    return QRect(px - 8, py - 8, 17, 17);
}

QRect THslColorPicker::MarkerRect(int lum) const
{
    const QRect bar = BarRect();
    const int ly = bar.top() + (240 - lum) * (bar.height() - 1) / 240;
    return QRect(bar.left() - 6, ly - 3, bar.width() + 9, 7);
}

void THslColorPicker::SetHsl(const THsl &hsl)
{
    THsl v{std::clamp(hsl.hue, 0, 239), std::clamp(hsl.sat, 0, 240), std::clamp(hsl.lum, 0, 240)};
    if (v == hsl_)
        return;
    const THsl before = hsl_;
    hsl_ = v;
    // Only what changed is painted again: a new luminance changes the
    // field and moves the marker; a new hue or saturation moves the point
    // and changes the bar.
    QRegion dirty;
    if (v.lum != before.lum)
        dirty += QRegion(FieldRect()) + MarkerRect(before.lum) + MarkerRect(v.lum);
    if (v.hue != before.hue || v.sat != before.sat)
        dirty += QRegion(BarRect().adjusted(-6, 0, 0, 0)) + PointRect(before) + PointRect(v);
    update(dirty);
}

void THslColorPicker::UserSet(const THsl &hsl)
{
    const THsl before = hsl_;
    SetHsl(hsl);
    if (!(hsl_ == before) && OnChange)
        OnChange(this);
}

void THslColorPicker::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect field = FieldRect(), bar = BarRect();
    if (event->rect().intersects(field))
        painter.drawImage(field, FieldImage(hsl_.lum));
    if (event->rect().intersects(bar))
        painter.drawImage(bar.topLeft(), BarImage());
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(field.adjusted(0, 0, -1, -1));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    // The point and the luminance marker.
    const int px = field.left() + hsl_.hue * (field.width() - 1) / 239;
    const int py = field.top() + (240 - hsl_.sat) * (field.height() - 1) / 240;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(hasFocus() ? Qt::black : QColor(0x40, 0x40, 0x40), 2));
    painter.drawEllipse(QPoint(px, py), 5, 5);
    const int ly = bar.top() + (240 - hsl_.lum) * (bar.height() - 1) / 240;
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(bar.left() - 4, ly, bar.right() + 1, ly);
}

void THslColorPicker::TrackMouse(const QPoint &pos)
{
    const QRect field = FieldRect(), bar = BarRect();
    THsl v = hsl_;
    if (drag_ == Field) {
        v.hue = std::clamp((pos.x() - field.left()) * 239 / std::max(1, field.width() - 1), 0, 239);
        v.sat = std::clamp(240 - (pos.y() - field.top()) * 240 / std::max(1, field.height() - 1), 0, 240);
    } else if (drag_ == Bar) {
        v.lum = std::clamp(240 - (pos.y() - bar.top()) * 240 / std::max(1, bar.height() - 1), 0, 240);
    }
    UserSet(v);
}

void THslColorPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    drag_ = BarRect().adjusted(-4, 0, 0, 0).contains(pos) ? Bar : Field;
    setFocus(Qt::MouseFocusReason);
    TrackMouse(pos);
}

void THslColorPicker::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (drag_ != None && (event->buttons() & Qt::LeftButton))
        TrackMouse(pos);
    const QRect field = FieldRect();
    QString hint;
    if (BarRect().contains(pos) && !LumHintFormat.isEmpty()) {
        const int lum = std::clamp(240 - pos.y() * 240 / std::max(1, height() - 1), 0, 240);
        hint = FormatColorHint(LumHintFormat, HslToRgb(hsl_.hue, hsl_.sat, lum), hsl_.hue, hsl_.sat, lum);
    } else if (field.contains(pos) && !HintFormat.isEmpty()) {
        const int hue = std::clamp(pos.x() * 239 / std::max(1, field.width() - 1), 0, 239);
        const int sat = std::clamp(240 - pos.y() * 240 / std::max(1, field.height() - 1), 0, 240);
        hint = FormatColorHint(HintFormat, HslToRgb(hue, sat, hsl_.lum), hue, sat, hsl_.lum);
    }
    if (!hint.isEmpty())
        hint_.Show(this, event->globalPosition().toPoint(), hint);
}

void THslColorPicker::mouseReleaseEvent(QMouseEvent *) { drag_ = None; }

void THslColorPicker::keyPressEvent(QKeyEvent *event)
{
    THsl v = hsl_;
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Left: v.hue -= step; break;
    case Qt::Key_Right: v.hue += step; break;
    case Qt::Key_Up: v.sat += step; break;
    case Qt::Key_Down: v.sat -= step; break;
    case Qt::Key_PageUp: v.lum += 10; break;
    case Qt::Key_PageDown: v.lum -= 10; break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    UserSet(v);
}
