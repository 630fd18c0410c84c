#pragma once
// Java sources on disk: read as UTF-8 (a byte-order mark is dropped), held
// with CR LF line ends, written as UTF-8 without mark through a temporary
// file, so a failed write leaves the old file as it was.
#include <QString>
#include <cstdint>

enum class TSourceRead { Ok, NotUtf8, Failed };

// The largest source the editor opens; larger files are refused before
// anything is allocated.
constexpr int64_t MaxJavaSourceBytes = 64ll * 1024 * 1024;

// Not UTF-8: the text holds the bytes decoded with replacements, for
// showing read-only. Failed: `error` says why and the text is empty.
TSourceRead ReadJavaSource(const QString &path, QString &text, QString &error);
// Every line, the last one too, ends with CR LF.
bool WriteJavaSource(const QString &path, const QString &text, QString &error);
// Any mix of CR LF, LF and CR made CR LF.
QString ToCrLf(const QString &text);

// A file's modification time to the nanosecond and its size: a change from
// outside within the same second still shows, as a later time or, for the
// same time, another size.
struct TFileStamp {
    int64_t time = 0;
    int64_t size = -1;
    bool valid = false;
};
TFileStamp ReadFileStamp(const QString &path);
bool IsNewerStamp(const TFileStamp &recorded, const TFileStamp &current);

// "Motor" → "Motor.java"; a name with an extension stays.
QString WithJavaExtension(const QString &path);
// Absolute and clean, links left as they are.
QString FullSourcePath(const QString &path);
