#include "ui/ThreadSave.h"

#include "ui/Cursors.h"
#include "ui/GuiThread.h"
#include "ui/MsgBox.h"
#include "ui/MsgBoxHook.h"
#include "ui/PasswordForm.h"
#include "ui/ShowWait.h"
#include "ui/html/HtmlLayout.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <ctime>

TThreadSave::TThreadSave() { previous_ = SetUserInteraction(this); }

TThreadSave::~TThreadSave()
{
    if (GetUserInteraction() == this)
        SetUserInteraction(previous_);
}

int TThreadSave::MsgBox(const QString &text, unsigned flags, const QString &key, const QString &checkCaption,
                        const QString &button1, const QString &button2, const QString &button3)
{
    // Each call carries its own arguments and answer, so callers on several
    // threads cannot mix up each other's boxes.
    int result = ID_NOTSHOWN;
    RunOnGuiThread([&] {
        result = ShowMsgBoxTitled(text, GetMsgBoxTitle(), flags, key, checkCaption, button1, button2, button3);
    });
    return result;
}

bool TThreadSave::AskPassword(const QByteArray &serial, QByteArray &password)
{
    int result = 0;
    password.fill('\0');
    password.clear();
    RunOnGuiThread([&] {
        TPasswordForm form(MainForm(), serial);
        QApplication::processEvents();
        result = form.exec();
        QApplication::processEvents();
        if (result == 1) {
            QString typed = form.PasswordAE()->text();
            password = typed.toLatin1();
            typed.fill(QChar(u'\0'));
        }
        form.ClearPassword();
    });
    return result == 1;
}

bool TThreadSave::AskPassword(const QString &serial, QString &password)
{
    QByteArray bytes;
    const bool ok = AskPassword(serial.toLatin1(), bytes);
    password = QString::fromLatin1(bytes);
    bytes.fill('\0');
    return ok;
}

void TThreadSave::ShowBusy(const QString &text)
{
    RunOnGuiThread([&] {
        if (TShowWait *wait = TShowWait::Instance())
            wait->Show(text);
    });
}

void TThreadSave::ShowBusyDelayed(const QString &text, int delayMs)
{
    RunOnGuiThread([&] {
        if (TShowWait *wait = TShowWait::Instance())
            wait->ShowDelayed(text, delayMs);
    });
}

void TThreadSave::HideBusy()
{
    RunOnGuiThread([] {
        if (TShowWait *wait = TShowWait::Instance())
            wait->Hide();
    });
}

namespace {

// The coarse monotonic clock in milliseconds: a few nanoseconds to read
// (the exact clock costs more than the per-item work of the loops that call
// KeepAlive), with ticks of a few milliseconds.
int64_t CoarseMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

void TThreadSave::KeepAlive()
{
    // Most calls end at the coarse clock; the exact one decides near the
    // 15 ms mark.
    const int64_t last = lastPumpCoarse_.load(std::memory_order_relaxed);
    if (last >= 0 && CoarseMs() - last < 15 - kCoarseSlackMs)
        return;
    if (!IsGuiThread())
        return;
    if (lastPump_.isValid() && lastPump_.elapsed() < 15)
        return;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    lastPump_.start();
    lastPumpCoarse_.store(CoarseMs(), std::memory_order_relaxed);
}

void TThreadSave::SetWaitCursor(bool on)
{
    auto apply = [on] {
        if (on) {
            if (!QApplication::overrideCursor())
                QApplication::setOverrideCursor(GetCursor(crHourGlass));
        } else {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
    };
    // In order with the boxes the same thread shows next.
    if (IsGuiThread())
        apply();
    else
        PostToGuiThread(apply);
}

bool TThreadSave::FollowLink(const QString &link)
{
    if (!IsGuiThread()) {
        PostToGuiThread([link] {
            if (TMsgBoxHook *hook = TMsgBoxHook::Instance())
                hook->HandleLink(link);
        });
        return TMsgBoxHook::Instance() != nullptr;
    }
    TMsgBoxHook *hook = TMsgBoxHook::Instance();
    return hook && hook->HandleLink(link);
}

void InitUserInterface()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    InstallHtmlFontSubstitutions();
}
