#include "ui/ThreadSave.h"

#include "foundation/KeepAliveSkip.h"

#include "foundation/GuiThread.h"
#include "ui/Cursors.h"
#include "ui/MsgBox.h"
#include "ui/MsgBoxHook.h"
#include "ui/PasswordForm.h"
#include "ui/ShowWait.h"
#include "ui/html/HtmlLayout.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>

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

void TThreadSave::KeepAlive()
{
    // Only every stride-th call of a loop arrives here (the others end in
    // KeepUserInterfaceAlive) and reads the clock; the stride follows the
    // loop's pace so that the reads come about once per millisecond, whether
    // an item costs nanoseconds (page layout) or a millisecond (rendering a
    // large glyph).
    int stride = stride_.load(std::memory_order_relaxed);
    if (!IsGuiThread()) {
        SkipKeepAliveCalls(stride - 1);
        return;
    }
    if (!clock_.isValid())
        clock_.start();
    const int64_t now = clock_.nsecsElapsed();
    if (lastCheckNs_ >= 0) {
        const int64_t gap = std::max<int64_t>(now - lastCheckNs_, 1);
        if (gap < kCheckNs / 2)
            stride = std::min(stride * 2, kMaxStride);
        else if (gap > kCheckNs * 2)
            stride = int(std::clamp<int64_t>(int64_t(stride) * kCheckNs / gap, 1, kMaxStride));
    }
    lastCheckNs_ = now;
    stride_.store(stride, std::memory_order_relaxed);
    SkipKeepAliveCalls(stride - 1);
    if (lastPumpNs_ >= 0 && now - lastPumpNs_ < kPumpNs)
        return;
    // Noted before pumping: a loop started by an event handled here pumps
    // no queue of its own within the same 15 ms.
    lastPumpNs_ = now;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    lastPumpNs_ = lastCheckNs_ = clock_.nsecsElapsed();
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
        PostMainThreadCall(apply);
}

bool TThreadSave::FollowLink(const QString &link)
{
    if (!IsGuiThread()) {
        PostMainThreadCall([link] {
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

Qt::KeyboardModifiers TThreadSave::KeyboardModifiers()
{
    // The keys held now, not those of the last event the program saw.
    return QGuiApplication::queryKeyboardModifiers();
}
