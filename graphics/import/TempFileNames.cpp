/*
 * Names, finds, checks and writes the numbered temporary bitmaps. CreateTempFile first encodes the
 * picture as a BMP in memory. It then collects the numbers already in the folder through
 * UsedNumbers and ParseTempFileName, asks NextTempFileNumber for a free one and creates that file
 * exclusively, trying again with another number when the name turns up in the meantime. Deletion
 * goes through IsTemporaryFileIn, which compares canonical folder paths, so only a regular file
 * with a temporary name lying directly in the temporary folder can be removed.
 */
#include "graphics/import/TempFileNames.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>

namespace {

QString FileNamePart(const QString &path)
{
    // Both separators are searched so that a path written with backslashes still yields its name;
    // with neither present lastIndexOf gives -1, cut + 1 is 0 and the whole path is the name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

std::vector<int> UsedNumbers(const QString &folder)
{
    std::vector<int> used;
    // The pattern admits only the two all-lower and all-upper spellings of the extension, and
    // ParseTempFileName then drops names whose five middle characters are not digits; hidden and
    // system files are listed too, so their numbers count as taken.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("vtg_?????.bmp"), QStringLiteral("vtg_?????.BMP")},
                               QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        int n = 0;
        if (ParseTempFileName(name, n))
            used.push_back(n);
    }
    return used;
}

} // namespace

bool ParseTempFileName(const QString &path, int &number)
{
    const QString name = FileNamePart(path);
    // 13 characters are "vtg_" (4) plus five digits plus ".bmp" (4); only the extension is
    // compared without regard to case.
    if (name.size() != 13 || !name.startsWith(QLatin1String("vtg_")) ||
        !name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return false;
    int value = 0;
    // Positions 4 to 8 hold the digits, so "vtg_00042.bmp" gives 42 and the largest possible
    // number is 99999.
    for (qsizetype i = 4; i < 9; ++i) {
        const char16_t c = name[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + int(c - u'0');
    }
    number = value;
    return true;
}

bool IsTempFileName(const QString &path)
{
    int n = 0;
    return ParseTempFileName(path, n);
}

bool IsTemporaryFileIn(const QString &path, const QString &tempFolder)
{
    if (path.isEmpty() || tempFolder.isEmpty() || !IsTempFileName(path))
        return false;
    const QFileInfo file(path);
    // The link test comes first because exists() and isFile() follow a link to its target.
    if (file.isSymLink() || !file.exists() || !file.isFile())
        return false;
    // canonicalFilePath is empty for a folder that does not exist, so a missing temporary folder
    // matches nothing; resolving both sides lets two spellings of the same folder compare equal.
    const QString folder = QFileInfo(tempFolder).canonicalFilePath();
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && folder == parent;
}

bool DeleteTemporaryFileIn(const QString &path, const QString &tempFolder)
{
    if (!IsTemporaryFileIn(path, tempFolder))
        return false;
    return QFile::remove(path);
}

int NextTempFileNumber(std::vector<int> used)
{
    // Sorted and without duplicates, the gap search below only has to compare neighbours.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    // With nothing in use, largest is -1 and the answer is 0; used {3, 7} gives 8.
    const int largest = used.empty() ? -1 : used.back();
    if (largest + 1 <= MaxTempFileNumber)
        return largest + 1;
    // Reached only when 99999 is in use; used {5, 6, 99999} gives 7, the first number after a used
    // one that is itself unused.
    for (size_t i = 0; i + 1 < used.size(); ++i)
        if (used[i + 1] != used[i] + 1 && used[i] + 1 <= MaxTempFileNumber)
            return used[i] + 1;
    // No gap above a used number: the lowest free one.
    int candidate = 0;
    // Only {99999} alone, or a run from 0 up to 99999, gets here; {99999} gives 0, while 0 to
    // 99999 all taken walks candidate to 100000 and yields -1.
    for (int n : used) {
        if (n > candidate)
            break;
        if (n == candidate)
            ++candidate;
    }
    return candidate <= MaxTempFileNumber ? candidate : -1;
}

QString TempFileName(const QString &folder, int number)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Five digits padded with zeros: folder "tmp" and 42 give "tmp/vtg_00042.bmp".
    return dir + QStringLiteral("vtg_%1.bmp").arg(number, 5, 10, QLatin1Char('0'));
}

QString CreateTempFile(const QString &folder, const QImage &picture, QString &error)
{
    // Encoding happens before any name is taken, so a picture that cannot be stored as a bitmap
    // never leaves a file behind; the inner scope ends the writer and buffer before the bytes are
    // used.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "bmp");
        if (picture.isNull() || !writer.write(picture)) {
            error = QStringLiteral("The picture cannot be stored as a bitmap.");
            return QString();
        }
    }
    // The folder is listed once; numbers that collide later are added to this list by hand.
    std::vector<int> used = UsedNumbers(folder);
    for (;;) {
        const int number = NextTempFileNumber(used);
        if (number < 0) {
            error = QStringLiteral("No free name for a temporary graphic file\fThe temporary graphics folder '%1' "
                                   "holds 99999 temporary files.")
                        .arg(folder.toHtmlEscaped());
            return QString();
        }
        const QString name = TempFileName(folder, number);
        QFile file(name);
        // NewOnly makes the open fail on an existing name, so a file created between the listing
        // and this open is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Each collision adds its number to used, so every pass gets a different number until
            // one opens or NextTempFileNumber answers -1.
            if (QFileInfo::exists(name) || QFileInfo(name).isSymLink()) {
                used.push_back(number); // appeared meanwhile: take the next free one
                continue;
            }
            error = QStringLiteral("Unable to create the temporary graphic file '%1':\n%2")
                        .arg(name.toHtmlEscaped(), file.errorString().toHtmlEscaped());
            return QString();
        }
        // On a short write or a failed flush the half-written file is removed before returning.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            error = QStringLiteral("Unable to write the temporary graphic file '%1':\n%2")
                        .arg(name.toHtmlEscaped(), file.errorString().toHtmlEscaped());
            file.close();
            QFile::remove(name);
            return QString();
        }
        file.close();
        return name;
    }
}
