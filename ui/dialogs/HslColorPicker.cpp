#include "ui/dialogs/HslColorPicker.h"

#include "foundation/widgets/WindowHelpers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

THslColorPicker::THslColorPicker(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

QSize THslColorPicker::sizeHint() const { return QSize(ScaleToFormDpi(this, 240), ScaleToFormDpi(this, 200)); }
QSize THslColorPicker::minimumSizeHint() const { return QSize(ScaleToFormDpi(this, 150), ScaleToFormDpi(this, 120)); }

void THslColorPicker::Rects(QRect &field, QRect &bar) const
{
    // The screen's scale is looked up once for both.
    const double scale = GetDpiScale(this);
    const int barWidth = ScaleByDpiFactor(scale, 16), gap = ScaleByDpiFactor(scale, 8);
    field = QRect(0, 0, std::max(1, width() - barWidth - gap), height());
    bar = QRect(width() - barWidth, 0, barWidth, height());
}

QRect THslColorPicker::FieldRect() const
{
    QRect field, bar;
    Rects(field, bar);
    return field;
}

QRect THslColorPicker::BarRect() const
{
    QRect field, bar;
    Rects(field, bar);
    return bar;
}

namespace {
constexpr int kRows = 241, kColumns = 240;
// A row's channel values are read as one table of this many bytes.
constexpr int kTableBytes = 64;

// N channel values at a luminance's blend, rounded as lround does (the
// fraction decides; the values are never negative). The product is kept
// apart from the sum, so that no fused multiply-add rounds differently.
typedef float TFloats4 __attribute__((vector_size(16)));
typedef int TInts4 __attribute__((vector_size(16)));
typedef quint8 TBytes4 __attribute__((vector_size(4)));
typedef float TFloats16 __attribute__((vector_size(64)));
typedef int TInts16 __attribute__((vector_size(64)));
typedef quint8 TBytes16 __attribute__((vector_size(16)));

template <class TFloats, class TInts, class TBytes>
[[gnu::always_inline]] inline void ChannelValues(const float *from, quint8 *to, int n, float scale, float offset)
{
    constexpr int N = int(sizeof(TBytes));
    for (int i = 0; i < n; i += N) {
        TFloats v;
        std::memcpy(&v, from + i, sizeof v);
        TFloats product = scale * v;
#if !defined(__clang__)
        // GCC fuses across statements; clang does not, and rejects a wide
        // vector in this constraint outside the wide target's function.
        asm("" : "+v"(product));
#endif
        const TFloats y = (offset + product) * 255.0f;
        TInts t = __builtin_convertvector(y, TInts);
        t -= y - __builtin_convertvector(t, TFloats) >= 0.5f;
        t = t < 0 ? 0 : t;
        t = t > 255 ? 255 : t;
        const TBytes bytes = __builtin_convertvector(t, TBytes);
        std::memcpy(to + i, &bytes, sizeof bytes);
    }
}

void ChannelValuesPortable(const float *from, quint8 *to, int n, float scale, float offset)
{
    ChannelValues<TFloats4, TInts4, TBytes4>(from, to, n, scale, offset);
}

// One row of pixels, each of its three colour bytes picked from the row's
// table, opaque.
void PickRowPortable(quint32 *out, const quint32 *pattern, int n, const quint8 *table)
{
    for (int x = 0; x < n; ++x) {
        const quint32 p = pattern[x];
        out[x] = 0xFF000000u | quint32(table[p & 0xFF]) | quint32(table[(p >> 8) & 0xFF]) << 8
                 | quint32(table[(p >> 16) & 0xFF]) << 16;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx512f,avx512bw")]] void ChannelValuesAvx512(const float *from, quint8 *to, int n, float scale,
                                                             float offset)
{
    ChannelValues<TFloats16, TInts16, TBytes16>(from, to, n, scale, offset);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i Pick16(__m512i pattern, __m512i table)
{
    return _mm512_maskz_permutexvar_epi8(~__mmask64(0), pattern, table);
}

// Sixteen pixels at a time: the whole table sits in one register and a
// byte permute makes the pixels.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void PickRowVbmi(quint32 *out, const quint32 *pattern, int n,
                                                                const quint8 *table)
{
    const __m512i t = _mm512_loadu_si512(table), opaque = _mm512_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 16 <= n; x += 16)
        _mm512_storeu_si512(out + x, _mm512_or_si512(Pick16(_mm512_loadu_si512(pattern + x), t), opaque));
    if (x < n) {
        const __mmask16 rest = __mmask16((1u << (n - x)) - 1);
        const __m512i picked = Pick16(_mm512_maskz_loadu_epi32(rest, pattern + x), t);
        _mm512_mask_storeu_epi32(out + x, rest, _mm512_or_si512(picked, opaque));
    }
}
#endif

struct TFieldLoops {
    void (*values)(const float *, quint8 *, int, float, float);
    void (*pick)(quint32 *, const quint32 *, int, const quint8 *);
};

const TFieldLoops &FieldLoops()
{
    static const TFieldLoops best = [] {
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init();
        // VYLA_SIMD (any value but "avx512") holds the choice down to the
        // portable loops, so that the tests run them here too.
        const char *limit = std::getenv("VYLA_SIMD");
        if ((!limit || std::strcmp(limit, "avx512") == 0) && __builtin_cpu_supports("avx512vbmi")
            && __builtin_cpu_supports("avx512bw"))
            return TFieldLoops{&ChannelValuesAvx512, &PickRowVbmi};
#endif
        return TFieldLoops{&ChannelValuesPortable, &PickRowPortable};
    }();
    return best;
}
} // namespace

void THslColorPicker::BuildRowTables(int lum)
{
    if (lum == tableLum_)
        return;
    // Every channel is a linear blend of its value at half luminance: toward
    // black below it, toward white above it. At half luminance a pixel has
    // one channel at the row's top value, one at its bottom value and one in
    // between, which is where the hue sits in its sixth of the circle; the
    // hues of a row repeat few of those middle values. They are computed
    // once, each row's distinct middle values and which of a row's values
    // each pixel's channels take; a new luminance then blends those few
    // values, and every pixel picks its bytes from its row's.
    if (base_.empty()) {
        rowStart_.assign(kRows + 1, 0);
        pattern_.resize(size_t(kRows * kColumns));
        // Per sixth: which byte the top, middle and bottom channels go to
        // (red 2, green 1, blue 0).
        static constexpr int kTop[6] = {2, 1, 1, 0, 0, 2}, kMiddle[6] = {1, 2, 0, 1, 2, 0}, kBottom[6] = {0, 0, 2, 2, 1, 1};
        std::vector<float> middle(kColumns);
        std::vector<int> sector(kColumns);
        for (int y = 0; y < kRows; ++y) {
            float top = 0, bottom = 0;
            for (int x = 0; x < kColumns; ++x) {
                const double s = (240 - y) / 240.0, h = x * 1.5;
                const double c = s, hx = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0)), m = 0.5 - c / 2.0;
                sector[size_t(x)] = std::min(int(h / 60.0), 5);
                middle[size_t(x)] = float(hx + m);
                top = float(c + m);
                bottom = float(0.0 + m);
            }
            // The row's values: top, bottom, then its distinct middle ones
            // (at most 41, so that a row's table fits in 64 bytes).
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
                const int k = sector[size_t(x)];
                pattern_[size_t(y * kColumns + x)] = quint32(at - first) << 8 * kMiddle[k] | 0u << 8 * kTop[k]
                                                     | 1u << 8 * kBottom[k];
            }
            rowStart_[size_t(y + 1)] = int(base_.size());
        }
        // Whole runs of sixteen, and a full table's bytes after the last row.
        while (base_.size() % 16 != 0)
            base_.push_back(0.0f);
        values_.assign(base_.size() + kTableBytes, 0);
    }
    const double l = std::clamp(lum, 0, 240) / 240.0;
    // v = 2l * v0 below half, 1 - 2(1 - l)(1 - v0) above.
    const float scale = float(l <= 0.5 ? 2.0 * l : 2.0 * (1.0 - l));
    const float offset = l <= 0.5 ? 0.0f : float(1.0 - scale);
    FieldLoops().values(base_.data(), values_.data(), int(base_.size()), scale, offset);
    tableLum_ = lum;
}

