#include "ui/dialogs/HslColorPicker.h"

#include "foundation/widgets/WindowHelpers.h"

#include <QKeyEvent>
#include <QMouseEvent>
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

const QImage &THslColorPicker::FieldImage(int lum)
{
    if (lum == fieldLum_ && !field_.isNull())
        return field_;
    // Every channel is a linear blend of its value at half luminance: toward
    // black below it, toward white above it. The half-luminance field is
    // computed once; a new luminance is then one multiply-add per channel.
    if (base_.empty()) {
        base_.resize(size_t(240 * 241 * 3));
        for (int y = 0; y <= 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const double s = (240 - y) / 240.0, h = x * 1.5;
                const double c = s, hx = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0)), m = 0.5 - c / 2.0;
                double r = 0, g = 0, b = 0;
                switch (int(h / 60.0)) {
                case 0: r = c, g = hx; break;
                case 1: r = hx, g = c; break;
                case 2: g = c, b = hx; break;
                case 3: g = hx, b = c; break;
                case 4: r = hx, b = c; break;
                default: r = c, b = hx; break;
                }
                float *p = &base_[size_t((y * 240 + x) * 3)];
                p[0] = float(r + m), p[1] = float(g + m), p[2] = float(b + m);
            }
    }
    if (field_.isNull())
        field_ = QImage(240, 241, QImage::Format_RGB32);
    const double l = std::clamp(lum, 0, 240) / 240.0;
    // v = 2l * v0 below half, 1 - 2(1 - l)(1 - v0) above.
    const float scale = float(l <= 0.5 ? 2.0 * l : 2.0 * (1.0 - l));
    const float offset = l <= 0.5 ? 0.0f : float(1.0 - scale);
    for (int y = 0; y <= 240; ++y) {
        auto *line = reinterpret_cast<QRgb *>(field_.scanLine(y));
        const float *p = &base_[size_t(y * 240 * 3)];
        for (int x = 0; x < 240; ++x, p += 3) {
            auto channel = [scale, offset](float v0) { return std::clamp(int(std::lround((offset + scale * v0) * 255.0f)), 0, 255); };
            line[x] = qRgb(channel(p[0]), channel(p[1]), channel(p[2]));
        }
    }
    fieldLum_ = lum;
    return field_;
}

void THslColorPicker::SetHsl(const THsl &hsl)
{
    THsl v{std::clamp(hsl.hue, 0, 239), std::clamp(hsl.sat, 0, 240), std::clamp(hsl.lum, 0, 240)};
    if (v == hsl_)
        return;
    hsl_ = v;
    update();
}

void THslColorPicker::UserSet(const THsl &hsl)
{
    const THsl before = hsl_;
    SetHsl(hsl);
    if (!(hsl_ == before) && OnChange)
        OnChange(this);
}

void THslColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect field = FieldRect(), bar = BarRect();
    painter.drawImage(field, FieldImage(hsl_.lum));
    for (int y = 0; y < bar.height(); ++y) {
        const int lum = 240 - y * 240 / std::max(1, bar.height() - 1);
        painter.setPen(ColorToQColor(HslToRgb(hsl_.hue, hsl_.sat, lum)));
        painter.drawLine(bar.left(), y, bar.right(), y);
    }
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
