#include "fonts/convert_model/FilterTextFile.h"

#include "foundation/Characters.h"
#include "foundation/FileNames.h"
#include "foundation/SystemErrorText.h"
#include "foundation/TextFunctions.h"
#include "foundation/UserInteraction.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Message boxes render mark-up, so names, paths and reasons go in escaped.
QString Escaped(const QString &text) { return text.toHtmlEscaped(); }

QString TooLarge() { return QStringLiteral("The file is larger than 16 MiB."); }

class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The file's bytes, at most one byte past the cap so that a file that grew
// while being read is still seen as too large.
bool ReadCappedBytes(const QString &nativePath, QByteArray &bytes, QString &error)
{
    const QByteArray name = QFile::encodeName(nativePath);
    struct stat st {};
    // Folders, FIFOs, sockets and devices are refused before they are opened:
    // opening a FIFO could wait for a writer, reading a device never ends.
    if (::stat(name.constData(), &st) != 0) {
        error = GetLastErrorText();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("Not a regular file.");
        return false;
    }
    if (st.st_size > FilterTextFileCap) {
        error = TooLarge();
        return false;
    }
    TFd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        error = GetLastErrorText();
        return false;
    }
    // The name may have been swapped for something else since the check.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        error = QStringLiteral("Not a regular file.");
        return false;
    }
    bytes.resize(static_cast<qsizetype>(std::min<qint64>(opened.st_size, FilterTextFileCap) + 1));
    qint64 used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > FilterTextFileCap) {
                error = TooLarge();
                return false;
            }
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(used * 2 + 1, FilterTextFileCap + 1)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + used, static_cast<size_t>(bytes.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = GetLastErrorText();
            return false;
        }
        if (n == 0)
            break;
        used += n;
    }
    if (used > FilterTextFileCap) {
        error = TooLarge();
        return false;
    }
    bytes.truncate(static_cast<qsizetype>(used));
    return true;
}

bool DecodeUtf16(const QByteArray &bytes, qsizetype from, bool bigEndian, QString &text)
{
    const qsizetype length = bytes.size() - from;
    if (length % 2 != 0)
        return false;
    text.resize(length / 2);
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + from;
    // Unit by unit, so that a lone surrogate stays what it is (the range
    // step leaves surrogates out anyway).
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint8_t a = p[2 * i], b = p[2 * i + 1];
        text[i] = QChar(bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a));
    }
    return true;
}

TFilterTextRead Failed(const QString &error)
{
    TFilterTextRead result;
    result.Error = error;
    return result;
}

void ShowLoadError(const QString &nativePath, const QString &error)
{
    ShowMsgBox(QStringLiteral("Unable to load sample text file\fFile name: '") + Escaped(nativePath) +
                   QStringLiteral("'\n\nError: ") + Escaped(error),
               MB_ICONHAND);
}

} // namespace

TFilterTextRead ReadFilterTextFile(const QString &nativePath)
{
    if (nativePath.isEmpty())
        return Failed(QStringLiteral("No file name."));
    QByteArray bytes;
    QString error;
    if (!ReadCappedBytes(nativePath, bytes, error))
        return Failed(error);

    TFilterTextRead result;
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        if (!DecodeUtf16(bytes, 2, false, result.Text))
            return Failed(QStringLiteral("Not valid UTF-16 text."));
    } else if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        if (!DecodeUtf16(bytes, 2, true, result.Text))
            return Failed(QStringLiteral("Not valid UTF-16 text."));
    } else if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        result.Text = utf8.decode(QByteArrayView(bytes).sliced(3));
        if (utf8.hasError())
            return Failed(QStringLiteral("Not valid UTF-8 text."));
    } else if (QByteArrayView(bytes).isValidUtf8()) {
        // DecodeUnmarkedText's rule, but the check stops at the first byte
        // that is not UTF-8 instead of decoding the whole file twice.
        result.Text = QString::fromUtf8(bytes);
    } else {
        result.Text = CodePageToUnicode(bytes, 0);
    }
    return result;
}

