#pragma once
// What the transfer progress needs of a status-bar panel, and a real panel
// for a QStatusBar that paints through its owner.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

class QFontMetrics;
class QPainter;

// The text cut at the right with "..." so that it fits the width; the
// whole text when it fits, empty when not even the dots do.
QString ElideWithDots(const QFontMetrics &metrics, const QString &text, int width);

class TStatusPanelHost {
public:
    virtual ~TStatusPanelHost() = default;
    // The panel's own text (the progress draws only while it is not empty).
    virtual QString PanelText() const = 0;
    virtual void SetPanelText(const QString &text) = 0;
    // Owner-draw: the panel is painted by the progress; else its text is shown.
    virtual bool OwnerDraw() const = 0;
    virtual void SetOwnerDraw(bool on) = 0;
    virtual void SetPictureIndex(int index) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetHintTitle(const QString &title) = 0;
    // The one line of the hint's notes; empty clears them.
    virtual void SetHintNotes(const QString &notes) = 0;
    // The panel and the bar's top edge in screen coordinates.
    virtual QRect PanelRect() const = 0;
    virtual int BarTop() const = 0;
    virtual QFont PanelFont() const = 0;
    virtual QColor ProgressBorderColor() const = 0;
    virtual QColor ProgressBackgroundColor() const = 0;
    virtual QColor ProgressLevel0Color() const = 0;
    virtual const std::vector<QPixmap> &AnimationPictures() const = 0;
    // Paint the panel again (from what the owner keeps).
    virtual void RequestRepaint() = 0;
    // Called with the panel's painter and rectangle while owner-draw is on.
    std::function<void(QPainter &painter, const QRect &rect)> OnDrawPanel;
    std::function<void()> OnClick;
};

class TStatusPanel : public QWidget, public TStatusPanelHost {
public:
    explicit TStatusPanel(QWidget *parent = nullptr);

    QString PanelText() const override { return text_; }
    void SetPanelText(const QString &text) override;
    bool OwnerDraw() const override { return ownerDraw_; }
    void SetOwnerDraw(bool on) override;
    void SetPictureIndex(int index) override { pictureIndex_ = index; }
    int PictureIndex() const { return pictureIndex_; }
    void SetProgressPosition(int position) override { progressPosition_ = position; }
    int ProgressPosition() const { return progressPosition_; }
    void SetHintTitle(const QString &title) override;
    void SetHintNotes(const QString &notes) override;
    QString HintTitle() const { return hintTitle_; }
    QString HintNotes() const { return hintNotes_; }
    QRect PanelRect() const override;
    int BarTop() const override;
    QFont PanelFont() const override { return font(); }
    QColor ProgressBorderColor() const override { return border_; }
    QColor ProgressBackgroundColor() const override { return background_; }
    QColor ProgressLevel0Color() const override { return level0_; }
    const std::vector<QPixmap> &AnimationPictures() const override { return pictures_; }
    void RequestRepaint() override;

    // Test window: the tests look inside through these; the program does not call them.
    void SetProgressColors(const QColor &border, const QColor &background, const QColor &level0);
    void SetAnimationPictures(std::vector<QPixmap> pictures) { pictures_ = std::move(pictures); }
    int RepaintRequests() const { return repaints_; }

    QSize sizeHint() const override;

    // The text as it fits the width in that font, cut with "..."; while it
    // is cut the hint shows the whole of it.
    QString FitPanelText(const QFontMetrics &metrics, int width);
    bool TextElided() const { return elided_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The hint from the title, the notes and the cut text.
    virtual void UpdateToolTip();

private:

    QString text_;
    bool ownerDraw_ = false;
    int pictureIndex_ = 0;
    int progressPosition_ = 0;
    QString hintTitle_, hintNotes_;
    bool elided_ = false;
    QColor border_ = QColor(0x3B, 0x3B, 0x3B);
    QColor background_ = QColor(0xD6, 0xD6, 0xD6);
    QColor level0_ = QColor(0x06, 0xB0, 0x25);
    std::vector<QPixmap> pictures_;
    int repaints_ = 0;
};
