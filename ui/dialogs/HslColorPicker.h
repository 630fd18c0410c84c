#pragma once
// A hue-saturation field (x: hue 0 ... 239, y: saturation 240 at the top to
// 0) with a luminance bar (240 at the top to 0). Arrow keys move the point,
// PageUp/PageDown the luminance. Only user changes are reported (OnChange).
#include "foundation/Color.h"
#include "ui/dialogs/HslColor.h"
#include "ui/dialogs/PickerHint.h"

#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <vector>

class THslColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit THslColorPicker(QWidget *parent = nullptr);

    THsl Hsl() const { return hsl_; }
    TColor Color() const { return HslToRgb(hsl_); }
    // Programmatic sets: no OnChange.
    void SetHsl(const THsl &hsl);
    void SetColor(TColor color) { SetHsl(RgbToHsl(color)); }

    QString HintFormat;
    QString LumHintFormat;
    std::function<void(THslColorPicker *)> OnChange;

    QRect FieldRect() const;
    QRect BarRect() const;
    // The field's picture for a luminance, kept for the last one asked.
    const QImage &FieldImage(int lum);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void UserSet(const THsl &hsl);
    void TrackMouse(const QPoint &pos);
    // The luminance bar's picture for the present hue and saturation.
    const QImage &BarImage(const QRect &bar);
    // What the point and the luminance marker cover, with their pens.
    QRect PointRect(const QRect &field, const THsl &hsl) const;
    QRect MarkerRect(const QRect &bar, int lum) const;
    // The field's and the bar's places.
    void Rects(QRect &field, QRect &bar) const;

    // The field's picture in device pixels for a painter that maps a field
    // of that size onto a whole number of pixels per unit (null otherwise).
    const QImage *DeviceFieldImage(int lum, const QSize &field, const QTransform &device);
    // The channel values of every row of the field at a luminance.
    void BuildRowTables(int lum);

    THsl hsl_;
    QImage field_;
    int fieldLum_ = -1;
    // Per row of the field at half luminance: its top, bottom and distinct
    // middle channel values (from rowStart_).
    std::vector<float> base_;
    std::vector<int> rowStart_;
    // Per pixel of the field, which of its row's values make its blue,
    // green and red; values_ holds each value's channel at tableLum_.
    std::vector<quint32> pattern_;
    std::vector<quint8> values_;
    int tableLum_ = -1;
    // The field as painted at deviceScale_ pixels per unit: each device
    // row's field row and each device pixel's bytes, found once per size
    // by letting the painter scale a picture of pixel positions.
    QImage deviceField_;
    int deviceLum_ = -1, deviceScale_ = 0;
    QSize deviceSize_;
    bool deviceUsable_ = false;
    std::vector<int> deviceRows_;
    std::vector<quint32> devicePattern_;
    QPainterPath ringOutline_;
    QPoint ringCentre_;
    QImage bar_;
    int barHue_ = -1, barSat_ = -1;
    enum { None, Field, Bar } drag_ = None;
    TOfficeHintThrottle hint_;
};
