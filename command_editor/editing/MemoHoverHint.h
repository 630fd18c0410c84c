#pragma once
// A hint about what lies under the resting mouse in an editor, shown in
// the program's hint window. The owner is asked 200 ms after the mouse
// came to rest; it either shows its text at once or prepares it, and a
// prepared hint shows 200 ms later unless a modifier key is held. The
// pointer is never moved: the hint is shown where it belongs. Moving the
// pointer further than the tolerance from where the hint showed hides it.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

#include "ui/memo/SyntaxMemo.h"

class TMemoHoverHint : public QObject {
    Q_OBJECT
public:
    explicit TMemoHoverHint(TSyntaxMemo *memo, QObject *parent = nullptr);
    ~TMemoHoverHint() override;

    // Pixels the pointer may move, in x and in y, before the hint hides.
    int MoveTolerance = 5;
    // The mouse came to rest over the memo.
    std::function<void()> OnRest;
    // A prepared hint is about to show.
    std::function<void()> OnBeforeShow;
    // The modifier keys as the hint sees them; the application's unless set.
    std::function<Qt::KeyboardModifiers()> KeyboardModifiers;

    // A mouse move over the memo (global position).
    void MouseMoved(const QPoint &globalPos);
    // Shows a hint at once at a global position, with the wrap width of the
    // hint window in pixels (0: as it is).
    void ShowNow(const QString &markup, const QPoint &globalPos, int width = 0);
    // Keeps a hint to show after the pause.
    void Prepare(const QString &markup, const QPoint &globalPos, int width);
    // The pause after Prepare ended: shows the prepared hint, unless a
    // modifier key is held (then the timer tries again).
    void ShowPrepared();
    // The pointer entered (true) or left (false) the memo: leaving hides
    // the hint and forgets the prepared one.
    void Hook(bool on);
    void Hide();
    bool IsShown() const;

    QTimer &RestTimer() { return restTimer_; }
    QTimer &ShowTimer() { return showTimer_; }
    QPoint LastMousePos() const { return lastMousePos_; }
    QPoint HintPos() const { return hintPos_; }
    TSyntaxMemo *Memo() const { return memo_; }

private:
    void Display(const QString &markup, const QPoint &globalPos);

    QPointer<TSyntaxMemo> memo_;
    QTimer restTimer_;
    QTimer showTimer_;
    QPoint lastMousePos_;
    // Where the pointer was when the hint showed.
    QPoint anchor_{-10000, -10000};
    QPoint hintPos_;
    QString pending_;
    int width_ = 0;
    int savedWidth_ = -1;
    bool hooked_ = false;
};
