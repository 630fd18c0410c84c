#pragma once
// The program's hint balloon: a header with a close button, a mini-HTML
// text, an arrow at one of twelve places and, for hints that can be
// silenced, a "Do not show this hint again" check box. It closes itself
// after its time-out. It never takes the focus.
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QPropertyAnimation;
class THtmlLabel;

class TPopup : public QWidget {
public:
    explicit TPopup(QWidget *owner = nullptr);
    ~TPopup() override;

    // The one balloon the program made at start, or null.
    static TPopup *Instance();

    // Arrow places: 0 left-top, 1 left-centre, 2 left-bottom, 3 top-left,
    // 4 top-centre, 5 top-right, 6 right-top, 7 right-centre, 8 right-bottom,
    // 9 bottom-left, 10 bottom-centre, 11 bottom-right.
    quint8 ControlArrow = 0;
    quint8 PointArrow = 0;
    int Timeout = 15000;
    QString Key;
    QString Tag;

    void SetTitle(const QString &title);
    QString Title() const { return title_; }
    void ShowAtControl(QWidget *control, const QString &html, const QString &key = QString());
    void ShowAt(int x, int y, const QString &html, const QString &key = QString());
    // Points the open balloon at another screen point, its arrow at another
    // of the twelve places; the balloon moves with it.
    void Repoint(const QPoint &tip, int arrow);
    // The balloon's body (the arrow and the room kept for it aside) in
    // screen coordinates.
    QRect BodyOnScreen() const;
    void LayoutText(const QString &html);
    void LayoutWithCheckBox(const QString &html);
    void ClosePopup();
    void CloseNow();
    void SetFastAnimation() { animationFactor_ = 255; }
    void SaveNoShowAgain();
    bool IsShowing() const { return showing_; }

    // What the balloon shows, for tests.
    THtmlLabel *TextLabel() const { return label_; }
    QWidget *Panel() const { return panel_; }
    QWidget *Separator() const { return separator_; }

    // Test window: the tests look inside through these; the program does not call them.
    QCheckBox *NoShowAgain() const { return checkBox_; }
    QSize PopupSize() const { return popupSize_; }
    int AnimationFactor() const { return animationFactor_; }
    bool TimerActive() const { return timer_.isActive(); }

    // The arrow tip in screen coordinates.
    QPoint ArrowTip() const;
    // The close button's rectangle in widget coordinates.
    QRect CloseButtonRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Takes the key, lays the text out and closes what is open; false when
    // the user asked not to see this hint again.
    bool PrepareShow(const QString &html, const QString &key);
    void OpenAt(const QPoint &tip, int arrow);
    QPoint LocalTip(int arrow) const;
    QRect BodyRect() const;
    int Scaled(int value) const;

    QString title_ = QStringLiteral("Hint");
    QWidget *panel_;
    THtmlLabel *label_;
    QWidget *separator_;
    QCheckBox *checkBox_;
    QTimer timer_;
    QSize popupSize_;
    int arrow_ = 0;
    int animationFactor_ = 3;
    bool showing_ = false;
    bool closeHover_ = false;
    QPointer<QPropertyAnimation> fade_;
};
