/*
 * Sets up each test from scratch: it deletes the stored settings files, puts the scripted panel on
 * the USB bus, and builds a fresh session whose callbacks fill the counters and vectors below. A
 * test calls UseDisplay to pick a display and controller, then starts a job. WaitFinished pumps
 * the manual clock until enough transfers have finished. The Requests overloads read back what the
 * panel received. TearDown destroys the session before pumping events, so anything it queued on
 * the way out is handled while the fixture still exists.
 */
#pragma once
// A device session in front of the scripted controller with its display
// model, on the manual clock, with the session's events recorded.
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "graphics/draw/Draw.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/ScriptedDisplay.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <memory>

namespace vylatest {

class DisplaySessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Deleting both files keeps saved configuration and remembered devices from one run out of
        // the next.
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        QFile::remove(TMyRegistry::SettingsFolder() + "Devices.dat");
        panel.usbBus = {"VY-000123"};
        panel.Install();
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
        session->SetDrawingSurface(draw);
        session->EnumerateDevices(true);
        session->OnTransferFinished = [this] { ++finished; };
        session->OnScreenshotProgress = [this](int kind, int top, int rows) {
            progress.push_back({kind, top, rows});
            // Tests expect offGuiEvents to stay false, so it is set if any progress event arrives
            // on a thread other than the application's.
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offGuiEvents = true;
            // Lets a test act in the middle of a transfer, given the kind and top row of each
            // step.
            if (onProgress)
                onProgress(kind, top);
        };
        session->OnTestState = [this](int state) {
            testStates.push_back(state);
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offGuiEvents = true;
        };
        session->OnJobProgress = [this](int percent) { percents.push_back(percent); };
    }
    void TearDown() override
    {
        // The session goes first, then five rounds of event processing deliver whatever it posted
        // while closing.
        session.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    ScriptedDisplay &UseDisplay(int width, int height, bool colour, int family, int model, const char *firmware)
    {
        panel.display = std::make_shared<ScriptedDisplay>(width, height, colour);
        panel.firmwareVersion = firmware;
        session->Commands().SetController(family, model);
        // Clearing the log here means Requests sees only frames sent after the display was chosen.
        panel.ClearLog();
        return *panel.display;
    }
    bool WaitFinished(int count = 1)
    {
        // Succeeds once finished reaches count, or gives up after 600000 on the manual clock.
        return PumpUntil(clock, [&] { return finished >= count; }, 600000);
    }
    // The frames that arrived, in hex, without the version queries.
    QStringList Requests() const
    {
        QStringList list;
        for (const QByteArray &f : panel.Frames())
            if (f != QByteArray("\xAA?V"))
                list.append(QString::fromLatin1(f.toHex(' ').toUpper()));
        return list;
    }
    // The requests whose letters (after 0xAA) start with one of the given.
    QStringList Requests(const QList<QByteArray> &letters) const
    {
        QStringList list;
        for (const QByteArray &f : panel.Frames())
            for (const QByteArray &l : letters)
                if (f.mid(1).startsWith(l)) {
                    list.append(QString::fromLatin1(f.toHex(' ').toUpper()));
                    break;
                }
        return list;
    }

    struct Progress {
        int kind, top, rows;
        bool operator==(const Progress &o) const { return kind == o.kind && top == o.top && rows == o.rows; }
    };

    ManualLinkTime clock;
    // The panel takes the clock's address, and members are built in declaration order, so clock
    // has to be declared first.
    ScriptedController panel{&clock};
    AnsweringUserInteraction ui;
    TDraw draw;
    // Held by pointer so TearDown can destroy it before the other members.
    std::unique_ptr<TDeviceComm> session;
    int finished = 0;
    std::vector<Progress> progress;
    std::vector<int> testStates;
    std::vector<int> percents;
    bool offGuiEvents = false;
    std::function<void(int kind, int top)> onProgress;
};

} // namespace vylatest
