#pragma once
// The question before saving several selected graphics or fonts: each item
// through its own save dialog, or all into one folder (bulk export) and, for
// graphics, in which format. The folder and the formats are remembered per
// kind in the settings store ("GraphicExport", "FontExport").
#include "graphics/files/ExportNames.h"

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVariantAnimation;
class THtmlLabel;

struct TMultipleExportChoice {
    bool bulk = false;
    // 0 bitmap (".bmp"), 1 image file (".vyi"); -1 for fonts.
    int staticFormat = -1;
    int animatedFormat = -1;
    QString path;
};

class TMultipleExportForm : public QDialog {
public:
    // kind: ekGraphic or ekFont; count: the number of selected items.
    TMultipleExportForm(QWidget *owner, int count, int kind);
    ~TMultipleExportForm() override;

    // Shows the dialog modally over the main window; false when cancelled.
    // For graphics the formats are always 0 or 1.
    static bool Execute(int kind, int count, TMultipleExportChoice &choice);
    static QString GetGraphicsFolder() { return ::GetGraphicsFolder(); }
    static QString GetFontsFolder() { return ::GetFontsFolder(); }

    // Called with the dialog just before it runs modally (tests drive it).
    static inline std::function<void(TMultipleExportForm &)> OnExecute;

    int Kind() const { return kind_; }

    // Test window: the tests look inside through these; the program does not call them.
    QString ExportPath() const { return exportPath_; }

    TMultipleExportChoice Choice() const;

    // The OK button's checks; true when the dialog may close with OK (the
    // settings are then written).
    bool OkButtonClick();
    // Shows or hides the folder part; with sliding, a short animation.
    void ShowBottomPanel(bool slide);
    // The path edit's focus steps: full text while editing, else elided.
    void ExportPathEnter();
    void ExportPathExit();
    void ExportPathButtonClick();

    // Controls (object names as the dialog's).
    THtmlLabel *TheHTMLabel = nullptr;
    QLabel *IconImage = nullptr;
    QRadioButton *StoreSingleRB = nullptr, *StoreBulkRI = nullptr;
    QWidget *TopPanel = nullptr, *BottomPanel = nullptr, *ComboBoxPanel = nullptr, *ButtonPanel = nullptr;
    QComboBox *StaticGraphicsACB = nullptr, *AnimatedGraphicsACB = nullptr;
    QLabel *PathLabel = nullptr;
    QLineEdit *ExportPathAEB = nullptr;
    QToolButton *ExportPathButton = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetClientHeight(int bottomHeight);
    QString SectionName() const;
    QString Noun() const;

    int kind_ = ekGraphic;
    QString exportPath_;
    bool editing_ = false;
    int bottomHeight_ = 0;
    QVariantAnimation *slide_ = nullptr;
};
