#pragma once
// Lets a form see, and swallow, the events of one of its controls without a
// new control class. Hooks may be removed in any order, and after their
// control is gone.
#include <QObject>
#include <QPointer>
#include <QWidget>

class TWindowProcHook : public QObject {
public:
    // The callback sees every event of the control first; setting handled
    // keeps the event from the control.
    using TCallback = void (*)(void *context, QWidget *control, QEvent *event, bool &handled);

    TWindowProcHook(QWidget *control, TCallback callback, void *context);
    ~TWindowProcHook() override;

    QWidget *Control() const { return control_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> control_;
    TCallback callback_;
    void *context_;
};
