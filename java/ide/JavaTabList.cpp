/*
 * Manages the editor's Java source tabs: it opens and selects tabs, closes them with save prompts,
 * saves one or all, reloads files changed on disk, sets hover hints and builds each tab's context
 * menu. The tabs_ vector mirrors the widget's pages, ids_ holds their names, and lastActive_
 * tracks the active tab, and ActiveTabChanged is emitted whenever lastActive_ changes. Dialogs and
 * the file manager are reached through replaceable std::function members set in the constructor. A
 * single checklist form, created lazily, serves both the exit-save prompt and the reload prompt.
 */
#include "java/ide/JavaTabList.h"

#include "foundation/FolderUtils.h"
#include "foundation/DialogFolders.h"
#include "foundation/HtmlEscape.h"
#include "foundation/UserInteraction.h"
#include "java/debug_session/JavaDebugSession.h"
#include "java/debugger/widgets/FileSelectListForm.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/text/TabRules.h"
#include "java/model/JavaProject.h"
#include "ui/FileDialogScope.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>

#include <algorithm>

// The session is kept as a pointer so SetSession can swap it later; project_ may be null, and
// every use below checks it first.
TJavaTabList::TJavaTabList(IJavaDebugSession &session, TJavaProject *project, QWidget *parent)
    : QTabWidget(parent), session_(&session), project_(project)
{
    setObjectName("SpaceZone");
    setMovable(true);
    setUsesScrollButtons(true);
    setTabsClosable(true);
    setDocumentMode(true);
    // The close button goes through CloseJavaTab, so modified files are prompted for; pages that
    // are not TJavaTab are ignored.
    connect(this, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (auto *tab = qobject_cast<TJavaTab *>(widget(index)))
            CloseJavaTab(tab);
    });
    // Keeps lastActive_ in step with the bar's own choice, including mouse clicks.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (auto *tab = qobject_cast<TJavaTab *>(widget(index)))
            SetLastActiveTab(tab);
    });
    ExploreFolder = [](const QString &folder) { ::ExploreFolder(folder); };
    tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Off any tab, tabAt gives -1 and widget(-1) gives null, so the menu only appears over a tab.
    connect(tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (auto *tab = qobject_cast<TJavaTab *>(widget(tabBar()->tabAt(pos))))
            BuildTabMenu(tab)->popup(tabBar()->mapToGlobal(pos));
    });
    // Without tracking, MouseMove would reach eventFilter only while a button is held.
    tabBar()->setMouseTracking(true);
    tabBar()->installEventFilter(this);
    // A cancelled dialog yields an empty list, which OpenJavaFiles treats as nothing to open.
    OpenDialog = [this](const QString &folder) {
        TFileDialogScope scope;
        return QFileDialog::getOpenFileNames(this, tr("Load Java File"), folder,
                                             tr("Java Files (*.java);;All Files (*)"));
    };
    SaveDialog = [this](const QString &folder, const QString &name) {
        TFileDialogScope scope;
        return QFileDialog::getSaveFileName(this, tr("Save Java File"), folder + QLatin1Char('/') + name,
                                            tr("Java Files (*.java)"));
    };
}

TJavaTabList::~TJavaTabList()
{
    // The bar outlives this body until the base destructor runs, so the filter is dropped first to
    // keep its events from reaching a half-destroyed object.
    tabBar()->removeEventFilter(this);
}

TFileSelectListForm &TJavaTabList::Checklist()
{
    // Built on first use and parented to the top-level window, which then owns it.
    if (!checklist_)
        checklist_ = new TFileSelectListForm(window());
    return *checklist_;
}

void TJavaTabList::SetSession(IJavaDebugSession &session)
{
    // Open tabs' frames follow the new session; tabs opened later get session_ in OpenJavaTab.
    session_ = &session;
    for (TJavaTab *tab : tabs_)
        tab->Frame()->SetSession(session);
}

