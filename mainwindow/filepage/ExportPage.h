#pragma once
// The File view's Export page: the open project as a raw image for a chosen
// controller, either the raw flash image (".vylp-rflash") or the raw
// application data (".vyd"), without touching the project file. While the
// user chooses, the target model follows the chosen controller so that the
// figures on the right are computed for it; every export attempt puts the
// earlier target back.
#include <QWidget>
#include <functional>
#include <map>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTimer;
class TDevice;
class TEEProm;
class TProject;

// Makes family and model the target and recomputes the project's figures;
// a project the user had not changed stays unmodified, as only a view of
// it changed.
void SetTargetKeepingModified(TDevice &device, TEEProm *eeprom, int family, int model);

class TExportPage : public QWidget {
    Q_OBJECT
public:
    enum { KindRawFlash = 1, KindData = 2 };
    // The information rows on the right.
    enum { InfoController, InfoColor, InfoBigFonts, InfoAAFonts, InfoUniFonts, InfoFlash, InfoSdCard, InfoJava };

    explicit TExportPage(QWidget *parent = nullptr);

    void SetTargetObjects(TDevice *device, TEEProm *eeprom, TProject *project);
    // The title for the project, the checked choices applied again.
    void UpdateExportHeader();
    void RefreshExportChoices();
    void ApplyExportChoice(int group, int tag);
    // Auto-Set, then the export; both put the saved target back through OnRestoreTarget.
    bool RunAutoSet();
    void ExportButtonClick();
    void Relayout(int width, int height);
    void IdleUpdate();

    QRadioButton *ControllerButton(int tag) const;
    QLabel *Title() const { return title_; }
    QPushButton *AutoSetButton() const { return autoSet_; }

    // Test window: the tests look inside through these; the program does not call them.
    int ExportKind() const { return kind_; }
    QRadioButton *FlashingButton() const { return flashing_; }
    QLabel *Status(int row) const;
    QLabel *Mark(int row) const;
    bool IsRowShown(int row) const;
    QRadioButton *KindButton(int tag) const;
    // The caption of the controller Auto-Set found flashes red six times.
    bool IsFlashing() const;

    // The dialog's file type and suffix for a kind.
    static QString FilterOf(int kind);
    static QString SuffixOf(int kind);

    // Asks for the file: start folder, proposed name, kind; empty = cancel.
    // Default: one file dialog titled "Export Project" with the kind's filter.
    std::function<QString(const QString &folder, const QString &name, int kind)> AskFileName;
    std::function<void()> OnRestoreTarget;
    // The device session: idle, and the identified model.
    std::function<bool()> IsLinkIdle;
    std::function<bool(int &model)> IdentifyModel;

private:
    // fine: nothing here stops the export; present: the controller has it.
    void SetRow(int row, const QString &status, bool fine, bool present = true);
    QString DefaultFileName() const;

    TDevice *device_ = nullptr;
    TEEProm *eeprom_ = nullptr;
    TProject *project_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *description_ = nullptr;
    QWidget *left_ = nullptr;
    QScrollArea *leftScroll_ = nullptr;
    QWidget *right_ = nullptr;
    QButtonGroup *kinds_ = nullptr;
    QButtonGroup *controllers_ = nullptr;
    QPushButton *autoSet_ = nullptr;
    QPushButton *exportButton_ = nullptr;
    std::map<int, std::tuple<QLabel *, QLabel *, QLabel *>> rows_; // caption, status, mark
    int kind_ = KindData;
    int model_ = 38;
    bool applying_ = false;
    int lastIdle_ = -1;
    QTimer *flashTimer_ = nullptr;
    QRadioButton *flashing_ = nullptr;
    int flashStep_ = 0;
};
