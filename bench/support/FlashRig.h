#pragma once
// The flash benchmarks' rig: the scripted controller with its flash model
// (a QKT6380 with 8 MiB), a device session on it with the transfer jobs,
// and a 4 MiB image of this family (signatures, end address at byte 12).
// Header only: each flash benchmark is one executable.
#include "device/jobs/FlashIO.h"
#include "device/firmware/FlashMaps.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/ScriptedController.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <memory>
#include <vector>

namespace vyla_bench {

inline constexpr uint32_t kFlashImageBytes = 4u << 20;
inline constexpr uint32_t kImageBase = 0x90000000u; // where this model's image lies

inline std::vector<uint8_t> FlashImage()
{
    std::vector<uint8_t> image(kFlashImageBytes);
    for (uint32_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 13 + 7);
    const uint8_t sig[4] = {'l', 'p', 'v', 'y'};
    std::copy(sig, sig + 4, image.begin());
    std::copy(sig, sig + 4, image.end() - 4);
    const uint32_t end = kImageBase + kFlashImageBytes - 4;
    for (int i = 0; i < 4; ++i)
        image[12 + i] = uint8_t(end >> (8 * i));
    return image;
}

struct TFlashRig {
    vylatest::ScriptedController panel; // on the real clock
    vylatest::AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project{device, true};
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    std::vector<std::pair<int, bool>> done;
    QEventLoop *waiting = nullptr;

    TFlashRig()
    {
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        panel.controllerId = "QKT6380 rev B";
        panel.firmwareVersion = "4.70";
        panel.flashWriteSize = 1024;
        panel.maxBlockSize = 1024;
        panel.rebootMs = 5;
        panel.EnableFlash(8u << 20);
        panel.Install();
        session = std::make_unique<TDeviceComm>(&project);
        session->SetReady(true);
        jobs = std::make_unique<TFlashIO>(*session, &project, QStringList());
        jobs->OnJobDone = [this](int kind, bool ok) {
            done.emplace_back(kind, ok);
            if (waiting)
                waiting->quit();
        };
    }
    ~TFlashRig()
    {
        jobs.reset();
        session.reset();
        Drain();
    }
    static void Drain()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    bool Connect()
    {
        session->EnumerateDevices(true);
        if (!session->Connect(0, true))
            return false;
        int model = 0;
        session->Commands().IdentifyController(model);
        device.SetConnectedModel(model);
        return true;
    }
    // Runs the GUI thread's event loop, as the program does, until the job
    // has ended; true when it succeeded.
    bool WaitForJob(int timeoutMs = 120000)
    {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        waiting = &loop;
        if (done.empty())
            loop.exec();
        waiting = nullptr;
        Drain();
        return !done.empty() && done.back().second;
    }
    int Family() const { return device.connected_family; }
    int Model() const { return device.connected_model; }
    bool BlockIndexed() const { return Family() == 3 && TEEProm::HasBlockIndexedFlash(Model()); }
};

} // namespace vyla_bench