TJavaTab *TJavaTabList::GetJavaTab(const QString &path, const QString &name) const
{
    // With both keys empty nothing matches, instead of matching an untitled tab with an empty
    // name.
    if (path.isEmpty() && name.isEmpty())
        return nullptr;
    // For each tab the name is tried before the path, and the first tab matching either one wins.
    for (TJavaTab *tab : tabs_) {
        if (!name.isEmpty() && tab->objectName() == name)
            return tab;
        if (!path.isEmpty() && tab->GetFileName() == path)
            return tab;
    }
    return nullptr;
}

TJavaTab *TJavaTabList::OpenJavaTab(const QString &rawPath, const QString &name)
{
    // The path is normalised first so the lookup compares the same form that the new tab stores.
    const QString path = FullSourcePath(rawPath);
    if (TJavaTab *tab = GetJavaTab(path, name)) {
        SelectTab(tab);
        return tab;
    }
    // The id is reserved before construction; if the tab throws, the id is released and the error
    // passes on.
    const QString id = ids_.Add(name);
    TJavaTab *tab = nullptr;
    try {
        tab = new TJavaTab(*this, *session_, id, path, this);
    } catch (...) {
        ids_.Remove(id);
        throw;
    }
    // The tab joins tabs_ before OnTabCreated, so the callback already sees it in the list.
    tabs_.push_back(tab);
    if (OnTabCreated)
        OnTabCreated(tab);
    const int index = addTab(tab, tab->Caption());
    setTabToolTip(index, TabHint(tab));
    // The indexOf check covers a caption change from a tab that has already left the widget.
    connect(tab, &TJavaTab::CaptionChanged, this, [this](TJavaTab *t) {
        const int i = indexOf(t);
        if (i >= 0) {
            setTabText(i, t->Caption());
            setTabToolTip(i, TabHint(t));
        }
    });
    if (session_->IsDebugging())
        session_->MarkCodeLinesOfFile(path, false, false);
    SelectTab(tab);
    // Typing goes on in the new tab, not on the button that made it.
    if (isVisible())
        tab->GetMemo()->setFocus();
    return tab;
}

void TJavaTabList::LoadFilesWithDialog()
{
    // Without a project the start folder is derived from an empty folder.
    if (OpenDialog)
        OpenJavaFiles(OpenDialog(DialogStartFolder(ProjectFolder())));
}

void TJavaTabList::OpenJavaFiles(const QStringList &paths)
{
    try {
        // Only paths whose kind is ".java" open: for a.java, b.txt, c.java only a and c get tabs.
        for (const QString &path : paths)
            if (TJavaProject::GetFileKind(path) == QLatin1String(".java"))
                OpenJavaTab(path);
    } catch (const std::exception &) {
        // The first file that cannot be opened ends the list.
    }
}

TJavaTab *TJavaTabList::GetActiveJavaTab() const
{
    if (tabs_.empty())
        return nullptr;
    // A recorded active tab is preferred over whatever page the widget happens to show.
    if (lastActive_)
        return lastActive_;
    return qobject_cast<TJavaTab *>(currentWidget());
}

void TJavaTabList::SetLastActiveTab(TJavaTab *tab)
{
    // Selecting a tab fires currentChanged, which calls back here with the same tab; this check
    // keeps ActiveTabChanged to one emission.
    if (lastActive_ == tab)
        return;
    lastActive_ = tab;
    emit ActiveTabChanged(tab);
}

void TJavaTabList::SelectTab(TJavaTab *tab)
{
    if (!tab)
        return;
    setCurrentWidget(tab);
    SetLastActiveTab(tab);
}

