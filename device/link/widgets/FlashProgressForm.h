#pragma once
// TFlashProgressForm: the one window that shows a transfer job's progress.
// A total bar, in two-bar mode a file bar (SD-card jobs), byte counts, a
// status bar with texts and a busy animation, Cancel and Hide. A transfer
// can run in the background: the form is hidden and the main window's
// status panel shows the progress; a click there brings the form back.
// Everything here runs on the GUI thread; the jobs' workers reach it only
// through their hand-over.
#include "device/session/SessionHooks.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TOfficeStatusBar;

class TFlashProgressForm : public QWidget, public TTransferProgress {
    Q_OBJECT
public:
    // parent: the main window (the form is a tool window above it).
    explicit TFlashProgressForm(QWidget *parent = nullptr);
    ~TFlashProgressForm() override;

    // ---- TTransferProgress
    bool IsJobRunning() const override { return jobActive_; }
    bool IsCancelEnabled() const override;
    void Hide() override;
    void Reopen() override;
    void SetCancelRequested() override { cancelRequested_ = true; }
    void Prepare(bool singleBar) override;
    void Show(bool hidden) override;
    bool HiddenByDefault() const override;
    bool IsShown() const override { return shown_; }
    void SetCaption(const QString &text) override;
    void BeginUpdate() override { ++batch_; }
    void EndUpdate() override;
    void SetTotalPercent(int percent) override;
    void SetFilePercent(int percent) override;
    void SetBytes(uint64_t done, uint64_t total) override;
    void SetStatusText(const QString &text, bool busy) override;
    void SetFileBytes(uint64_t done, uint64_t total) override;
    void SetTotalCaption(const QString &text) override;
    void SetFileCaption(const QString &text) override;
    void SetSecondStatusText(const QString &text) override;
    void SetNote(const QString &text) override;
    bool CancelRequested() const override { return cancelRequested_; }
    void SetCancelEnabled(bool on) override;
    void SetStayOnTop(bool on) override;

    // What the main window does for the background transfer: with popUp the
    // keep-working pop-up shows, and a click on the status panel calls
    // Reopen. OnForeground undoes it.
    std::function<void(bool popUp)> OnToBackground;
    std::function<void()> OnForeground;
    // The session's background-transfer indication (Cancel possible).
    std::function<void(bool on)> OnTransferIndication;
    // Every change of the total percentage (the status panel's progress).
    std::function<void(int percent)> OnTotalPercent;

    // ---- for tests and the main window
    QString TotalProgressText() const;
    QString TotalProcessedText() const;
    QString FileProgressText() const;
    QString NoteText() const;
    QString StatusPanelText(int index) const;
    bool FileBarVisible() const;
    bool StatusAnimating() const;
    int StatusPanel0Width() const;

    // Test window: the tests look inside through these; the program does not call them.
    QProgressBar *TotalBar() const { return totalBar_; }
    bool JobActive() const { return jobActive_; }
    QCheckBox *DisableCheckBox() const { return disableCheckBox_; }

    QPushButton *CancelButton() const { return cancelButton_; }
    TOfficeStatusBar *StatusBar() const { return statusBar_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A panel with a rounded frame and its caption at the top left, painted
    // fresh on every paint.
    class TFramePanel;

    void Refresh(bool redrawFrames);
    void ToBackground(bool popUp);
    void CloseForm();
    void ShowForm();
    void SizeForMode();
    void DisableCheckBoxClick(bool on);

    TFramePanel *totalPanel_ = nullptr;
    TFramePanel *filePanel_ = nullptr;
    QProgressBar *totalBar_ = nullptr;
    QProgressBar *fileBar_ = nullptr;
    QLabel *totalProcessed_ = nullptr;
    QLabel *totalProgress_ = nullptr;
    QLabel *fileProcessed_ = nullptr;
    QLabel *fileProgress_ = nullptr;
    QLabel *fileNote_ = nullptr;
    QWidget *fileDetails_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QPushButton *hideButton_ = nullptr;
    QCheckBox *disableCheckBox_ = nullptr;
    TOfficeStatusBar *statusBar_ = nullptr;

    int batch_ = 0;
    bool refreshing_ = false;
    int totalPercent_ = 0;
    int shownTotalPercent_ = -2;
    uint64_t totalBytes_ = 0;
    QString totalCaption_;
    QString shownTotalCaption_;
    int filePercent_ = 0;
    uint64_t fileBytes_ = 0;
    QString fileCaption_;
    QString shownFileCaption_;
    QString note_ = QStringLiteral("   ");
    QString statusText_;
    QString secondStatusText_;
    bool busy_ = false;
    bool cancelRequested_ = false;
    bool stayOnTop_ = true;
    bool shown_ = false;
    bool jobActive_ = false;
    bool twoBars_ = false;
};
