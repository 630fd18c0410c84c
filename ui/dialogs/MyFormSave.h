#pragma once
// Stores a window's position, size and state in a section of an INI file and
// restores them. A form's own values beside them (the font dialog's panel
// sizes) go into the same section through the settings store. Attached to a
// top-level widget (a "form"); the placement is saved once more when the form
// is destroyed, while SizePos is not spNone. The program's forms keep SizePos at
// spNone and switch it on just around LoadFormSettings and SaveFormSettings.
// Position and size are stored in the screen's own pixels, so that runs at
// different scale factors share them; OnSave and OnRestore see Qt's logical
// coordinates, as the form does. With the size goes the screen's scale it
// was written at ("ScalePercent"), so that a restore at another scale can
// tell how large the window was for its content (StoredPixelRatio).
//
// All reading and writing goes through TIniProfile, which takes the same lock
// and atomic rename as the settings store, because both write "Config.ini".
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;
class TIniProfile;

class TMyFormSave : public QObject {
    Q_OBJECT
public:
    enum TSizePos { spNone, spPosOnly, spSizeOnly, spBoth };
    enum TDefPosition { dpDesigned, dpDefault, dpDefaultPosOnly, dpDefaultSizeOnly, dpScreenCenter, dpDesktopCenter, dpNoChange };
    enum TLocation { slRegistry, slIniFile };
    // Window state as stored: 0 normal, 1 minimised, 2 maximised.
    enum TFormState { fsNormal = 0, fsMinimized = 1, fsMaximized = 2 };

    class EFormSaveError : public std::runtime_error {
    public:
        explicit EFormSaveError(const char *text) : std::runtime_error(text) {}
    };

    using TRestoreEvent = std::function<void(TMyFormSave *sender, QRect &bounds, int &state, TDefPosition &defPosition,
                                             TSizePos &doRestore, TSizePos hasData)>;
    using TSaveEvent = std::function<void(TMyFormSave *sender, QRect &bounds, int &state, TSizePos &doSave)>;
    using TNotifyEvent = std::function<void(TMyFormSave *sender)>;

    // Throws EFormSaveError when the owner is not a window or already holds one.
    explicit TMyFormSave(QWidget *owner);
    ~TMyFormSave() override;

    TSizePos SizePos = spNone;
    TDefPosition DefPosition = dpNoChange;
    QString RegistryKey;
    QString IniFileName;
    TLocation Location = slRegistry;
    QString IniFileSection;
    bool RelativPath = true;
    TRestoreEvent OnRestore;
    TSaveEvent OnSave;
    TNotifyEvent OnBeginSave;

    QWidget *Form() const { return form_; }
    // The screen's scale the stored size was written at, read by the last
    // load (1 when the store does not say: older stores were written at
    // 100 %).
    double StoredPixelRatio() const { return storedRatio_; }

    void SavePlacement();
    // With hasData given nothing is applied to the form; what is stored comes back through it.
    void LoadPlacement(TSizePos *hasData);
    void SaveFormSettings() { SavePlacement(); }
    void LoadFormSettings() { LoadPlacement(nullptr); }
    TSizePos GetHasData();

    // The normal-state rectangle and the state the form would be saved with.
    static QRect NormalRect(const QWidget *form);
    static int FormState(const QWidget *form);
    // The union of the screens' geometries and the screen count.
    static QRect DesktopRect();
    static int MonitorCount();

private:
    bool OpenRegIni(bool forReading);
    void CloseRegIni();
    int ReadInteger(const QString &name, int defaultValue);
    void WriteInteger(const QString &name, int value);
    void ApplyDefaultPosition(TDefPosition position);
    void SaveRectAndState(const QRect &rect, int state);

    QPointer<QWidget> form_;
    std::unique_ptr<TIniProfile> ini_;
    double storedRatio_ = 1.0;
    bool openForReading_ = false;
    bool openForWriting_ = false;
};
