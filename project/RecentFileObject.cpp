/*
 * Converts a recent-file entry to and from its one-line text form "path|stamp>kind?stuck". A stamp
 * read from text is kept as date, time and the moment TLocalOffsets computes; a stamp set in code
 * is kept as a QDateTime. ParseText validates the parts from the end of the text before it changes
 * any member, and then calls SetPath to split the path into folder and file name. ToText writes
 * the same form back and gives empty text for entries that IsValid rejects.
 */
#include "project/RecentFileObject.h"

#include "foundation/KnownFolders.h"
#include "foundation/LocalClock.h"

namespace {

// The day-count origin of the stored form; a time stamp there means none.
const QDateTime &NoTime()
{
    // Both IsValid and ParseText treat this midnight as "no stamp".
    static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0, 0));
    return origin;
}

// Two-digit fields at the given places of a text of exactly that length:
// the written form "dd-MM-yyyy HH:mm:ss" and its date alone. False for
// anything else, which the general parser below then reads.
bool ReadDigits(const QChar *s, int from, int count, int &value)
{
    value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

bool ReadWrittenWallClock(QStringView text, QDate &date, QTime &time, bool &parsed)
{
    const qsizetype n = text.size();
    // Only lengths 10 and 19 can be the written form; any other length goes to the general parser.
    if (n != 10 && n != 19)
        return false;
    const QChar *s = text.data();
    int day, month, year;
    if (s[2] != u'-' || s[5] != u'-' || !ReadDigits(s, 0, 2, day) || !ReadDigits(s, 3, 2, month) ||
        !ReadDigits(s, 6, 4, year))
        return false;
    int hour = 0, minute = 0, second = 0;
    if (n == 19 && (s[10] != u' ' || s[13] != u':' || s[16] != u':' || !ReadDigits(s, 11, 2, hour) ||
                    !ReadDigits(s, 14, 2, minute) || !ReadDigits(s, 17, 2, second)))
        return false;
    // The calendar and the clock refuse what the parser would refuse.
    date = QDate(year, month, day);
    time = QTime(hour, minute, second);
    // This returns true even for an impossible date, so "31-02-2024" is rejected outright instead
    // of being parsed again.
    parsed = date.isValid() && time.isValid();
    return true;
}

// The date and time a stored stamp names, before any zone is applied.
bool ReadWallClock(QStringView text, QDate &date, QTime &time)
{
    bool parsed = false;
    if (ReadWrittenWallClock(text, date, time, parsed))
        return parsed;
    // In the general form the date comes before the first blank, and a missing time means
    // midnight.
    const qsizetype blank = text.indexOf(u' ');
    const QStringView datePart = blank < 0 ? text : text.first(blank);
    date = QDate::fromString(datePart.toString(), QStringLiteral("d-M-yyyy"));
    if (!date.isValid())
        return false;
    time = QTime(0, 0, 0);
    if (blank >= 0) {
        time = QTime::fromString(text.sliced(blank + 1).toString(), QStringLiteral("H:m:s"));
        if (!time.isValid())
            return false;
    }
    return true;
}

QString StampText(QDate date, QTime time)
{
    QString text = date.toString(QStringLiteral("dd-MM-yyyy"));
    // Midnight is written without a time, which matches how the reader treats a missing time, so
    // the round trip keeps the value.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += u' ' + time.toString(QStringLiteral("HH:mm:ss"));
    return text;
}

} // namespace

std::unique_ptr<TRecentFileObject> TRecentFileObject::FromText(QString text, TLocalOffsets *offsets)
{
    // An entry is returned even when parsing fails; callers check IsValid.
    auto entry = std::make_unique<TRecentFileObject>();
    entry->ParseText(std::move(text), offsets);
    return entry;
}

bool TRecentFileObject::IsValid() const
{
    // Stamps read from text count as valid without further checks; stamps set in code must be
    // valid and must not be the origin.
    return !Path.isEmpty() && (FRead || (FStamp.isValid() && FStamp != NoTime()));
}

