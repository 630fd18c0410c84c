#pragma once
// Starts the slot_peer test program and waits until it listens.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#ifndef VYLA_SLOT_PEER
#error VYLA_SLOT_PEER must name the slot_peer program
#endif

struct TSlotPeer {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    int slot = 0;
    uint32_t pid = 0;

    bool Start(const QStringList &arguments)
    {
        process->setProgram(QStringLiteral(VYLA_SLOT_PEER));
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start();
        // Generous limits: a sanitized peer on a busy machine may take seconds
        // to come up, and the waits end as soon as it answers.
        if (!process->waitForStarted(30000))
            return false;
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(30000))
                return false;
        }
        const QStringList parts = QString::fromUtf8(process->readLine()).trimmed().split(' ');
        if (parts.size() < 3 || parts[0] != "ready")
            return false;
        slot = parts[1].toInt();
        pid = parts[2].toUInt();
        return true;
    }
    // Ends the peer the orderly way (it leaves its group).
    void Stop()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->closeWriteChannel();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(2000);
    }
    // Ends it with SIGKILL: it leaves its entry and socket behind.
    void Kill()
    {
        process->kill();
        process->waitForFinished(2000);
    }
    ~TSlotPeer()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
};
