#pragma once
// A list entry with a picture, a caption over a description, a hint and an
// optional button at its right edge (a pin, "Auto-Set ", a group mark).
// Texts are drawn as plain text: paths and file names never turn into
// mark-up. The list's owner tells clicks on the button from clicks on the
// entry through ButtonRect.
#include "ui/kit/PolyList.h"

#include <QFont>
#include <QImage>
#include <QString>

class TImageTextButtonItem : public TPolyItem {
public:
    TImageTextButtonItem() : TPolyItem(TPolyItemClass::Text) { Height = 40; CaptionMargin = 8; }

    // The owner's grouping key (headers 0, entries the group's key).
    int Level = 0;
    QString Hint;
    QImage Picture; // drawn at PictureSize, left
    int PictureSize = 24;
    QString PictureName; // the owner's name for the picture
    bool Bold = false;
    // Where a caption too long for the list loses its letters: a caption
    // whose end tells it apart from its neighbours keeps its end.
    Qt::TextElideMode CaptionElide = Qt::ElideRight;
    // The caption marks its mnemonic with a single "&" (menu entries).
    bool ShowMnemonic = false;
    QColor DescriptionColor = QColor(0x5A, 0x5A, 0x5A);

    bool ButtonVisible = false;
    QString ButtonCaption;   // "&&" shows "&"; a single "&" marks the mnemonic
    QImage ButtonPicture;    // shown instead of the caption when set
    bool ButtonPressed = false;
    bool ButtonEnabled = true;
    QColor ButtonCaptionColor = QColor(0, 0, 0);
    int ButtonWidth = 24;
    QString ButtonHint;

    // The button's rectangle inside the item's rectangle (empty without one).
    QRect ButtonRect(const QRect &itemRect) const;
    // The room beside the texts: picture, button and their spacing.
    int TextRoom() const;
    // The width that shows the caption (and the description) whole, in the
    // list's font.
    int WholeWidth(const QFont &base, bool withDescription = true) const;

    void Paint(QPainter &painter, const QRect &rect, bool selected, bool hot) const override;
};
