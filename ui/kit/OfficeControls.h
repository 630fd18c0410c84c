#pragma once
// Controls that carry a rich hint, and the painted label with a picture
// and a caption placed by separate alignments.
#include "ui/kit/RichHint.h"

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRadioButton>
#include <QWidget>
#include <functional>

enum TXAlign { alXNone, alXLeft, alXRight, alXCenter };
enum TYAlign { alYNone, alYTop, alYBottom, alYCenter };

// Where a thing of the size goes in the area by the alignments and offsets.
QPoint AlignedPosition(const QSize &area, const QSize &thing, TXAlign xa, TYAlign ya, int xOffset, int yOffset);

class TOfficeLabelImage : public QWidget, public TOfficeHintOwner {
    Q_OBJECT
public:
    // The no-colour value: the colour is unset.
    static constexpr quint32 clNone = 0x1FFFFFFF;

    explicit TOfficeLabelImage(QWidget *parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString &caption);
    int XCaption = 0, YCaption = 0;
    quint32 DisabledFontColor = clNone;       // 0x00BBGGRR or clNone
    quint32 DisabledShadowFontColor = clNone; // 0x00BBGGRR or clNone
    TXAlign CaptionXAlignment = alXNone;
    TYAlign CaptionYAlignment = alYNone;
    int XPicture = 2, YPicture = 2;
    TXAlign PictureXAlignment = alXNone;
    TYAlign PictureYAlignment = alYNone;
    QImage Picture() const { return picture_; }
    QImage DisabledPicture() const { return disabledPicture_; }
    QColor FontColor = QColor(0, 0, 0);
    QColor BackgroundColor = QColor(0xFF, 0xFF, 0xFF);
    std::function<void(QObject *sender, QPainter &painter)> OnPaint;

    QPoint PicturePosition() const;
    QPoint CaptionPosition() const;
    static QColor ColorOf(quint32 value);

    // Test window: the tests look inside through these; the program does not call them.
    void SetPicture(const QImage &picture);
    void SetDisabledPicture(const QImage &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_ = QStringLiteral("OfficeLabelImage");
    QImage picture_, disabledPicture_;
};

class TOfficeImage : public QLabel, public TOfficeHintOwner {
    Q_OBJECT
public:
    explicit TOfficeImage(QWidget *parent = nullptr) : QLabel(parent), TOfficeHintOwner(this) {}
};

class TOfficeRadioButton : public QRadioButton, public TOfficeHintOwner {
    Q_OBJECT
public:
    explicit TOfficeRadioButton(const QString &caption = QString(), QWidget *parent = nullptr)
        : QRadioButton(caption, parent), TOfficeHintOwner(this)
    {
    }
};

