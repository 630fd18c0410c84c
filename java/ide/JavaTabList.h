#pragma once
// The Java IDE's document area: the open editor tabs as pages of one tab
// widget, their names from the panel id list, and the operations on all of
// them (open, close with its questions, save, save on exit, reload of files
// changed outside).
#include "foundation/ProgramOptions.h"
#include "java/editor/JavaTab.h"
#include "java/editor/text/PanelIdList.h"

#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <vector>

class IJavaDebugSession;
class TFileSelectListForm;
class TJavaProject;

class TJavaTabList : public QTabWidget, public IJavaTabHost {
    Q_OBJECT
public:
    TJavaTabList(IJavaDebugSession &session, TJavaProject *project, QWidget *parent = nullptr);
    ~TJavaTabList() override;

    // The dialogs, replaceable for tests: the open dialog gives the chosen
    // files, the save dialog one name; empty when cancelled.
    std::function<QStringList(const QString &folder)> OpenDialog;
    std::function<QString(const QString &folder, const QString &name)> SaveDialog;
    // Each new tab before it is shown (the IDE's services attach here).
    std::function<void(TJavaTab *tab)> OnTabCreated;
    // Whether unchanged tabs reload without a question.
    bool autoLoadFilesOnGetFocus = JavaOptionDefault(QStringLiteral("AutoLoadFilesOnGetFocus")) != 0;
    // Whether the target runs Java: only then may a file join the App.
    std::function<bool()> IsJavaAvailable;
    // Shows a folder in the desktop's file manager (replaceable for tests).
    std::function<void(const QString &folder)> ExploreFolder;

    // The tab header's menu: remove from or add to the App, the containing
    // folder, close all, close the others. It deletes itself when closed.
    QMenu *BuildTabMenu(TJavaTab *tab);

    // Test window: the tests look inside through these; the program does not call them.
    QMenu *LastTabMenu() const { return tabMenu_; }

    // The hint of a tab's header: its file, "File doesn't exist" or "File
    // not saved yet".
    QString TabHint(const TJavaTab *tab) const;

    TFileSelectListForm &Checklist();
    void SetSession(IJavaDebugSession &session);

    const std::vector<TJavaTab *> &Tabs() const { return tabs_; }
    TJavaTab *GetJavaTab(const QString &path, const QString &name) const;
    TJavaTab *OpenJavaTab(const QString &path, const QString &name = QString());
    TJavaTab *NewJavaTab() { return OpenJavaTab(QString(), QString()); }
    void LoadFilesWithDialog();
    void OpenJavaFiles(const QStringList &paths);
    TJavaTab *GetActiveJavaTab() const;
    void SetLastActiveTab(TJavaTab *tab);
    void SelectTab(TJavaTab *tab);
    // False when the tab stays (debug cursor on it, Cancel, a failed save).
    bool CloseJavaTab(TJavaTab *tab);
    void CloseAllJavaTabs(TJavaTab *keep);
    void CloseActiveTab();
    bool SaveTab(TJavaTab *tab, bool saveAs, bool explicitSave);
    bool SaveActiveFile(bool saveAs);
    int SaveAllOpenFiles(bool includeUntitled);
    int SaveAllOpenFilesOnExit();
    int ReloadJavaTabs();
    const TIDPanelList &PanelIds() const { return ids_; }

    // IJavaTabHost
    TJavaTab *TabOfFile(const QString &path, const TJavaTab *except) override;
    void CloseTabQuietly(TJavaTab *tab) override;
    bool ReplaceFile(const QString &oldPath, const QString &newPath) override;
    QString ProjectFolder() const override;
    int NextUntitledNumber() const override;
    QString AskSaveFileName(const QString &folder, const QString &name) override;

signals:
    void ActiveTabChanged(TJavaTab *tab);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RemoveTab(TJavaTab *tab);
    // The mouse moved onto a header or its hint is about to show: the hint
    // as the disk has the file now, and a file gone from the disk marks its
    // tab modified.
    void HoverTab(int index);

    IJavaDebugSession *session_;
    TJavaProject *project_;
    TIDPanelList ids_;
    std::vector<TJavaTab *> tabs_;
    TJavaTab *lastActive_ = nullptr;
    bool closingAll_ = false;
    TFileSelectListForm *checklist_ = nullptr;
    QPointer<QMenu> tabMenu_;
    int hoveredTab_ = -1;
};
