#pragma once
// A stand-in for the user: records every message box and answers from a
// queue (or with a fixed default answer).
#include "foundation/UserInteraction.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>

namespace vylatest {

class AnsweringUserInteraction : public IUserInteraction {
public:
    AnsweringUserInteraction() { previous_ = SetUserInteraction(this); }
    ~AnsweringUserInteraction() override { SetUserInteraction(previous_); }

    int MsgBox(const QString &text, unsigned flags, const QString &key, const QString &checkCaption,
               const QString &button1, const QString &button2, const QString &button3) override
    {
        // What the program shows while the box is open, as the user sees it.
        if (whileOpen)
            whileOpen(text);
        std::lock_guard<std::mutex> lock(mutex_);
        texts.append(text);
        captions.append(QStringList{checkCaption, button1, button2, button3});
        waitCursorAtBox.append(waitCursor);
        lastFlags = flags;
        keys.append(key);
        if (!answers.empty()) {
            int a = answers.front();
            answers.pop_front();
            return a;
        }
        return defaultAnswer;
    }
    bool AskPassword(const QString &, QString &password) override
    {
        password = this->password;
        return !password.isEmpty();
    }
    void ShowBusy(const QString &text) override { busyTexts.append(text); }
    void ShowBusyDelayed(const QString &text, int) override { busyTexts.append(text); }
    void HideBusy() override { ++busyHidden; }
    void KeepAlive() override { ++keepAlives; }
    bool FollowLink(const QString &link) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        links.append(link);
        return true;
    }
    Qt::KeyboardModifiers KeyboardModifiers() override { return modifiers; }
    void SetWaitCursor(bool on) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waitCursor = on;
        if (on)
            ++waitCursorShown;
    }

    QStringList texts;
    // Called with each box's text before it is answered, as if it were open.
    std::function<void(const QString &)> whileOpen;
    // The modifier keys the stand-in reports as held down.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QStringList keys;
    // Per box: the check-box caption and the three button captions.
    QList<QStringList> captions;
    // Action links followed as if clicked.
    QStringList links;
    unsigned lastFlags = 0;
    std::deque<int> answers;
    int defaultAnswer = IDOK;
    QString password;
    QStringList busyTexts;
    int busyHidden = 0;
    int keepAlives = 0;
    // The hourglass: on now, how often it was put on, and whether it was on
    // when each box came up.
    bool waitCursor = false;
    int waitCursorShown = 0;
    QList<bool> waitCursorAtBox;

private:
    std::mutex mutex_;
    IUserInteraction *previous_ = nullptr;
};

} // namespace vylatest
