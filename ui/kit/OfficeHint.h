#pragma once
// The program's hint window: one per application. It shows a widget's rich
// hint when it has one, otherwise its tool tip rendered as mini-HTML (the
// program's plain hints hold mark-up), in one window that never takes the
// focus and stays on the widget's screen.
#include "ui/kit/RichHint.h"

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;
class THtmlLabel;

class TOfficeHint : public QObject {
    Q_OBJECT
public:
    // Makes the application's hint window (once) and returns it.
    static TOfficeHint *Install();
    static TOfficeHint *Instance();
    ~TOfficeHint() override;

    // Width at which notes wrap (0: no limit); 200 scaled by default.
    void SetHintWidth(int pixels);
    int HintWidth() const { return hintWidth_; }
    // How long a hint stays up, in ms (0: until the pointer leaves).
    int HidePause = 5000;
    int ReshowDelay = 100;

    void ShowHintAt(QWidget *widget, const QPoint &globalPos, const QString &markup);
    void ShowRichHintAt(QWidget *widget, const QPoint &globalPos, const TRichHintInfo &info);
    void HideHint();
    // Hides the hint and keeps the widget under the pointer from showing it
    // again until the pointer moves to another widget.
    void CancelHint();
    bool IsHintShown() const;
    // The mark-up the window shows.

    // Test window: the tests look inside through these; the program does not call them.
    QWidget *HintWindow() const { return window_; }
    QString HintMarkup() const { return markup_; }

    QWidget *HintWidget() const { return widget_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TOfficeHint();
    void Place(const QPoint &globalPos);

    QWidget *window_ = nullptr;
    QWidget *panel_ = nullptr;
    THtmlLabel *label_ = nullptr;
    QTimer *hideTimer_ = nullptr;
    QPointer<QWidget> widget_;
    QPointer<QWidget> cancelledFor_;
    QString markup_;
    int hintWidth_ = 200;
};
