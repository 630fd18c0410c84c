// Fitting selections onto the display and the area-average scaler that
// stands in for a halftone stretch.
#include "graphics/convert/Fitting.h"

#include "graphics/draw/AColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The picture as 32-bit pixels: RGB565 through the program's own
// expansion, alpha pictures premultiplied, everything else through Qt.
QImage Working32(const QImage &image, bool alpha)
{
    if (alpha)
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.format() != QImage::Format_RGB16)
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto *in = reinterpret_cast<const uint16_t *>(image.constScanLine(y));
        auto *o = reinterpret_cast<uint32_t *>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            o[x] = 0xFF000000u | TAColors::RGB565ToRGB24(in[x]);
    }
    return out;
}

// For each output index, the source indexes it covers and the overlap of
// each, in units of 1 / outputs of a source pixel (they add up to inputs).
struct TSpan {
    int first = 0;
    std::vector<uint32_t> weights;
};

std::vector<TSpan> Spans(int inputs, int outputs)
{
    std::vector<TSpan> spans(static_cast<size_t>(outputs));
    for (int o = 0; o < outputs; ++o) {
        const int64_t from = int64_t(o) * inputs, to = int64_t(o + 1) * inputs; // in 1/outputs units
        TSpan &s = spans[size_t(o)];
        s.first = int(from / outputs);
        for (int64_t i = s.first; i * outputs < to; ++i) {
            const int64_t lo = std::max(from, i * outputs), hi = std::min(to, (i + 1) * outputs);
            s.weights.push_back(uint32_t(hi - lo));
        }
    }
    return spans;
}

} // namespace

void FitSelection(TSelectionRect &selection, int32_t pictureWidth, int32_t pictureHeight, int32_t &selectionWidth,
                  int32_t &selectionHeight, bool &scaleDown, int32_t targetWidth, int32_t targetHeight,
                  int32_t displayWidth, int32_t displayHeight)
{
    const int64_t tw = targetWidth == 0 ? displayWidth : targetWidth;
    const int64_t th = targetHeight == 0 ? displayHeight : targetHeight;
    // Stored selections can hold anything: no difference may overflow.
    int64_t sw = int64_t(selection.right) - selection.left;
    int64_t sh = int64_t(selection.bottom) - selection.top;
    if (sw <= 0) {
        selection.left = 0;
        selection.right = pictureWidth;
        sw = pictureWidth;
    }
    if (sh <= 0) {
        selection.top = 0;
        selection.bottom = pictureHeight;
        sh = pictureHeight;
    }
    sw = std::min<int64_t>(sw, pictureWidth);
    sh = std::min<int64_t>(sh, pictureHeight);
    selectionWidth = Clamp32(sw);
    selectionHeight = Clamp32(sh);
    scaleDown = sw > tw || sh > th;
}

