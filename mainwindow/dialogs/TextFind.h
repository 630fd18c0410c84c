#pragma once
// The program's one find-and-replace dialog, shared by the command editors
// and the Java IDE. It owns no search: the owner installs its callbacks
// before each showing, and the dialog collects the texts and options, calls
// back when the user presses its buttons and remembers options and
// histories in the settings store.
#include "mainwindow/dialogs/TextFindSettings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;

class TTextFind : public QDialog {
    Q_OBJECT
public:
    explicit TTextFind(QWidget *parent = nullptr);
    // Writes the options and histories back.
    ~TTextFind() override;

    void SetReplaceEnabled(bool on);
    void SetFindInFilesEnabled(bool on);
    bool ReplaceEnabled() const { return slots_.ReplaceEnabled(); }
    bool FindInFilesEnabled() const { return slots_.FindInFilesEnabled(); }

    // Each selects its tab and then does what ShowPage does; the result is
    // the dialog's (Accepted/Rejected), or -1 when it was already shown.
    int ShowFind(const QString &text);
    int ShowFindInFiles(const QString &text);
    int ShowReplace(const QString &text);
    int ShowPage(const QString &text);
    void CloseDialog();

    bool GetWrapAround() const;
    bool GetMatchCase() const;
    bool GetSearchUp() const;
    bool GetWholeWords() const;
    bool GetRegularExpression() const;
    bool GetSearchRecursively() const;
    // 0 files of the Java App, 1 a directory, 2 the open Java tabs.
    int SearchWhere() const;

    QString FindText;
    QString Directory;
    QString ReplaceText;

    // firstSearch: a new search starts. True when found.
    std::function<bool(bool firstSearch)> OnFind;
    // True on success.
    std::function<bool(bool replaceAll, bool firstSearch)> OnReplace;
    std::function<void()> OnFindInFiles;
    // Once per close, with the dialog's result.
    std::function<void(TTextFind *sender, int result)> OnDialogClose;

    // The current tab's kind.
    TFindTabSlots::TTab CurrentTab() const;

    // Controls, for the owners' tests.
    QTabBar *Tabs() const { return tabs_; }
    QPushButton *CloseButton() const { return closeButton_; }

    // Test window: the tests look inside through these; the program does not call them.
    const TFindTabSlots &TabSlots() const { return slots_; }
    bool FirstSearch() const { return firstSearch_; }
    QStringList TabTitles() const;
    QComboBox *FindBox() const { return findBox_; }
    QComboBox *ReplaceBox() const { return replaceBox_; }
    QComboBox *DirectoryBox() const { return directoryBox_; }
    QPushButton *FindButton() const { return findButton_; }
    QPushButton *ReplaceButton() const { return replaceButton_; }
    QPushButton *ReplaceAllButton() const { return replaceAllButton_; }
    QRadioButton *WhereButton(int where) const { return where_[where]; }
    QCheckBox *RecursiveBox() const { return recursive_; }
    QCheckBox *MatchCaseBox() const { return matchCase_; }
    QCheckBox *WholeWordsBox() const { return wholeWords_; }
    QCheckBox *WrapBox() const { return wrap_; }
    QCheckBox *RegularExpressionBox() const { return regex_; }

    QRadioButton *UpButton() const { return up_; }
    QRadioButton *DownButton() const { return down_; }

    // The Find Next action (button, Enter in a history box).
    void FindNext();
    void Replace();
    void ReplaceAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RebuildTabs();
    void ShowTab(int index);
    void ToggleTab();
    void SetFirstSearch(bool on);
    void UpdateActions();
    void WhereChanged();
    void Remember(QComboBox *box, QStringList &history);
    static void FillHistory(QComboBox *box, const QStringList &history);
    void ApplyMatchCase();

    TFindTabSlots slots_;
    TTextFindSettings settings_;
    bool firstSearch_ = true;

    QTabBar *tabs_ = nullptr;
    QLabel *replaceLabel_ = nullptr;
    QLabel *directoryLabel_ = nullptr;
    QComboBox *findBox_ = nullptr;
    QComboBox *replaceBox_ = nullptr;
    QComboBox *directoryBox_ = nullptr;
    QGroupBox *directionGroup_ = nullptr;
    QGroupBox *whereGroup_ = nullptr;
    QRadioButton *up_ = nullptr;
    QRadioButton *down_ = nullptr;
    QRadioButton *where_[3] = {nullptr, nullptr, nullptr};
    QCheckBox *recursive_ = nullptr;
    QCheckBox *matchCase_ = nullptr;
    QCheckBox *wholeWords_ = nullptr;
    QCheckBox *wrap_ = nullptr;
    QCheckBox *regex_ = nullptr;
    QPushButton *findButton_ = nullptr;
    QPushButton *replaceButton_ = nullptr;
    QPushButton *replaceAllButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
};

// The program-wide instance (the latest one alive), or null.
TTextFind *TextFind();
