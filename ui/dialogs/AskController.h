#pragma once
// The question which controller model of the QKT63xx family a project is
// meant for, when its file names only the family. The answer is kept as the
// most recent choice ("NewProject"/"MostRecentQKT63xx"); with "Don't ask me
// this question again" ticked ("Messages"/"AskRecentQKT63xx") that choice is
// returned without asking.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class THtmlLabel;

class TAskController : public QDialog {
    Q_OBJECT
public:
    // The data role of a model entry that holds its status caption.
    static constexpr int StatusRole = Qt::UserRole + 1;

    explicit TAskController(QWidget *owner);

    // Set by the caller before showing, read afterwards.
    int ModelId = 38;
    // The note's "Settings page" link closed the dialog.
    bool SettingsRequested = false;

    // Drop-down position for a model id (0 for 39 and 55, 2 for 35, 3 for 32,
    // 1 for every other id) and the model id a position stands for (-1 outside 0 ... 3).
    static int PositionForModel(int modelId);
    static int ModelForPosition(int position);
    static QString MostRecentCaption();

    QPushButton *OkButton() const { return okButton_; }
    THtmlLabel *TheHTMLabel() const { return theLabel_; }

    // Test window: the tests look inside through these; the program does not call them.
    QComboBox *Controller() const { return controller_; }
    QCheckBox *DontAskAgainCB() const { return dontAskAgain_; }
    THtmlLabel *NoteHTMLabel() const { return noteLabel_; }

    QLabel *IconImage() const { return icon_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void FormCloseQuery();
    void NoteHTMLabelAnchorClick(const QString &href);

    QLabel *icon_ = nullptr;
    THtmlLabel *theLabel_ = nullptr;
    THtmlLabel *noteLabel_ = nullptr;
    QComboBox *controller_ = nullptr;
    QCheckBox *dontAskAgain_ = nullptr;
    QPushButton *okButton_ = nullptr;
    bool closeHandled_ = false;
};

// The model for a project that names only the family: the most recent one
// when the user asked not to be asked again, else the user's choice in the
// dialog (owner: the main window when null). openSettings tells whether the
// user asked for the settings page.
int AskController(bool &openSettings, QWidget *owner = nullptr);
