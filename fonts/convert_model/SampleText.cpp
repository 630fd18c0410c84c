/*
 * Reads sample-text files through a reader that accepts only regular files up to
 * SampleTextMaxBytes and picks the encoding from a byte-order mark. It writes the sample text back
 * as UTF-16LE with a mark through an all-or-nothing save, and joins the project's texts into one
 * preview string with a range per item. ReadSampleTextFile checks the path with stat, opens it
 * non-blocking, checks the descriptor again, then reads in 64 KiB chunks before decoding.
 * BuildPreviewItems emits items in ascending FirstLine order, and PreviewLineNumber's binary
 * search depends on that order.
 */
#include "fonts/convert_model/SampleText.h"

#include "foundation/MyRegistry.h"
#include "foundation/TextFunctions.h"

#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int error)
{
    // The message is in the local 8-bit encoding; a full stop is added so it reads as one sentence
    // like the fixed messages.
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.endsWith('.'))
        text += '.';
    return text;
}

// Decodes bytes in a marked encoding; false when they break it.
bool DecodeStrict(QStringDecoder::Encoding encoding, const QByteArray &bytes, QString &text)
{
    // Stateless means each call starts with no carried-over state, so hasError covers the whole
    // buffer, e.g. a lone trailing 0xC3 byte in UTF-8 counts as an error.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

TSampleTextRead ReadSampleTextFile(const QString &path)
{
    TSampleTextRead result;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // An empty path gets a fixed sentence without stat ever being called on it.
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0) {
        result.Error = path.isEmpty() ? QStringLiteral("No such file or directory.") : SystemReason(errno);
        return result;
    }
    // Directories, FIFOs and devices are refused before open, because opening a FIFO could
    // otherwise wait for a writer.
    if (!S_ISREG(st.st_mode)) {
        result.Error = QStringLiteral("Not a regular file.");
        return result;
    }
    // The limit is inclusive: exactly 16777216 bytes passes, one byte more is refused.
    if (st.st_size > SampleTextMaxBytes) {
        result.Error = QStringLiteral("The file is larger than 16 MiB.");
        return result;
    }
    // Non-blocking, and checked again on the open descriptor: the path may
    // have been swapped for a FIFO between the two looks.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.Error = SystemReason(errno);
        return result;
    }
    struct stat fst {};
    // The same checks are repeated on the descriptor; the message depends on whether it still
    // names a regular file.
    if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode) || fst.st_size > SampleTextMaxBytes) {
        const bool regular = ::fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode);
        ::close(fd);
        result.Error = regular ? QStringLiteral("The file is larger than 16 MiB.") : QStringLiteral("Not a regular file.");
        return result;
    }
    QByteArray bytes;
    // The reserve is only a hint; the loop below stops at end-of-file, so a file that shrank after
    // fstat still reads correctly.
    bytes.reserve(qsizetype(fst.st_size));
    char buffer[65536];
    for (;;) {
        // EINTR retries the read; any other error closes the descriptor and reports the errno
        // saved before close could overwrite it.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            result.Error = SystemReason(error);
            return result;
        }
        if (n == 0)
            break;
        // The cap is checked per chunk, so a file that grew after fstat still cannot exceed the
        // limit.
        if (bytes.size() + n > SampleTextMaxBytes) {
            ::close(fd);
            result.Error = QStringLiteral("The file is larger than 16 MiB.");
            return result;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);

    // Compares the leading bytes as unsigned values; a file shorter than the mark never matches,
    // e.g. a one-byte file never starts with FF FE.
    auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char m : mark)
            if (static_cast<unsigned char>(bytes[i++]) != m)
                return false;
        return true;
    };
    // With the UTF-8 mark only the rest is decoded; on failure Text is cleared so no partial text
    // comes back with the Error.
    if (starts({0xEF, 0xBB, 0xBF})) {
        if (!DecodeStrict(QStringDecoder::Utf8, bytes.mid(3), result.Text)) {
            result.Text.clear();
            result.Error = QStringLiteral("Not valid UTF-8 text.");
        }
        return result;
    }
    // A UTF-16 body must have an even length, since each code unit takes two bytes: FF FE 41 00 42
    // leaves 3 body bytes and is refused.
    if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF})) {
        const bool little = static_cast<unsigned char>(bytes[0]) == 0xFF;
        const QByteArray body = bytes.mid(2);
        if (body.size() % 2 != 0 ||
            !DecodeStrict(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, body, result.Text)) {
            result.Text.clear();
            result.Error = QStringLiteral("Not valid UTF-16 text.");
        }
        return result;
    }
    // Unmarked bytes go to DecodeUnmarkedText; this path never sets Error.
    result.Text = DecodeUnmarkedText(bytes, 0);
    return result;
}

QString SampleTextFilePath()
{
    return TMyRegistry::SettingsFolder() + QStringLiteral("FontSampleText.txt");
}

bool WriteSampleTextFile(const QString &path, const QString &text)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit; every early
    // return therefore leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // FF FE followed by each UTF-16 unit low byte first, e.g. 'A' (0x0041) becomes 41 00;
    // surrogate pairs go out as the two units QString holds.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    // A short write returns before commit, so the partial data is discarded.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

bool BuildPreviewItems(const TTextEnumerator &texts, QString &text, std::vector<TPreviewItem> &items)
{
    text.clear();
    items.clear();
    // An empty std::function yields false with both outputs already cleared.
    if (!texts)
        return false;
    int line = 0;
    bool restart = true;
    for (;;) {
        int index = 0;
        // restart is true only on the first call; an empty text ends the loop.
        const QString t = texts(restart, index);
        restart = false;
        if (t.isEmpty())
            break;
        TPreviewItem item;
        item.FirstLine = line;
        item.ItemIndex = index;
        item.Start = int32_t(text.size());
        text += t;
        text += QChar('\n');
        item.End = int32_t(text.size());
        items.push_back(item);
        // Lines of the pane: every line break inside the text starts one.
        line += int(t.count(QChar('\n'))) + 1;
    }
    return !items.empty();
}

QString PreviewLineNumber(const std::vector<TPreviewItem> &items, int line)
{
    // Items are in line order: a binary search keeps long lists cheap.
    size_t lo = 0, hi = items.size();
    // Lower bound: lo ends at the first item whose FirstLine is not below line.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (items[mid].FirstLine < line)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < items.size() && items[lo].FirstLine == line)
        return QStringLiteral("#%1").arg(items[lo].ItemIndex);
    return QString();
}
