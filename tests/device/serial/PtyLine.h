#pragma once
// A real pseudo-terminal pair for the serial tests. The program opens the
// slave by its path; the test keeps its own slave descriptor (to read the
// line settings and to stop the line) and the master, the far side where the
// controller sits.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace vylatest {

class PtyLine {
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    const QString &SlavePath() const { return slavePath_; }
    int Slave() const { return slave_; }
    int Master() const { return master_; }

    // Writes to the far side, waiting for room (false after ~3 s without).
    bool WriteFar(const QByteArray &bytes);
    // Reads what arrives on the far side within ms.
    QByteArray ReadFar(int ms);

    // A pump thread hands every chunk that arrives on the far side to fn.
    void StartPump(std::function<void(const QByteArray &)> fn);
    void StopPump();
    // Closes the far side: the line hangs up.
    void HangUp();

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    std::atomic<bool> stop_{false};
    std::thread pump_;
};

} // namespace vylatest