const QImage &THslColorPicker::FieldImage(int lum)
{
    if (lum == fieldLum_ && !field_.isNull())
        return field_;
    BuildRowTables(lum);
    if (field_.isNull())
        field_ = QImage(kColumns, kRows, QImage::Format_RGB32);
    const auto pick = FieldLoops().pick;
    for (int y = 0; y < kRows; ++y)
        pick(reinterpret_cast<quint32 *>(field_.scanLine(y)), &pattern_[size_t(y * kColumns)], kColumns,
             &values_[size_t(rowStart_[size_t(y)])]);
    fieldLum_ = lum;
    return field_;
}

const QImage *THslColorPicker::DeviceFieldImage(int lum, const QSize &field, const QTransform &device)
{
    // Only a painter that scales by a whole number and moves by whole
    // pixels maps the field onto the pixels a picture of that size covers.
    const qreal scale = device.m11();
    if (device.type() > QTransform::TxScale || scale != device.m22() || scale < 1 || scale > 8
        || scale != std::floor(scale) || device.dx() != std::floor(device.dx()) || device.dy() != std::floor(device.dy()))
        return nullptr;
    const QSize size = field * int(scale);
    if (size != deviceSize_ || int(scale) != deviceScale_) {
        deviceSize_ = size;
        deviceScale_ = int(scale);
        deviceLum_ = -1;
        // Where each device pixel takes its pixel from, as the painter
        // scales: a picture of the field's positions scaled as the field is.
        QImage positions(kColumns, kRows, QImage::Format_RGB32);
        for (int y = 0; y < kRows; ++y) {
            auto *line = reinterpret_cast<quint32 *>(positions.scanLine(y));
            for (int x = 0; x < kColumns; ++x)
                line[x] = 0xFF000000u | quint32(y) << 8 | quint32(x);
        }
        QImage found(size, QImage::Format_RGB32);
        found.fill(0xFFFFFFFFu);
        {
            QPainter painter(&found);
            painter.setTransform(QTransform::fromScale(scale, scale));
            painter.drawImage(QRect(QPoint(0, 0), field), positions);
        }
        BuildRowTables(hsl_.lum);
        deviceRows_.assign(size_t(size.height()), 0);
        devicePattern_.resize(size_t(size.width()) * size_t(size.height()));
        // Each device row must take one row of the field.
        deviceUsable_ = !size.isEmpty();
        for (int y = 0; y < size.height() && deviceUsable_; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(found.constScanLine(y));
            const int row = int(line[0] >> 8 & 0xFF);
            deviceRows_[size_t(y)] = row;
            for (int x = 0; x < size.width(); ++x) {
                const int column = int(line[x] & 0xFF);
                if (int(line[x] >> 8 & 0xFF) != row || row >= kRows || column >= kColumns) {
                    deviceUsable_ = false;
                    break;
                }
                devicePattern_[size_t(y) * size_t(size.width()) + size_t(x)] = pattern_[size_t(row * kColumns + column)];
            }
        }
        deviceField_ = deviceUsable_ ? QImage(size, QImage::Format_RGB32) : QImage();
    }
    if (!deviceUsable_)
        return nullptr;
    if (lum != deviceLum_) {
        BuildRowTables(lum);
        const auto pick = FieldLoops().pick;
        const int width = size.width();
        uchar *bits = deviceField_.bits();
        const qsizetype stride = deviceField_.bytesPerLine();
        for (int y = 0; y < size.height(); ++y)
            pick(reinterpret_cast<quint32 *>(bits + y * stride), &devicePattern_[size_t(y) * size_t(width)], width,
                 &values_[size_t(rowStart_[size_t(deviceRows_[size_t(y)])])]);
        deviceLum_ = lum;
    }
    return &deviceField_;
}

