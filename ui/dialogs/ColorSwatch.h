#pragma once
// A framed colour preview: the dialog's new and current colour and its
// custom colours. Reports colour changes and mouse presses with modifiers.
#include "foundation/Color.h"

#include <QWidget>

#include <functional>

class TColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit TColorSwatch(QWidget *parent = nullptr);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // Sets the hint only when its text changes; counts real assignments.
    void SetHint(const QString &markup);

    // Test window: the tests look inside through these; the program does not call them.
    int HintAssignments() const { return hintAssignments_; }

    std::function<void(TColorSwatch *)> OnColorChange;
    std::function<void(TColorSwatch *, Qt::MouseButton, Qt::KeyboardModifiers)> OnMouseDown;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TColor color_ = 0;
    int hintAssignments_ = 0;
};