QDateTime TRecentFileObject::TimeStamp() const { return FRead ? QDateTime(FDate, FTime) : FStamp; }

void TRecentFileObject::SetTimeStamp(const QDateTime &time)
{
    FStamp = time;
    FRead = false;
    FMoment = time.isValid() ? time.toMSecsSinceEpoch() : NoMoment;
}

QString TRecentFileObject::TimeStampText(const QDateTime &time) { return StampText(time.date(), time.time()); }

bool TRecentFileObject::ParseText(QString text, TLocalOffsets *offsets)
{
    if (text.isEmpty())
        return false;
    // The path may hold any of the separators; the parts behind it cannot.
    const QStringView all(text);
    // The text is scanned backwards for '?', then '>' before it, then '|' before that. This lets
    // the path itself contain all three characters: in "a|b.vyp|12-03-2024>1?0" the path is
    // "a|b.vyp".
    const qsizetype question = all.lastIndexOf(u'?');
    if (question < 0)
        return false;
    const qsizetype greater = all.lastIndexOf(u'>', question);
    if (greater < 0)
        return false;
    const qsizetype bar = all.lastIndexOf(u'|', greater);
    if (bar < 0)
        return false;
    const QStringView dateText = all.sliced(bar + 1, greater - bar - 1);
    const QStringView kindText = all.sliced(greater + 1, question - greater - 1);
    const QStringView stuckText = all.sliced(question + 1);
    if (kindText.size() != 1 || stuckText.size() != 1)
        return false;
    const char16_t kind = kindText[0].unicode();
    if (kind < u'0' || kind > u'1')
        return false;
    const char16_t stuck = stuckText[0].unicode();
    if (stuck != u'0' && stuck != u'1')
        return false;
    QDate date;
    QTime time;
    if (!ReadWallClock(dateText, date, time))
        return false;
    TLocalOffsets own;
    // Default offsets are used when none are passed. With no moment, the stamp falls back to a
    // plain QDateTime, which is rejected if invalid or the origin.
    const std::optional<int64_t> moment = (offsets ? *offsets : own).Moment(date, time);
    QDateTime made;
    if (!moment) {
        made = QDateTime(date, time);
        if (!made.isValid() || made == NoTime())
            return false;
    }
    // Members change only after every check has passed, so a failed parse leaves the entry as it
    // was.
    Kind = kind - u'0';
    Stuck = stuck == u'1';
    text.truncate(bar);
    SetPath(std::move(text));
    if (moment) {
        // The QDateTime is cleared because TimeStamp rebuilds it from FDate and FTime while FRead
        // is set.
        FStamp = QDateTime();
        FRead = true;
        FDate = date;
        FTime = time;
        FMoment = *moment;
    } else {
        SetTimeStamp(made);
    }
    return true;
}

QString TRecentFileObject::ToText() const
{
    if (!IsValid())
        return QString();
    // A path holding CR, LF or NUL gives no text, which keeps the result on one line.
    for (QChar c : Path)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return QString();
    return QStringLiteral("%1|%2>%3?%4")
        .arg(Path, FRead ? StampText(FDate, FTime) : TimeStampText(FStamp), QString::number(Kind),
             QString::number(Stuck ? 1 : 0));
}

void TRecentFileObject::SetPath(QString path)
{
    Path = std::move(path);
    // Trailing slashes are trimmed but a lone "/" is kept, so "/a/" becomes "/a".
    while (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    const qsizetype slash = Path.lastIndexOf(u'/');
    if (slash < 0) {
        FileName = Path;
        Folder.clear();
    } else {
        FileName = Path.mid(slash + 1);
        // A file at the root, such as "/x", gets folder "/". A path without any slash gets an
        // empty folder.
        Folder = slash == 0 ? QStringLiteral("/") : Path.left(slash);
    }
    // Without KnownFolders the raw folder is shown.
    DisplayFolder = KnownFolders ? KnownFolders->GetDisplayPath(Folder) : Folder;
}
