#pragma once
// Firmware files for tests, laid out as the controllers' update files are:
// header, description block, MD5 of both and the data, then the data.
#include "tests/device/ScriptedController.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vylatest {

struct FirmwareSpec {
    int family = 3;
    int dataId = 2;
    int headerSize = 20;
    uint32_t target = 0x10000;
    QByteArray version = "2.37";
    QByteArray chip = "QKT6380";
    uint8_t lowestRelease = 0x10;
    uint8_t highestRelease = 0x19;
    QByteArray data = QByteArray(64, '\x5A');
};

QByteArray BuildFirmwareFile(const FirmwareSpec &spec);
// Counting bytes, n of them.
QByteArray PatternBytes(int n, int seed = 0);
// Writes the bytes to folder/name and returns the path.
QString WriteFile(const QString &folder, const QString &name, const QByteArray &bytes);
// The firmware map of a controller (family, model, hardware release byte)
// as the scripted boot loader works with it.
std::vector<ScriptedController::BootMapEntry> BootMap(int family, int model, uint8_t release);

} // namespace vylatest
