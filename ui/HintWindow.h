#pragma once
// What the hint balloon and the busy indicator share: a small window on top
// of everything that shows without taking the focus, in 8-point Tahoma, with
// a white panel holding the text.
#include <QWidget>

class THtmlLabel;

constexpr Qt::WindowFlags kHintWindowFlags =
    Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// Sets up `window` (made with kHintWindowFlags) and gives it its white panel
// of 300 x 200 with the text label; the caller places the label.
void SetUpHintWindow(QWidget *window, QWidget *&panel, THtmlLabel *&label);
