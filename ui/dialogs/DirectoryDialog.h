#pragma once
// The folder chooser: the desktop's folder picker where the platform theme
// provides one, Qt's own otherwise (its "new folder" button creates
// folders). One instance lives for the whole program; TDirDialog reaches it.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QFileDialog>

class TDirectoryDialog : public QObject {
    Q_OBJECT
public:
    explicit TDirectoryDialog(QObject *parent = nullptr);
    ~TDirectoryDialog() override;
    // The program's instance (the first one alive), or null.
    static TDirectoryDialog *Instance();

    // Shows the picker and waits; true when the user confirmed a folder.
    bool Execute();
    QString GetDirectory() const { return directory_; }
    void SetDirectory(const QString &path) { directory_ = path; }
    // Kept; the system picker shows its own title, so it is not seen.
    void SetPrompt(const QString &text) { prompt_ = text; }

    // Test window: the tests look inside through these; the program does not call them.
    QString Prompt() const { return prompt_; }
    // True while Execute runs: the main window then accepts no handed-over files.
    bool Executing() const { return executing_; }

    // Qt's own dialog instead of the desktop's (tests, desktops without one).
    bool UseNativeDialog = true;
    // The dialog while Execute runs.
    QFileDialog *CurrentDialog() const { return current_; }

private:
    QString directory_;
    QString prompt_;
    bool executing_ = false;
    QPointer<QFileDialog> current_;
};

// What other forms create and call: forwards to the one TDirectoryDialog.
class TDirDialog {
public:
    bool Execute();
    QString GetDirectory() const;
    void SetDirectory(const QString &path);
    void SetPrompt(const QString &text);

private:
    static TDirectoryDialog &Dialog();
};