QImage AreaAverageScale(const QImage &image, QRect source, QSize target)
{
    const bool alpha = image.hasAlphaChannel();
    QImage result(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (target.isEmpty() || source.isEmpty() || image.isNull())
        return alpha ? result.convertToFormat(QImage::Format_ARGB32) : result;
    // Parts outside the picture read as zero; callers keep inside.
    const QImage outside = image.rect().contains(source) ? QImage() : Working32(image.copy(source), alpha);
    const int sw = source.width(), sh = source.height(), nw = target.width(), nh = target.height();
    // Rows reach the averaging as 32-bit pixels: straight from the picture
    // when it is in the working format, else converted a band at a time,
    // so that a large picture is never copied whole.
    const QImage::Format working = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const bool direct = outside.isNull() && image.format() == working;
    // 24-bit rows are read in place as well.
    const bool rgb888 = outside.isNull() && image.format() == QImage::Format_RGB888;
    constexpr int BandRows = 32;
    QImage band;
    int bandTop = 0;
    const auto row = [&](int y) -> const uint32_t * {
        if (!outside.isNull())
            return reinterpret_cast<const uint32_t *>(outside.constScanLine(y));
        if (direct)
            return reinterpret_cast<const uint32_t *>(image.constScanLine(source.top() + y)) + source.left();
        if (band.isNull() || y < bandTop || y >= bandTop + band.height()) {
            bandTop = y;
            band = Working32(image.copy(QRect(source.left(), source.top() + y, sw, std::min(BandRows, sh - y))), alpha);
        }
        return reinterpret_cast<const uint32_t *>(band.constScanLine(y - bandTop));
    };
    const std::vector<TSpan> columns = Spans(sw, nw), rows = Spans(sh, nh);
    // The column spans flattened: for each source column of a row, the
    // output column it adds to and its weight, in the order of the row.
    std::vector<uint32_t> firstOf(size_t(nw) + 1);
    std::vector<uint32_t> weights;
    std::vector<int32_t> sourceColumn;
    for (int ox = 0; ox < nw; ++ox) {
        firstOf[size_t(ox)] = uint32_t(weights.size());
        const TSpan &c = columns[size_t(ox)];
        for (size_t j = 0; j < c.weights.size(); ++j) {
            weights.push_back(c.weights[j]);
            sourceColumn.push_back(c.first + int(j));
        }
    }
    firstOf[size_t(nw)] = uint32_t(weights.size());
    const uint64_t total = uint64_t(sw) * uint64_t(sh);
    std::vector<uint64_t> sums(size_t(nw) * 4);
    for (int oy = 0; oy < nh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const TSpan &rowSpan = rows[size_t(oy)];
        for (size_t k = 0; k < rowSpan.weights.size(); ++k) {
            const int y = rowSpan.first + int(k);
            const uint64_t rw = rowSpan.weights[k];
            // One source row reduced to the output's columns (sums in units
            // of 1 / nw pixel), then weighted by the row's share.
            const auto reduce = [&](auto pixel) {
                uint64_t *sum = sums.data();
                for (int ox = 0; ox < nw; ++ox, sum += 4) {
                    uint64_t b64 = 0, g64 = 0, r64 = 0, a64 = 0;
                    for (uint32_t j = firstOf[size_t(ox)]; j < firstOf[size_t(ox) + 1]; ++j) {
                        const uint32_t p = pixel(sourceColumn[j]);
                        const uint64_t w = weights[j];
                        b64 += uint64_t(p & 0xFF) * w;
                        g64 += uint64_t((p >> 8) & 0xFF) * w;
                        r64 += uint64_t((p >> 16) & 0xFF) * w;
                        a64 += uint64_t(p >> 24) * w;
                    }
                    sum[0] += b64 * rw;
                    sum[1] += g64 * rw;
                    sum[2] += r64 * rw;
                    sum[3] += a64 * rw;
                }
            };
            if (rgb888) {
                const uchar *line = image.constScanLine(source.top() + y) + size_t(source.left()) * 3;
                reduce([line](int x) {
                    const uchar *q = line + size_t(x) * 3;
                    return 0xFF000000u | (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
                });
            } else {
                const uint32_t *line = row(y);
                reduce([line](int x) { return line[x]; });
            }
        }
        auto *out = reinterpret_cast<uint32_t *>(result.scanLine(oy));
        for (int ox = 0; ox < nw; ++ox) {
            auto mean = [&](int c) { return uint32_t((sums[size_t(ox) * 4 + size_t(c)] + total / 2) / total); };
            const uint32_t a = alpha ? mean(3) : 0xFF;
            out[ox] = (a << 24) | (mean(2) << 16) | (mean(1) << 8) | mean(0);
        }
    }
    return alpha ? result.convertToFormat(QImage::Format_ARGB32) : result;
}

void StretchToDisplay(const TSourcePicture &source, TSourcePicture *target, TSelectionRect &selection,
                      bool &scaleDown, bool computeOnly, int32_t targetWidth, int32_t targetHeight,
                      int32_t displayWidth, int32_t displayHeight)
{
    const QImage &image = source.image;
    int32_t sw = 0, sh = 0;
    FitSelection(selection, image.width(), image.height(), sw, sh, scaleDown, targetWidth, targetHeight,
                 displayWidth, displayHeight);
    const double tw = targetWidth == 0 ? displayWidth : targetWidth;
    const double th = targetHeight == 0 ? displayHeight : targetHeight;
    double s = 1.0;
    if (scaleDown)
        s = double(sw) / double(sh) > tw / th ? double(sw) / tw : double(sh) / th;
    int64_t nw = int64_t(std::trunc(double(sw) / s + 0.5));
    int64_t nh = int64_t(std::trunc(double(sh) / s + 0.5));
    // A thin selection must not vanish: a side with pixels keeps one.
    if (sw > 0 && sh > 0) {
        nw = std::max<int64_t>(nw, 1);
        nh = std::max<int64_t>(nh, 1);
    }
    if (computeOnly) {
        selection = {0, 0, Clamp32(nw), Clamp32(nh)};
        return;
    }
    if (!target)
        return;

    QImage fitted = image;
    if (sw > 0 && sh > 0) {
        // The selected part, with what lies outside the picture white.
        const int64_t x0 = std::max<int64_t>(selection.left, 0), y0 = std::max<int64_t>(selection.top, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(selection.left) + sw, image.width());
        const int64_t y1 = std::min<int64_t>(int64_t(selection.top) + sh, image.height());
        const bool whole = x0 == selection.left && y0 == selection.top && x1 - x0 == sw && y1 - y0 == sh;
        const QRect inside = x0 < x1 && y0 < y1 ? QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)) : QRect();
        QImage part;
        if (whole) {
            // Scaled straight from the picture: a large one is not copied.
            if (scaleDown)
                fitted = AreaAverageScale(image, inside, QSize(int(nw), int(nh)));
            else
                part = image.copy(inside);
        } else {
            part = QImage(sw, sh, image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            part.fill(Qt::white);
            if (!inside.isEmpty()) {
                QPainter painter(&part);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPoint(int(x0 - selection.left), int(y0 - selection.top)),
                                  Working32(image.copy(inside), image.hasAlphaChannel()));
            }
        }
        if (!part.isNull())
            fitted = scaleDown ? AreaAverageScale(part, part.rect(), QSize(int(nw), int(nh))) : part;
    }
    selection = {0, 0, fitted.width(), fitted.height()};
    target->image = std::move(fitted);
    target->transparent = source.transparent;
    target->transparentColor = source.transparentColor;
}
