#include "project/RecentFileObject.h"

#include "foundation/KnownFolders.h"

namespace {

// The day-count origin of the stored form; a time stamp there means none.
const QDateTime &NoTime()
{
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

bool ParseWrittenTimeStamp(const QString &text, QDateTime &out, bool &parsed)
{
    const qsizetype n = text.size();
    if (n != 10 && n != 19)
        return false;
    const QChar *s = text.constData();
    int day, month, year;
    if (s[2] != u'-' || s[5] != u'-' || !ReadDigits(s, 0, 2, day) || !ReadDigits(s, 3, 2, month) ||
        !ReadDigits(s, 6, 4, year))
        return false;
    int hour = 0, minute = 0, second = 0;
    if (n == 19 && (s[10] != u' ' || s[13] != u':' || s[16] != u':' || !ReadDigits(s, 11, 2, hour) ||
                    !ReadDigits(s, 14, 2, minute) || !ReadDigits(s, 17, 2, second)))
        return false;
    // The calendar and the clock refuse what the parser would refuse.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    parsed = date.isValid() && time.isValid();
    if (parsed) {
        out = QDateTime(date, time);
        parsed = out.isValid();
    }
    return true;
}

bool ParseTimeStamp(const QString &text, QDateTime &out)
{
    bool parsed = false;
    if (ParseWrittenTimeStamp(text, out, parsed))
        return parsed;
    const qsizetype blank = text.indexOf(u' ');
    const QString datePart = blank < 0 ? text : text.left(blank);
    const QDate date = QDate::fromString(datePart, QStringLiteral("d-M-yyyy"));
    if (!date.isValid())
        return false;
    QTime time(0, 0, 0);
    if (blank >= 0) {
        time = QTime::fromString(text.mid(blank + 1), QStringLiteral("H:m:s"));
        if (!time.isValid())
            return false;
    }
    out = QDateTime(date, time);
    return out.isValid();
}

} // namespace

TRecentFileObject TRecentFileObject::FromText(const QString &text)
{
    TRecentFileObject entry;
    entry.ParseText(text);
    return entry;
}

bool TRecentFileObject::IsValid() const
{
    return !Path.isEmpty() && TimeStamp.isValid() && TimeStamp != NoTime();
}

QString TRecentFileObject::TimeStampText(const QDateTime &time)
{
    QString text = time.date().toString(QStringLiteral("dd-MM-yyyy"));
    const QTime t = time.time();
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += u' ' + t.toString(QStringLiteral("HH:mm:ss"));
    return text;
}

bool TRecentFileObject::ParseText(const QString &text)
{
    if (text.isEmpty())
        return false;
    // The path may hold any of the separators; the parts behind it cannot.
    const qsizetype question = text.lastIndexOf(u'?');
    if (question < 0)
        return false;
    const qsizetype greater = text.lastIndexOf(u'>', question);
    if (greater < 0)
        return false;
    const qsizetype bar = text.lastIndexOf(u'|', greater);
    if (bar < 0)
        return false;
    const QString path = text.left(bar);
    const QString dateText = text.mid(bar + 1, greater - bar - 1);
    const QString kindText = text.mid(greater + 1, question - greater - 1);
    const QString stuckText = text.mid(question + 1);
    if (kindText.size() != 1 || stuckText.size() != 1)
        return false;
    QDateTime time;
    if (!ParseTimeStamp(dateText, time) || time == NoTime())
        return false;
    const char16_t kind = kindText[0].unicode();
    if (kind < u'0' || kind > u'1')
        return false;
    const char16_t stuck = stuckText[0].unicode();
    if (stuck != u'0' && stuck != u'1')
        return false;
    Kind = kind - u'0';
    Stuck = stuck == u'1';
    SetPath(path);
    TimeStamp = time;
    return true;
}

QString TRecentFileObject::ToText() const
{
    if (!IsValid())
        return QString();
    for (QChar c : Path)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return QString();
    return QStringLiteral("%1|%2>%3?%4")
        .arg(Path, TimeStampText(TimeStamp), QString::number(Kind), QString::number(Stuck ? 1 : 0));
}

void TRecentFileObject::SetPath(const QString &path)
{
    Path = path;
    while (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    const qsizetype slash = Path.lastIndexOf(u'/');
    if (slash < 0) {
        FileName = Path;
        Folder.clear();
    } else {
        FileName = Path.mid(slash + 1);
        Folder = slash == 0 ? QStringLiteral("/") : Path.left(slash);
    }
    DisplayFolder = KnownFolders ? KnownFolders->GetDisplayPath(Folder) : Folder;
}