bool TJavaTabList::CloseJavaTab(TJavaTab *tab)
{
    // Tabs outside this list are refused, and so is a tab whose frame holds the debug cursor.
    if (!tab || std::find(tabs_.begin(), tabs_.end(), tab) == tabs_.end())
        return false;
    if (tab->Frame()->DebugCursorLine() >= 0)
        return false;
    if (tab->IsModified()) {
        const QString text =
            tab->IsUntitled()
                ? tr("New file has been created or modified\fDo you want to save the file?")
                : tr("Open file has been modified\fFile: \"%1\" was modified.\n\nDo you want to save the file?")
                      .arg(EscapeHtml(tab->GetFileName()));
        // During close-all no Cancel is offered, so every tab gets answered on its own.
        const int answer =
            ShowMsgBox(text, (closingAll_ ? MB_YESNO : MB_YESNOCANCEL) | MB_ICONQUESTION);
        int saved = 0;
        if (answer == IDYES) {
            // The save dialog appears when the tab is untitled or its file is gone from disk.
            const bool dialog = tab->IsUntitled() || !QFileInfo::exists(tab->GetFileName());
            saved = tab->SaveFile(QString(), dialog, true);
        }
        // ClosesAfterAnswer decides from the answer and the save result whether the tab still
        // closes.
        if (!ClosesAfterAnswer(answer, saved))
            return false;
    }
    RemoveTab(tab);
    return true;
}

void TJavaTabList::RemoveTab(TJavaTab *tab)
{
    // The tab's name and the debugger's references to it are released before the page goes.
    ids_.Remove(tab->objectName());
    session_->ReleaseEditorReferences(tab);
    const int index = indexOf(tab);
    const bool wasActive = lastActive_ == tab;
    if (wasActive)
        lastActive_ = nullptr;
    tabs_.erase(std::remove(tabs_.begin(), tabs_.end(), tab), tabs_.end());
    // The neighbour is picked by index before removal: with A, B, C, closing B (1) selects A (0),
    // and closing A (0) selects B (1).
    if (wasActive && ids_.Size() != 0 && index >= 0) {
        // The one before, or the next when it was the first.
        const int neighbour = index > 0 ? index - 1 : 1;
        if (auto *next = qobject_cast<TJavaTab *>(widget(neighbour)))
            SelectTab(next);
    }
    removeTab(indexOf(tab));
    tab->hide();
    // Deletion is deferred so the tab outlives signal handlers still running on it, such as the
    // close-button lambda.
    tab->deleteLater();
    // If no neighbour took over, the widget's current page becomes active; an empty list reports
    // null instead.
    if (!lastActive_ && !tabs_.empty())
        SetLastActiveTab(qobject_cast<TJavaTab *>(currentWidget()));
    else if (tabs_.empty())
        emit ActiveTabChanged(nullptr);
}

void TJavaTabList::CloseAllJavaTabs(TJavaTab *keep)
{
    // Marking keep active first means removing the others never moves the active tab.
    if (keep)
        SetLastActiveTab(keep);
    closingAll_ = true;
    // A copy is iterated because CloseJavaTab erases from tabs_; tabs close from last to first.
    const std::vector<TJavaTab *> all = tabs_;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (*it != keep)
            CloseJavaTab(*it);
    closingAll_ = false;
}

void TJavaTabList::CloseActiveTab()
{
    CloseJavaTab(GetActiveJavaTab());
}

bool TJavaTabList::SaveTab(TJavaTab *tab, bool saveAs, bool explicitSave)
{
    if (!tab)
        return false;
    // A titled file saves in place unless Save As is asked; an untitled one always goes through
    // the dialog. Only a result of 6 counts as saved.
    if (!saveAs && !tab->IsUntitled())
        return tab->Save(explicitSave) == 6;
    return tab->SaveFile(QString(), true, explicitSave) == 6;
}

bool TJavaTabList::SaveActiveFile(bool saveAs)
{
    return SaveTab(GetActiveJavaTab(), saveAs, true);
}

int TJavaTabList::SaveAllOpenFiles(bool includeUntitled)
{
    // Returns 0 without saving while any modal dialog or the checklist is up, otherwise 1 whatever
    // the individual saves gave.
    if (QApplication::activeModalWidget() || (checklist_ && checklist_->isVisible()))
        return 0;
    for (TJavaTab *tab : std::vector<TJavaTab *>(tabs_)) {
        if (tab->IsUntitled() && !includeUntitled)
            continue;
        if (tab->IsModified())
            SaveTab(tab, tab->IsUntitled(), false);
    }
    return 1;
}

