#pragma once
// The update wizard: what the program update found, the download's total
// and file progress, and the restart. It knows nothing of updating; the
// program update sets its texts, numbers and state and installs the
// callbacks of its buttons.
#include "mainwindow/update/UpdateWizard.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class THtmlLabel;
class TUpdateBoxHeader;

class TUpdateForm : public QDialog, public IUpdateWizard {
public:
    enum TPage { pgInformation = 0, pgWhatsNew = 1, pgProgress = 2 };

    explicit TUpdateForm(QWidget *parent = nullptr);
    ~TUpdateForm() override;

    void BeginUpdate() override;
    void EndUpdate() override;
    void ResetProgress() override;
    void SetTitle(const QString &text) override;
    void SetDescription(const QString &text) override;
    void SetHint(const QString &text) override;
    void SetComponents(const QStringList &components) override;
    void SetWhatsNew(const QString &markdown) override;
    void SetTotalCaption(const QString &text) override;
    void SetFileCaption(const QString &text) override;
    void SetTotalPercent(int percent) override;
    void SetFilePercent(int percent) override;
    void SetTotalBytes(qint64 bytes) override;
    void SetFileBytes(qint64 bytes) override;
    void SetState(int state) override;
    int State() const override { return state_; }
    bool IsShown() const override { return shown_; }
    void ShowWizard() override;
    void CloseWizard() override;
    void BringToTop() override;

    // Title and description as the labels get them: every line break
    // becomes "<BR>" (LF CR first, then LF, then CR).
    static QString LineBreaksToHtml(const QString &text);

    // For tests.
    QPushButton *CloseButton() const { return close_; }
    int CurrentPage() const;
    THtmlLabel *DescriptionLabel() const { return description_; }
    QProgressBar *TotalBar() const { return totalBar_; }

    // Test window: the tests look inside through these; the program does not call them.
    QPushButton *StartButton() const { return start_; }
    THtmlLabel *TitleLabel() const { return title_; }
    THtmlLabel *HintLabel() const { return hint_; }
    QListWidget *ComponentList() const { return list_; }
    QLabel *ComponentLabel() const { return listLabel_; }
    QTextBrowser *WhatsNewBox() const { return whatsNew_; }
    QLabel *TotalPercentLabel() const { return totalPercent_; }
    QLabel *FilePercentLabel() const { return filePercent_; }
    QLabel *TotalBytesLabel() const { return totalBytes_; }
    QLabel *FileBytesLabel() const { return fileBytes_; }
    QString TotalCaption() const { return totalCaption_; }
    QString FileCaption() const { return fileCaption_; }

    // How often the window's content was refreshed.
    int RefreshCount() const { return refreshCount_; }

    // Escape and the window's close act as the close button.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void Changed();
    void Refresh(bool full);
    void StartClicked();
    void CloseClicked();
    void LinkClicked(const QString &link);

    QStackedWidget *pages_ = nullptr;
    THtmlLabel *title_ = nullptr;
    THtmlLabel *description_ = nullptr;
    QLabel *listLabel_ = nullptr;
    QListWidget *list_ = nullptr;
    THtmlLabel *hint_ = nullptr;
    THtmlLabel *whatsNewHint_ = nullptr;
    QTextBrowser *whatsNew_ = nullptr;
    TUpdateBoxHeader *totalHeader_ = nullptr;
    TUpdateBoxHeader *fileHeader_ = nullptr;
    QProgressBar *totalBar_ = nullptr;
    QProgressBar *fileBar_ = nullptr;
    QLabel *totalPercent_ = nullptr;
    QLabel *filePercent_ = nullptr;
    QLabel *totalBytes_ = nullptr;
    QLabel *fileBytes_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *close_ = nullptr;

    QString titleText_, descriptionText_, hintText_, whatsNewText_;
    QStringList components_;
    QString totalCaption_, fileCaption_;
    int totalPercentValue_ = 0, filePercentValue_ = 0;
    qint64 totalBytesValue_ = 0, fileBytesValue_ = 0;
    int state_ = wsInitial;
    int shownState_ = wsInitial;
    bool shown_ = false;
    int updateDepth_ = 0;
    bool pending_ = false;
    bool fullPending_ = false;
    int refreshCount_ = 0;
};
