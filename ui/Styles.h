#pragma once
// The program's shared look, kept in one windowless holder: the UI font
// sizes and the sample looks that other widgets copy.
#include <QColor>
#include <QString>

class QMenu;

class TStylesForm {
public:
    TStylesForm();
    ~TStylesForm();

    // The holder the program made at start, or null (the loader has none).
    static TStylesForm *Instance();

    int StyleFontSize = 8;      // the transparent sample button's font size
    int SmallStyleFontSize = 7; // the small sample label's font size
    QString FontFace = QStringLiteral("Tahoma");
    // The pop-up menu look.
    QColor MenuBackground = QColor(0xFA, 0xFA, 0xFA);
    QColor MenuSelection = QColor(0xCE, 0xDB, 0xFD);
    QColor MenuSelectionBorder = QColor(0x7D, 0xA2, 0xCE);
    QColor MenuText = QColor(0x00, 0x00, 0x00);
};

// 8 and 7 when no holder exists.
int GetStyleFontSize();
int GetSmallStyleFontSize();

// Gives a pop-up menu the program's menu look; nothing without the holder.
void ApplyPopupMenuStyle(QMenu *menu);