int TJavaTabList::SaveAllOpenFilesOnExit()
{
    // Untitled tabs are listed by caption and others by path, the same key used below to read the
    // checked state.
    TFileSelectListForm &list = Checklist();
    if (list.isVisible())
        return 0;
    bool any = false;
    for (TJavaTab *tab : tabs_)
        if (tab->IsModified()) {
            list.AddFile(tab->IsUntitled() ? tab->Caption() : tab->GetFileName());
            any = true;
        }
    if (!any)
        return 0;
    const int answer = list.Open(tr("Save modified files?"));
    // Any answer but yes goes back to the caller untouched.
    if (answer != IDYES)
        return answer;
    bool allSaved = true;
    for (TJavaTab *tab : std::vector<TJavaTab *>(tabs_)) {
        const bool untitled = tab->IsUntitled();
        if (!list.IsFileChecked(untitled ? tab->Caption() : tab->GetFileName()))
            continue;
        // The first failed save stops the loop and leaves the later files unsaved.
        if (!SaveTab(tab, untitled, true)) {
            allSaved = false;
            break;
        }
    }
    return ExitAnswerAfterSaves(answer, allSaved);
}

int TJavaTabList::ReloadJavaTabs()
{
    TFileSelectListForm &list = Checklist();
    if (list.isVisible())
        return 0;
    bool listed = false;
    for (TJavaTab *tab : std::vector<TJavaTab *>(tabs_)) {
        // Only tabs for which CheckFileTimestamp returns true are considered.
        if (!tab->CheckFileTimestamp())
            continue;
        // A modified tab is always listed for the user instead of reloaded, so its edits are not
        // replaced without a prompt.
        if (!autoLoadFilesOnGetFocus || tab->IsModified()) {
            list.AddFile(tab->GetFileName());
            listed = true;
        } else {
            try {
                tab->ReloadFile();
            } catch (const std::exception &) {
                // A file that went unreadable keeps its tab's text.
            }
        }
    }
    if (!listed)
        return 0;
    // Returns 0 when the user declines, and 1 once the reload pass has run.
    if (list.Open(tr("Reload externally modified files?")) != IDYES)
        return 0;
    for (TJavaTab *tab : std::vector<TJavaTab *>(tabs_))
        if (!tab->IsUntitled() && list.IsFileChecked(tab->GetFileName())) {
            try {
                tab->ReloadFile();
            } catch (const std::exception &) {
            }
        }
    return 1;
}

TJavaTab *TJavaTabList::TabOfFile(const QString &path, const TJavaTab *except)
{
    for (TJavaTab *tab : tabs_)
        if (tab != except && !path.isEmpty() && tab->GetFileName() == path)
            return tab;
    return nullptr;
}

void TJavaTabList::CloseTabQuietly(TJavaTab *tab)
{
    // Closes without any save prompt, dropping unsaved edits.
    tab->SetModified(false);
    RemoveTab(tab);
}

bool TJavaTabList::ReplaceFile(const QString &oldPath, const QString &newPath)
{
    // Without a project the replacement counts as done.
    return !project_ || project_->ReplaceFile(oldPath, newPath);
}

QString TJavaTabList::ProjectFolder() const
{
    return project_ ? project_->GetProjectFolder() : QString();
}

int TJavaTabList::NextUntitledNumber() const
{
    // Each tab gives whether it is titled and its caption; the free function picks the number.
    std::vector<TTabNameInfo> infos;
    for (const TJavaTab *tab : tabs_)
        infos.push_back({!tab->IsUntitled(), tab->Caption()});
    return ::NextUntitledNumber(infos);
}

QString TJavaTabList::AskSaveFileName(const QString &folder, const QString &name)
{
    return SaveDialog ? SaveDialog(folder, name) : QString();
}

