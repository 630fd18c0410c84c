/*
 * Saves a top-level widget's normal rectangle and window state as integers in an INI section and
 * restores them, converting between Qt's logical coordinates and the screen's own pixels.
 * SavePlacement and LoadPlacement each open the store, let OnSave or OnRestore adjust the values
 * while an open flag is set, then close the store through a scope guard, so an exception still
 * releases it. Loading reads every key against a sentinel default and works out which parts exist.
 * It then fits the result to the union of the screens and applies it, or only reports what is
 * stored when a result pointer is given. GetHasData uses that report mode with SizePos forced to
 * spBoth.
 */
#include "ui/dialogs/MyFormSave.h"

#include "foundation/FileVersion.h"
#include "foundation/widgets/WindowHelpers.h"
#include "platform/IniProfile.h"
#include "ui/dialogs/PlacementFit.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace {
// Marks a key as absent or unreadable; a stored INT_MAX reads as absent too.
constexpr int kMissing = INT_MAX;

// The scale of the screen a logical point lies on (the nearest screen's
// when it lies on none).
double ScreenRatioAt(const QPoint &point)
{
    // When the point lies on no screen, the screen with the smallest squared distance is taken. dx
    // and dy are zero along an axis where the point lies within the screen's span, so a point 10
    // left of and 20 above a screen gives 100 + 400 = 500. The squares are taken in 64 bits so
    // that large coordinates cannot overflow.
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen) {
        qint64 best = -1;
        for (QScreen *s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            const qint64 dx = std::max<qint64>({0, g.left() - point.x(), point.x() - g.right()});
            const qint64 dy = std::max<qint64>({0, g.top() - point.y(), point.y() - g.bottom()});
            if (best < 0 || dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                screen = s;
            }
        }
    }
    // Falls back to 1 when there is no screen at all or the ratio is not positive.
    return screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
}
} // namespace

TMyFormSave::TMyFormSave(QWidget *owner) : QObject(nullptr), form_(owner)
{
    // The owner must be a top-level window and may hold only one direct child of this type;
    // setParent comes after the check, so findChild cannot find this object itself.
    if (!owner || !owner->isWindow())
        throw EFormSaveError("Control parent must be a form!");
    if (owner->findChild<TMyFormSave *>(QString(), Qt::FindDirectChildrenOnly))
        throw EFormSaveError("The form already contains a TFormSize component");
    setParent(owner);
}

TMyFormSave::~TMyFormSave()
{
    // Destroyed with the form (QWidget deletes its children while its own
    // geometry is still there): the last chance to store its placement.
    if (SizePos != spNone && form_) {
        try {
            SaveRectAndState(NormalRect(form_), FormState(form_));
        } catch (...) {
            // A destructor must not throw; a refused write keeps the old file.
        }
    }
}

QRect TMyFormSave::NormalRect(const QWidget *form)
{
    // normalGeometry is used only for a maximised, minimised or full-screen window, and only when
    // it is valid; otherwise the current geometry is taken as the normal one.
    if (form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        const QRect normal = form->normalGeometry();
        if (normal.isValid())
            return normal;
    }
    return form->geometry();
}

int TMyFormSave::FormState(const QWidget *form)
{
    const Qt::WindowStates s = form->windowState();
    // Minimised wins when both flags are set, and full screen is stored as maximised.
    if (s & Qt::WindowMinimized)
        return fsMinimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return fsMaximized;
    return fsNormal;
}