bool ReadSampleTextFlags(const QString &nativePath, TCharFlagTable &table)
{
    const TFilterTextRead read = ReadFilterTextFile(nativePath);
    if (!read.Ok()) {
        ShowLoadError(nativePath, read.Error);
        return false;
    }
    // Only a completely read and decoded text becomes a table.
    table = NewCharFlagTable();
    MarkTextChars(table, read.Text);
    return true;
}

int32_t NextTextFileFilterId(const std::vector<const TCharFilterObject *> &textFileFilters)
{
    std::vector<int32_t> taken;
    taken.reserve(textFileFilters.size());
    for (const TCharFilterObject *f : textFileFilters)
        if (f && f->Id() >= FirstTextFileFilterId)
            taken.push_back(f->Id());
    std::sort(taken.begin(), taken.end());
    int64_t id = FirstTextFileFilterId;
    for (int32_t t : taken) {
        if (t == id)
            ++id;
        else if (t > id)
            break;
    }
    // The list is far shorter than the Ids above 100000, so this never passes 2^31-1.
    return static_cast<int32_t>(id);
}

QString TextFileFilterName(const QString &storedPath)
{
    const QString fileName = QFileInfo(StoredPathToNative(storedPath)).fileName();
    return (QStringLiteral("Text File '") + fileName + QLatin1Char('\'')).left(80);
}

std::unique_ptr<TCharFilterObject> NewTextFileFilter(const TCharFlagTable &table,
                                                     const std::vector<const TCharFilterObject *> &textFileFilters)
{
    auto filter = std::make_unique<TCharFilterObject>();
    SetRangesFromFlags(*filter, table);
    filter->SetId(NextTextFileFilterId(textFileFilters));
    filter->SetKind(cfk_text_file);
    return filter;
}

std::unique_ptr<TCharFilterObject> MakeTextFileFilter(const QString &nativePath,
                                                      const std::vector<const TCharFilterObject *> &textFileFilters)
{
    if (nativePath.isEmpty())
        return nullptr;
    const QString stored = NativePathToStored(nativePath);
    // A cut path would later open another file or none.
    if (stored.size() > FilterTextFilePathUnits) {
        ShowMsgBox(QStringLiteral("Unable to add character filter\fThe path of the selected text file is longer than "
                                  "260 characters."),
                   MB_ICONHAND);
        return nullptr;
    }
    for (const TCharFilterObject *f : textFileFilters) {
        if (f && f->Path() == stored) {
            ShowMsgBox(QStringLiteral("Unable to add character filter\fThe selected text file is already in use by "
                                      "filter entry \"") +
                           Escaped(f->Name()) + QLatin1Char('"'),
                       MB_ICONHAND);
            return nullptr;
        }
    }
    TCharFlagTable table;
    if (!ReadSampleTextFlags(StoredPathToNative(stored), table))
        return nullptr;
    auto filter = NewTextFileFilter(table, textFileFilters);
    filter->SetPath(stored);
    filter->SetName(TextFileFilterName(stored));
    return filter;
}

bool RefreshTextFileFilter(TCharFilterObject &filter)
{
    if (filter.Kind() != cfk_text_file)
        return false;
    const QString native = StoredPathToNative(filter.Path());
    if (!QFileInfo::exists(native)) {
        ShowMsgBox(QStringLiteral("Unable to update character filter\fFile does not exist anymore: \n\n") +
                       Escaped(filter.Path()),
                   MB_ICONHAND);
        return false;
    }
    TCharFlagTable table;
    if (!ReadSampleTextFlags(native, table))
        return false;
    SetRangesFromFlags(filter, table);
    return true;
}

bool UpdateTextSourceFilter(TCharFilterObject &filter, int32_t kind, const TTextEnumerator &texts)
{
    QString name;
    if (kind == cfk_text_messages)
        name = QStringLiteral("Vyla text messages");
    else if (kind == cfk_macro_strings)
        name = QStringLiteral("Vyla macro strings");
    else
        return false;
    if (!texts)
        return false;
    TCharFlagTable table = NewCharFlagTable();
    int index = 0;
    for (bool restart = true;; restart = false) {
        const QString text = texts(restart, index);
        if (text.isEmpty())
            break;
        MarkTextChars(table, text);
    }
    SetRangesFromFlags(filter, table);
    filter.SetName(name);
    filter.SetKind(kind);
    return true;
}
