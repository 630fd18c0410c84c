#pragma once
// The scripted controller's SD card: an in-memory tree of folders and files
// behind the card requests (S?, SG, SM, SO on handle 1, SXW, SXR, SS, SC),
// the clock requests recorded, and faults on demand.
#include <QByteArray>
#include <QList>

#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace vylatest {

class ScriptedSdCard {
public:
    // Answers a request body (the frame after 0xAA); handled false when the
    // request is none of the card's.
    QByteArray Answer(const QByteArray &body, bool &handled);

    void PutFile(const QByteArray &path, const QByteArray &contents);
    void PutFolder(const QByteArray &path);
    void Remove(const QByteArray &path);
    bool HasFile(const QByteArray &path) const;
    bool HasFolder(const QByteArray &path) const;
    QByteArray File(const QByteArray &path) const;
    // The requests as text: "SO R path", "SXW 512", "SM path", "ID", ...
    QList<QByteArray> Log() const;
    void ClearLog();

    uint16_t totalMiB = 8192;
    uint16_t freeMiB = 4096;
    bool present = true;          // false: S? is refused
    bool clockSilent = false;     // ID unanswered
    QByteArray refuse;            // requests of this kind ("SO W", "SXW", "SC", ...) answer NACK
    int refuseAfter = 0;          // ... after this many good ones
    bool readChecksumError = false;
    // Sees every request body before it is answered, on the panel's thread.
    std::function<void(const QByteArray &)> onRequest;

private:
    bool Refused(const QByteArray &kind);

    mutable std::mutex mutex_;
    std::map<QByteArray, QByteArray> files_;
    std::set<QByteArray> folders_;
    QList<QByteArray> log_;
    std::map<QByteArray, int> passed_;
    bool open_ = false;
    bool writing_ = false;
    QByteArray openPath_;
    qint64 position_ = 0;
};

} // namespace vylatest