QRect TMyFormSave::DesktopRect()
{
    QRect desktop;
    // Unites the full screen geometries rather than the available areas, so task bars lie inside;
    // with no screens the result is an empty QRect.
    for (QScreen *screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    return desktop;
}

// Never below 1, even when Qt reports no screens.
int TMyFormSave::MonitorCount() { return std::max<int>(1, int(QGuiApplication::screens().size())); }

// ------------------------------------------------------------ storage

bool TMyFormSave::OpenRegIni(bool forReading)
{
    // Reentry from OnSave or OnRestore: while the matching flag is set the profile from the outer
    // call is still open, so nothing is reopened.
    if ((forReading && openForReading_) || (!forReading && openForWriting_))
        return true;
    // The registry location only reports whether a key is named; ReadInteger and WriteInteger then
    // return defaults and write nothing.
    if (Location == slRegistry)
        return !RegistryKey.isEmpty();
    if (Location != slIniFile || IniFileName.isEmpty() || IniFileSection.isEmpty())
        return false;
    // With RelativPath the name is resolved against the program folder; QDir::filePath returns an
    // absolute name unchanged.
    const QString path = RelativPath ? QDir(GetProgramFolder()).filePath(IniFileName) : IniFileName;
    ini_ = std::make_unique<TIniProfile>(path);
    return true;
}

void TMyFormSave::CloseRegIni() { ini_.reset(); }

// There is no registry here: any location but the INI file reads the
// defaults and writes nothing.
int TMyFormSave::ReadInteger(const QString &name, int defaultValue)
{
    if (Location != slIniFile || !ini_)
        return defaultValue;
    // Empty, non-numeric or out-of-range text reads as the default: " 42 " gives 42 after
    // trimming, while "3000000000" gives the default.
    const QString text = ini_->ReadString(IniFileSection, name, QString()).trimmed();
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return int(value);
}

void TMyFormSave::WriteInteger(const QString &name, int value)
{
    if (Location == slIniFile && ini_)
        ini_->WriteString(IniFileSection, name, QString::number(value));
}

// ------------------------------------------------------------ save and load

void TMyFormSave::SavePlacement()
{
    if (OnBeginSave)
        OnBeginSave(this);
    if (!form_)
        return;
    SaveRectAndState(NormalRect(form_), FormState(form_));
}

void TMyFormSave::SaveRectAndState(const QRect &rect, int state)
{
    // When saving is off or the store cannot be opened, nothing is written and no guard is made.
    if (SizePos == spNone || !OpenRegIni(false))
        return;
    // Clears the write flag and closes the store on every exit, including an exception thrown by
    // OnSave.
    struct Closer {
        TMyFormSave *self;
        ~Closer()
        {
            self->openForWriting_ = false;
            self->CloseRegIni();
        }
    } closer{this};
    QRect bounds = rect;
    int savedState = state;
    TSizePos doSave = SizePos;
    // OnSave may change the rectangle, the state and which parts are written; the flag lets its
    // own reads and writes reuse the open store.
    if (OnSave) {
        openForWriting_ = true;
        OnSave(this, bounds, savedState, doSave);
        openForWriting_ = false;
    }
    // In the screen's own pixels: the same numbers at any scale factor.
    const QRect pixels = LogicalToScreenPixels(bounds, CurrentScreenScales());
    if (doSave == spPosOnly || doSave == spBoth) {
        WriteInteger(QStringLiteral("Left"), pixels.left());
        WriteInteger(QStringLiteral("Top"), pixels.top());
    }
    // Width, height, state and scale are written together, so the size written here always comes
    // with its state.
    if (doSave == spSizeOnly || doSave == spBoth) {
        WriteInteger(QStringLiteral("Width"), pixels.width());
        WriteInteger(QStringLiteral("Height"), pixels.height());
        WriteInteger(QStringLiteral("State"), savedState);
        // The scale is the one at the rectangle's centre, rounded to a whole percent: a ratio of
        // 1.25 gives 125.
        WriteInteger(QStringLiteral("ScalePercent"), int(ScreenRatioAt(bounds.center()) * 100 + 0.5));
    }
}

void TMyFormSave::LoadPlacement(TSizePos *hasDataOut)
{
    if (SizePos == spNone || !form_ || !OpenRegIni(true))
        return;
    // Clears the read flag and closes the store on every exit, including an exception from
    // OnRestore.
    struct Closer {
        TMyFormSave *self;
        ~Closer()
        {
            self->openForReading_ = false;
            self->CloseRegIni();
        }
    } closer{this};

    const int left = ReadInteger(QStringLiteral("Left"), kMissing);
    const int top = ReadInteger(QStringLiteral("Top"), kMissing);
    const int width = ReadInteger(QStringLiteral("Width"), kMissing);
    const int height = ReadInteger(QStringLiteral("Height"), kMissing);
    int storedState = ReadInteger(QStringLiteral("State"), kMissing);
    // A scale from 25 to 1000 %; anything else is no scale of ours.
    const int scale = ReadInteger(QStringLiteral("ScalePercent"), 100);
    // A stored 150 gives 1.5, while 0 or 2000 gives 1.0; this is set even when the size is not
    // restored.
    storedRatio_ = scale >= 25 && scale <= 1000 ? scale / 100.0 : 1.0;
    const bool hasPos = left != kMissing && top != kMissing;
    // A size counts only together with its state, because the three are written together.
    const bool hasSize = width != kMissing && height != kMissing && storedState != kMissing;
    // For example, Left and Top present but Width missing gives spPosOnly.
    TSizePos hasData = hasPos ? (hasSize ? spBoth : spPosOnly) : (hasSize ? spSizeOnly : spNone);
    TSizePos doRestore = SizePos;
    TDefPosition defPosition = DefPosition;
    // A state outside 0 to 2, including kMissing, becomes normal; hasSize was decided before this,
    // so a missing state still means no size.
    if (storedState < fsNormal || storedState > fsMaximized)
        storedState = fsNormal;

    const QRect current = NormalRect(form_);
    const int formState = FormState(form_);
    TPlacementRect r = TPlacementRect::FromQRect(current);
    const bool usePos = hasPos && (doRestore == spPosOnly || doRestore == spBoth);
    const bool useSize = hasSize && (doRestore == spSizeOnly || doRestore == spBoth);
    // The stored numbers are the screen's pixels; the missing ones are the
    // form's own.
    const std::vector<TScreenScale> screens = CurrentScreenScales();
    // Parts that are not restored are taken from the form's current rectangle in screen pixels, so
    // the conversion back to logical coordinates treats all four numbers alike.
    const QRect currentPixels = LogicalToScreenPixels(current, screens);
    const QRect stored = ScreenPixelsToLogical(usePos ? left : currentPixels.left(), usePos ? top : currentPixels.top(),
                                               useSize ? width : currentPixels.width(),
                                               useSize ? height : currentPixels.height(), screens);
    if (usePos) {
        r.left = stored.left();
        r.top = stored.top();
    }
    int state = formState;
    if (useSize) {
        // The stored size is widened to 64 bits before it is added, so a large left plus a large
        // width cannot overflow int.
        r.right = r.left + int64_t(stored.width());
        r.bottom = r.top + int64_t(stored.height());
        state = storedState;
    } else {
        // Without a stored size, the current logical size is kept at the position, which may be
        // new.
        r.right = r.left + current.width();
        r.bottom = r.top + current.height();
    }
    // The rectangle is fitted to the union of all screens before OnRestore sees it.
    QRect bounds = FitToDesktop(r, DesktopRect(), MonitorCount());

    if (OnRestore) {
        openForReading_ = true;
        // The handler may adjust the bounds, the state, the default position and what is restored;
        // hasData is passed by value, so the handler cannot change it.
        OnRestore(this, bounds, state, defPosition, doRestore, hasData);
        openForReading_ = false;
    }
    // If the handler narrowed the restore to position only, the size and state fall back to the
    // form's current ones.
    if (doRestore == spPosOnly) {
        bounds.setSize(current.size());
        state = formState;
    }
    if (!hasDataOut) {
        if (doRestore != spNone && hasData != spNone) {
            // A maximised, minimised or full-screen window is returned to the normal state first,
            // so that the geometry is set on the normal window.
            if (form_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
                form_->setWindowState(Qt::WindowNoState);
            form_->setGeometry(bounds);
        }
        // A minimised start may have no way back without a task bar: only a
        // maximised state is brought back.
        if ((doRestore == spSizeOnly || doRestore == spBoth) && state != formState && hasData != spNone)
            form_->setWindowState(state == fsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
        // The default position is applied only when nothing is stored; dpNoChange skips it.
        if (hasData == spNone && defPosition != dpNoChange)
            ApplyDefaultPosition(defPosition);
    } else {
        *hasDataOut = hasData;
    }
}

TMyFormSave::TSizePos TMyFormSave::GetHasData()
{
    const TSizePos saved = SizePos;
    // SizePos is forced to spBoth so that the early return on spNone cannot stop the read; the old
    // value is put back on both the normal path and the exception path.
    SizePos = spBoth;
    TSizePos hasData = spNone;
    try {
        LoadPlacement(&hasData);
    } catch (...) {
        SizePos = saved;
        throw;
    }
    SizePos = saved;
    return hasData;
}

void TMyFormSave::ApplyDefaultPosition(TDefPosition position)
{
    QRect area;
    if (position == dpScreenCenter) {
        // Screen centre uses the available area of the form's screen, or of the primary screen
        // when the form has none.
        QScreen *screen = form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    } else if (position == dpDesktopCenter) {
        area = DesktopRect();
    }
    // The other positions leave the placement to the window manager.
    if (area.isEmpty())
        return;
    QRect g = form_->geometry();
    // Only the position changes: the form keeps its size and is centred on the area.
    g.moveCenter(area.center());
    form_->move(g.topLeft());
}