const QImage &THslColorPicker::BarImage(const QRect &bar)
{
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

QRect THslColorPicker::PointRect(const QRect &field, const THsl &hsl) const
{
    const int px = field.left() + hsl.hue * (field.width() - 1) / 239;
    const int py = field.top() + (240 - hsl.sat) * (field.height() - 1) / 240;
    return QRect(px - 8, py - 8, 17, 17);
}

QRect THslColorPicker::MarkerRect(const QRect &bar, int lum) const
{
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
    QRect field, bar;
    Rects(field, bar);
    QRegion dirty;
    if (v.lum != before.lum)
        dirty += QRegion(field) + MarkerRect(bar, before.lum) + MarkerRect(bar, v.lum);
    if (v.hue != before.hue || v.sat != before.sat)
        dirty += QRegion(bar.adjusted(-6, 0, 0, 0)) + PointRect(field, before) + PointRect(field, v);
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
    QRect field, bar;
    Rects(field, bar);
    if (event->rect().intersects(field)) {
        // Where it can, the field is made at the device's pixels and copied
        // one to one, the same pixels as scaling its picture would give.
        if (const QImage *device = DeviceFieldImage(hsl_.lum, field.size(), painter.deviceTransform()))
            painter.drawImage(QRectF(field), *device, QRectF(device->rect()));
        else
            painter.drawImage(field, FieldImage(hsl_.lum));
    }
    if (event->rect().intersects(bar))
        painter.drawImage(bar.topLeft(), BarImage(bar));
    // The outlines: one pixel wide strips where the painter is one to one
    // (the same pixels as the pen's, without drawing a column pixel by
    // pixel), the pen elsewhere.
    const QColor outline(0x80, 0x80, 0x80);
    if (painter.deviceTransform().type() <= QTransform::TxTranslate) {
        for (const QRect &r : {field, bar}) {
            painter.fillRect(r.left(), r.top(), r.width(), 1, outline);
            painter.fillRect(r.left(), r.bottom(), r.width(), 1, outline);
            painter.fillRect(r.left(), r.top(), 1, r.height(), outline);
            painter.fillRect(r.right(), r.top(), 1, r.height(), outline);
        }
    } else {
        painter.setPen(outline);
        painter.drawRect(field.adjusted(0, 0, -1, -1));
        painter.drawRect(bar.adjusted(0, 0, -1, -1));
    }
    // The point and the luminance marker.
    const int px = field.left() + hsl_.hue * (field.width() - 1) / 239;
    const int py = field.top() + (240 - hsl_.sat) * (field.height() - 1) / 240;
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen ring(hasFocus() ? Qt::black : QColor(0x40, 0x40, 0x40), 2);
    if (painter.deviceTransform().type() <= QTransform::TxTranslate) {
        // The ring's outline is made once per place, as the pen would make
        // it, and filled: a drag of the luminance keeps the point.
        if (ringCentre_ != QPoint(px, py) || ringOutline_.isEmpty()) {
            QPainterPath circle;
            circle.addEllipse(QRectF(px - 5, py - 5, 10, 10));
            ringOutline_ = QPainterPathStroker(ring).createStroke(circle);
            ringCentre_ = QPoint(px, py);
        }
        painter.fillPath(ringOutline_, ring.brush());
    } else {
        painter.setPen(ring);
        painter.drawEllipse(QPoint(px, py), 5, 5);
    }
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
