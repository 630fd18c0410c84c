#pragma once
// The objects that ride on item-list entries.
#include "ui/kit/PolyList.h"

#include <QImage>
#include <QString>

// A graphics list entry's full picture and the number of the graphic it
// stands for (the list's thumbnail is drawn separately).
class TGraphicObject : public TItemObject {
public:
    TGraphicObject(QObject *owner, int number) : number(number) { (void)owner; }
    QImage image;
    int number = 0;
};

// A control-sequence entry's text and number.
class TStringObject : public TItemObject {
public:
    explicit TStringObject(const QString &text) : Text(text) {}
    QString Text;
    int Number = 0;
};

// One entry of the graphics page's item pop-up.
class TThumbnailObject : public TItemObject {
public:
    TThumbnailObject(int number, const QString &caption, const QString &description)
        : Number(number), Caption(caption), Description(description)
    {
    }
    int Number = 0;
    bool Flag = false;
    QString Caption;
    QString Text;
    QString Description;
    TPolyItem *Item = nullptr;
};
