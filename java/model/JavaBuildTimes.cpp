#include "java/model/JavaBuildTimes.h"

#include "foundation/Digest.h"
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"

#include <QByteArray>
#include <QDateTime>
#include <algorithm>
#include <vector>

namespace javabuilds {

namespace {

const QString kSection = QStringLiteral("JavaBuildTimes");

// One key per App and binary: the digest of both, so that neither a path
// nor its characters reach the settings file.
QString KeyOf(const QString &mainFile, const TDigest &digest)
{
    QByteArray material = mainFile.toUtf8();
    material.append('\0');
    material.append(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size()));
    uint8_t key[16];
    CalcMD5(material.constData(), material.size(), key);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(key), 16).toHex());
}

// A stored time: decimal milliseconds from 1980 (the project file's first
// date) up to a day from now; anything else is no time.
bool ParseTime(const QString &text, int64_t &msecs)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    const qint64 first = QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 last = QDateTime::currentMSecsSinceEpoch() + 24LL * 60 * 60 * 1000;
    if (!ok || value < first || value > last)
        return false;
    msecs = value;
    return true;
}

} // namespace

void Remember(const QString &mainFile, const TDigest &digest, int64_t msecs)
{
    TMyRegistry *store = GetMyRegistry();
    if (!store || mainFile.isEmpty())
        return;
    const QString key = KeyOf(mainFile, digest);
    struct Entry {
        QString key;
        int64_t msecs;
    };
    std::vector<Entry> kept;
    for (const auto &[k, v] : store->ReadSectionValues(kSection)) {
        int64_t t = 0;
        if (k != key && ParseTime(v, t))
            kept.push_back({k, t});
    }
    // The newest first: a store full of builds drops its oldest.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) { return a.msecs > b.msecs; });
    if (kept.size() > size_t(KeptBuilds - 1))
        kept.resize(size_t(KeptBuilds - 1));
    QList<QPair<QString, QString>> values;
    values.append({key, QString::number(msecs)});
    for (const Entry &e : kept)
        values.append({e.key, QString::number(e.msecs)});
    try {
        store->ReplaceSection(kSection, values);
    } catch (const EVylaError &) {
        // Without the record the project file's date decides, as it did
        // before records were kept.
    }
}

bool Recall(const QString &mainFile, const TDigest &digest, int64_t &msecs)
{
    const TMyRegistry *store = GetMyRegistry();
    if (!store || mainFile.isEmpty())
        return false;
    return ParseTime(store->ReadString(KeyOf(mainFile, digest), QString(), kSection), msecs);
}

} // namespace javabuilds
