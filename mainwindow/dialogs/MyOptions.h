#pragma once
// The "Program Options" dialog, and the holder of the option values that
// other parts of the program read (Options()). The values are loaded at
// construction and again before each showing, and written on OK.
#include "foundation/ProgramOptions.h"
#include "mainwindow/dialogs/ProgramOptions.h"
#include "mainwindow/dialogs/SimulatorOptions.h"

#include <QDialog>
#include <array>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;

// The Java IDE's option flags that the Java page edits; the file switches
// start as the option table has them.
struct TJavaOptionFlags {
    bool autoLoadFilesOnGetFocus = JavaOptionDefault(QStringLiteral("AutoLoadFilesOnGetFocus")) != 0;
    bool autoSaveFilesOnLooseFocus = JavaOptionDefault(QStringLiteral("AutoSaveFilesOnLooseFocus")) != 0;
    bool autoSaveFilesOnExit = JavaOptionDefault(QStringLiteral("AutoSaveFilesOnExit")) != 0;
    bool stopDebugOnModify = false;
    bool autoWriteProject = false;
};
class IJavaOptions {
public:
    virtual ~IJavaOptions() = default;
    virtual TJavaOptionFlags JavaFlags() const = 0;
    virtual void SetJavaFlags(const TJavaOptionFlags &flags) = 0;
};

class TMyOptions : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgGeneral = 0, pgFiles = 1, pgUpdate = 2, pgGraphics = 3, pgSimulator = 4, pgJava = 5 };

    explicit TMyOptions(QWidget *parent = nullptr);
    ~TMyOptions() override;
    // The program's instance (the latest one alive), or null.
    static TMyOptions *Instance();

    const TProgramOptions &Options() const { return options_; }

    // Reloads the options, selects page 2 Update, 3 Graphics, 4 Simulator
    // (each only while offered) or else General, and shows the dialog
    // modally; returns its result.
    int ShowPage(int page);

    // Installed by the main window. Without a layout reset the button is
    // disabled; without an update check the Update page is not offered.
    std::function<void()> OnCheckUpdateNow;
    std::function<void()> OnResetWindowLayout;
    // Without an update address and key the Update page says so and its
    // controls are disabled.
    void SetUpdateConfigured(bool configured);
    // The running simulator's settings (the Simulator page is offered
    // while one is set); not owned.
    void SetSimulatorOptions(ISimulatorOptions *sim);
    // The Java IDE's flags (the Java page is offered while set); not owned.
    // Setting them loads the stored values into them.
    void SetJavaOptions(IJavaOptions *java);
    // Which pages the list offers.
    bool IsPageListed(int page) const;
    int CurrentPage() const;
    void SelectPage(int page);

    // Controls, for tests.
    QWidget *Page(int page) const;
    // How the debug log is switched on, and where it is written.
    static QString DebugLogNote();

    // Test window: the tests look inside through these; the program does not call them.
    QLabel *UpdateNotConfiguredLabel() const { return updateNotConfigured_; }
    // The Java page's boxes in page order (the fifth is hidden).
    QCheckBox *JavaBox(int index) const { return javaBoxes_[size_t(index)]; }
    QListWidget *PageList() const { return pageList_; }
    QSpinBox *RecentProjectsEdit() const { return recentProjects_; }
    QSpinBox *RecentPlacesEdit() const { return recentPlaces_; }
    QCheckBox *AutoCheckBox() const { return autoCheck_; }
    QRadioButton *AskRadio() const { return installAsk_; }
    QComboBox *Color8Box() const { return color8_; }
    QComboBox *Dither8Box() const { return dither8_; }
    QRadioButton *TempFilesRadio(int value) const;
    QComboBox *Color16Box() const { return color16_; }
    QComboBox *Dither16Box() const { return dither16_; }
    QLineEdit *PathEdit() const { return pathEdit_; }
    QPushButton *ShowMessagesButton() const { return showMessages_; }
    QPushButton *ResetLayoutButton() const { return resetLayout_; }
    QLabel *DebugLogNoteLabel() const { return debugLogNote_; }
    QPushButton *CheckUpdateButton() const { return checkUpdate_; }

    QPushButton *OkButton() const { return ok_; }
    // The full temporary path (the edit may show it shortened).
    QString TempPathText() const;

    void Ok();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    QWidget *MakeGeneralPage();
    QWidget *MakeFilesPage();
    QWidget *MakeUpdatePage();
    QWidget *MakeGraphicsPage();
    QWidget *MakeSimulatorPage();
    QWidget *MakeJavaPage();
    void Reload();
    TProgramOptions TakeValues();
    void ApplyColorRules();
    void ShowElidedPath();
    void Browse();
    void ShowAllMessagesAgain();
    void CheckUpdateNow();
    void ResetLayout();
    void UpdateListedPages();
    void StepPage(int delta);
    void FocusFirstControl();
    void SyncSimulatorPage();
    void VolumeMoved(int value);
    void MuteToggled(bool muted);
    bool Write(const TProgramOptions &values);

    TProgramOptions options_;
    ISimulatorOptions *sim_ = nullptr;
    IJavaOptions *java_ = nullptr;
    std::array<QCheckBox *, 6> javaBoxes_{};
    void LoadJavaFlags();
    void ShowJavaFlags();
    void WriteJavaFlags();
    TSimulatorSnapshot snapshot_;
    bool snapshotTaken_ = false;
    bool sliderByProgram_ = false;
    QString fullPath_;
    QTimer *toneTimer_ = nullptr;

    QListWidget *pageList_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QPushButton *ok_ = nullptr;
    QLabel *updateNotConfigured_ = nullptr;
    QWidget *updateControls_ = nullptr;
    QPushButton *showMessages_ = nullptr;
    QPushButton *resetLayout_ = nullptr;
    QLabel *debugLogNote_ = nullptr;
    QSpinBox *recentProjects_ = nullptr;
    QSpinBox *recentPlaces_ = nullptr;
    QCheckBox *autoLoad_ = nullptr;
    QCheckBox *autoCheck_ = nullptr;
    QRadioButton *installAuto_ = nullptr;
    QRadioButton *installAsk_ = nullptr;
    QPushButton *checkUpdate_ = nullptr;
    QComboBox *color8_ = nullptr;
    QComboBox *dither8_ = nullptr;
    QComboBox *color16_ = nullptr;
    QComboBox *dither16_ = nullptr;
    QButtonGroup *tempFiles_ = nullptr;
    QLineEdit *pathEdit_ = nullptr;
    QPushButton *browse_ = nullptr;
    QLabel *graphicsInfo_ = nullptr;
    QLabel *tempInfo_ = nullptr;
    QLabel *toneInfo_ = nullptr;
    QCheckBox *noAntiAliasing_ = nullptr;
    QCheckBox *backlight_ = nullptr;
    QSlider *volume_ = nullptr;
    QToolButton *mute_ = nullptr;
    QCheckBox *sineWave_ = nullptr;
};

// The program-wide instance (same as TMyOptions::Instance()).
TMyOptions *MyOptions();
