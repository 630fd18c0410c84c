#pragma once
// The program's cursors: the standard shapes by their classic negative ids
// and ten drawings of our own in slots 1 to 10.
#include <QCursor>

class QWidget;

enum : int {
    crDefault = 0,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crHourGlass = -11,
    crHandPoint = -21,
    crSizeAll = -22,
    crDecreaseLR = 1,
    crDecreaseUL = 2,
    crDecreaseUR = 3,
    crDecreaseLL = 4,
    crDecreaseBM = 5,
    crDecreaseTM = 6,
    crDecreaseLM = 7,
    crDecreaseRM = 8,
    crPickColor = 9,
    crDrawPixel = 10,
};

class TMyCursors {
public:
    // Draws the program's own cursors into slots 1 to 10.
    TMyCursors();
    ~TMyCursors();
    static bool IsLoaded(int slot);
};

// The cursor for an id (the default arrow for an unknown one).
QCursor GetCursor(int id);

// Gives the control the cursor; with screen, also the application-wide
// override cursor (id 0 removes it). The same cursor again changes nothing.
void SetControlCursor(QWidget *control, int cursorId, bool screen = false);
// The id SetControlCursor last gave the control.
int GetControlCursor(const QWidget *control);
