#pragma once
// The rich hint a control carries: a title, note lines in mini-HTML and a
// picture. Outside text in a hint is escaped by whoever puts it there.
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

struct TRichHintInfo {
    QString Title;
    QStringList Notes;
    QPixmap Picture;
    bool IsEmpty() const { return Title.isEmpty() && Notes.isEmpty() && Picture.isNull(); }
    // The notes as one block of mark-up, lines joined by line breaks.
    QString NotesMarkup() const { return Notes.join(QStringLiteral("<br>")); }
    bool operator==(const TRichHintInfo &o) const
    {
        return Title == o.Title && Notes == o.Notes && Picture.cacheKey() == o.Picture.cacheKey();
    }
};
Q_DECLARE_METATYPE(TRichHintInfo)

// Copies the hint into the widget; a later change of the source changes
// nothing. An empty hint removes it.
void SetOfficeHint(QObject *widget, const TRichHintInfo &info);
TRichHintInfo OfficeHint(const QObject *widget);
bool HasOfficeHint(const QObject *widget);

// Cancels the hint that is showing, if the hint window is installed.
void CancelOfficeHint();
// The hint window registers how it cancels; null removes it.
void SetOfficeHintCanceller(std::function<void()> cancel);

// The owner of a rich hint: the office controls derive from it.
class TOfficeHintOwner {
public:
    virtual ~TOfficeHintOwner() = default;
    TRichHintInfo OfficeHint() const { return hint_; }
    void SetOfficeHint(const TRichHintInfo &info);

protected:
    explicit TOfficeHintOwner(QObject *self) : self_(self) {}

private:
    QObject *self_;
    TRichHintInfo hint_;
};
