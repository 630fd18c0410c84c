/*
 * Binds the Java page's named kit actions and views to one Java IDE frame. The watch actions call
 * the frame's watch view. The console view and the frame share one TConsole on the device console
 * channel. The IDE's place, class and source lookups go to the running debugger or to the built
 * App's debug file. The device link and F1 are wired to the frame as well. Every callback holds a
 * QPointer to the frame and does nothing once the frame is gone.
 */
#include "mainwindow/java_page/JavaPageViews.h"

#include "device/link/Comm.h"
#include "device/link/LinkHooks.h"
#include "java/debugger/Console.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/TraceLookup.h"
#include "java/editor/JavaClassList.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaWatchView.h"
#include "java/ide/JavaEditorViews.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaProject.h"
#include "ui/kit/Actions.h"

#include <QPointer>

void InstallJavaViews(TJavaIDEFrame &frame, const std::map<QString, TKitAction *> &actions)
{
    QPointer<TJavaIDEFrame> guard(&frame);
    // Names missing from the map give null, so an action the window lacks is simply left unbound.
    auto find = [&](const char *name) -> TKitAction * {
        const auto it = actions.find(QString::fromLatin1(name));
        return it == actions.end() ? nullptr : it->second;
    };
    // The watch list's commands act on its selection; Delete keeps the
    // rule it has.
    auto watch = [&](const char *name, void (TJavaWatchView::*run)(), bool rule) {
        TKitAction *action = find(name);
        if (!action)
            return;
        action->OnExecute = TNotifyEvent([guard, run](QObject *) {
            if (guard)
                (guard->Ide().WatchView()->*run)();
        });
        // Only actions with a rule get an OnUpdate; Delete's existing OnUpdate is not replaced.
        if (rule) {
            const QString key = QString::fromLatin1(name);
            action->OnUpdate = TNotifyEvent([guard, action, key](QObject *) {
                action->setEnabled(guard && guard->Enabled(key));
            });
        }
    };
    watch("AddWatchA", &TJavaWatchView::AddWatch, true);
    watch("EditWatchA", &TJavaWatchView::EditSelected, true);
    watch("EnableSuspendWatchA", &TJavaWatchView::ToggleSelected, true);
    watch("OpenInspectMenuA", &TJavaWatchView::OpenInspectMenu, true);
    watch("DeleteWatchA", &TJavaWatchView::DeleteSelected, false);

    // The device console writes into the Console panel; the panel's menu
    // and keys reach it.
    TJavaIDE &ide = frame.Ide();
    TJavaConsoleView *view = ide.ConsoleView();
    // OnGoing, ClearConsole and ReopenConsoleChannel hold the console strongly, so it lives as
    // long as any of them; the weakly held callbacks do nothing after that.
    auto console = std::make_shared<TConsole>(view, TComm::ConsoleChannel());
    view->OnGoing = [console] { console->AttachMemo(nullptr); };
    view->OnCleared = [weak = std::weak_ptr<TConsole>(console)] {
        if (auto c = weak.lock())
            c->Clear();
    };
    view->OnAutoscroll = [weak = std::weak_ptr<TConsole>(console)](bool on) {
        if (auto c = weak.lock())
            c->SetAutoscroll(on);
    };
    QPointer<TJavaConsoleView> viewGuard(view);
    frame.ClearConsole = [console, viewGuard] {
        console->Clear();
        if (viewGuard)
            viewGuard->Clear();
    };
    frame.FlushConsoleText = [weak = std::weak_ptr<TConsole>(console)] {
        if (auto c = weak.lock())
            c->Flush();
    };
    // Closes the current channel first, if there is one, so Open starts again; the result is
    // Open's.
    frame.ReopenConsoleChannel = [console] {
        if (TComm *channel = console->Channel())
            channel->Close();
        return console->Open();
    };
    // The console's counter lines name their place, by the session's debug
    // information while one runs and by the built App's otherwise.
    auto trace = std::make_shared<TJavaTraceLookup>(&frame.Project());
    ide.DescribePC = [guard, trace](quint32 pc) {
        if (!guard)
            return QString();
        if (guard->Debugger().IsDebugging())
            return guard->Debugger().DescribePC(int32_t(pc));
        return trace->Describe(guard->Project().GetDebugFileName(), int32_t(pc));
    };
    ide.ClassName = [guard, trace](quint32 offset) {
        if (!guard)
            return QString();
        if (guard->Debugger().IsDebugging())
            return guard->Debugger().ClassNameAt(int32_t(offset));
        return trace->ClassNameAt(guard->Project().GetDebugFileName(), int32_t(offset));
    };
    ide.ClassSourcePath = [guard, trace](const QString &className) {
        // Unlike the two lookups above, the source path always comes from the built App's file,
        // even while debugging.
        return guard ? trace->SourceOf(guard->Project().GetDebugFileName(), className) : QString();
    };
    // The views start with no debugger bridge until a session installs one.
    ide.SetViewsDebugger(nullptr);

    // The device link reopens the console after a reconnection.
    TJavaLinkHooks link = JavaLinkHooks();
    link.reopenConsole = [guard] {
        if (guard)
            guard->ReopenConsole();
    };
    SetJavaLinkHooks(link);

    // F1: the completion's page of the active editor, while help exists.
    if (TKitAction *help = find("GetHelpA")) {
        help->OnExecute = TNotifyEvent([guard](QObject *) {
            if (!guard)
                return;
            if (TJavaTab *tab = guard->Ide().Tabs()->GetActiveJavaTab())
                tab->Frame()->ShowCompletionDocumentation();
        });
        // Without a help service the action is hidden; enabling it also needs the frame alive and
        // its own rule.
        help->OnUpdate = TNotifyEvent([guard, help](QObject *) {
            const bool bound = bool(JavaHelpService());
            help->setVisible(bound);
            help->setEnabled(bound && guard && guard->Enabled(QStringLiteral("GetHelpA")));
        });
    }
}