QString TJavaTabList::TabHint(const TJavaTab *tab) const
{
    if (!tab)
        return QString();
    if (tab->IsUntitled())
        return tr("File not saved yet");
    return QFileInfo::exists(tab->GetFileName()) ? tab->GetFileName() : tr("File doesn't exist");
}

void TJavaTabList::HoverTab(int index)
{
    auto *tab = qobject_cast<TJavaTab *>(widget(index));
    if (!tab)
        return;
    // Tabs with no file on disk get their caption marked each time the hover lands on them.
    if (tab->IsUntitled() || !QFileInfo::exists(tab->GetFileName()))
        tab->MarkCaptionModified();
    setTabToolTip(index, TabHint(tab));
}

bool TJavaTabList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabBar()) {
        if (event->type() == QEvent::MouseMove) {
            const int index = tabBar()->tabAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            // The hover refresh runs only when the pointer crosses onto a different tab.
            if (index != hoveredTab_) {
                hoveredTab_ = index;
                HoverTab(index);
            }
        } else if (event->type() == QEvent::Leave) {
            // Resetting lets re-entering the same tab refresh its hint.
            hoveredTab_ = -1;
        } else if (event->type() == QEvent::ToolTip) {
            // The file may have gone or come back since the mouse arrived;
            // the bar shows the hint set here.
            HoverTab(tabBar()->tabAt(static_cast<QHelpEvent *>(event)->pos()));
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

QMenu *TJavaTabList::BuildTabMenu(TJavaTab *tab)
{
    // Only one tab menu exists at a time; the previous one is deleted before the next is built.
    delete tabMenu_;
    auto *menu = new QMenu(tabBar());
    tabMenu_ = menu;
    menu->setObjectName(QStringLiteral("RightMouseClickTabAPM"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The tab may close while the menu is open; the guard then turns every action into a no-op.
    QPointer<TJavaTab> guard(tab);
    auto item = [&](const char *name, const QString &caption, std::function<void(TJavaTab &)> run) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        // guard and run are copied in, since the action outlives this call.
        connect(action, &QAction::triggered, this, [guard, run] {
            if (guard)
                run(*guard);
        });
        return action;
    };
    QAction *remove = item("RemoveFromProjectMI", tr("&Remove From Java App"), [this](TJavaTab &t) {
        if (project_)
            project_->RemoveFile(t.GetFileName());
    });
    QAction *add = item("AddToProjectMI", tr("&Add To Java App"), [this](TJavaTab &t) {
        if (!project_)
            return;
        // A file the disk does not hold is saved first, through the dialog.
        if (!QFileInfo::exists(t.GetFileName()) && t.SaveFile(QString(), true, false) != 6)
            return;
        // Reached for a file already on disk or just saved through the dialog with a result of 6.
        project_->AddJavaSourceFile(t.GetFileName());
    });
    menu->addSeparator();
    item("OpenContainingFolderMI", tr("&Open Containing Folder"), [this](TJavaTab &t) {
        // An untitled tab has no folder, so nothing opens.
        const QString folder = t.IsUntitled() ? QString() : QFileInfo(t.GetFileName()).absolutePath();
        if (!folder.isEmpty() && ExploreFolder)
            ExploreFolder(folder);
    });
    item("CloseAllJavaTabsMI", tr("&Close All"), [this](TJavaTab &) { CloseAllJavaTabs(nullptr); });
    item("CloseOthersMI", tr("C&lose Others"), [this](TJavaTab &t) { CloseAllJavaTabs(&t); });
    // Remove for a file of the App; add for another one while the target
    // runs Java; neither without an App.
    const bool app = project_ && project_->HasJavaApp();
    const bool inApp = app && !tab->IsUntitled() && project_->IsProjectFile(tab->GetFileName());
    remove->setEnabled(inApp);
    // Add stays enabled when IsJavaAvailable is unset, and otherwise follows its answer.
    add->setEnabled(app && !inApp && (!IsJavaAvailable || IsJavaAvailable()));
    return menu;
}
