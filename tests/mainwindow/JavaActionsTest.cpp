// The Java page's commands in the real main window: the App tree with its
// menus, edits and drags, new class files from the templates, removing
// and cleaning the App, the rules under the project write's lock, and an
// App built by javac and the class linker, written into the real
// simulator and started there.
#include "device/ethernet/Ethernet.h"
#include "device/link/LinkHooks.h"
#include "document/Project.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "device/session/DeviceComm.h"
#include "java/build/JavaCompiler.h"
#include "foundation/MyRegistry.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/ide/JavaProjectTree.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaError.h"
#include "java/model/JavaBinary.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "java/panels/OutputPanel.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/StatusFormat.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/java_page/JavaPageCommands.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/ribbon/DockLayouts.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"
#include "project/EEProm.h"
#include "ui/kit/GlowButton.h"
#include "protocol/java_debug/DebugPackets.h"
#include "ui/kit/PickerControls.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include "MainWindowFixture.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/dialogs/FileKinds.h"
#include "foundation/DialogFolders.h"
#include "foundation/FileNames.h"
#include "tests/mainwindow/DialogTestSupport.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/ethernet/EthernetPanel.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/device/usb/ScriptedUsbBus.h"
#include "tests/java/JavaTestSupport.h"
#include "mainwindow/device_page/DevicePage.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QCheckBox>
#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QListWidget>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QTabBar>
#include <QMimeData>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QTest>
#include <QUrl>
#include <QtEndian>
#include <map>
#include <mutex>


using vylatest::WaitUntil;

namespace {

QString Sample(const char *name) { return vylatest::CopyOfSample(QString::fromLatin1(name)); }

bool Carries(const QStringList &requests, const QString &body)
{
    for (const QString &r : requests)
        if (r.endsWith("[AA]" + body))
            return true;
    return false;
}

// The real javac and class linker as the App's builder for as long as it
// lives; the App's own builder is given back when it goes.
struct TRealCompiler {
    TJavaProject &app;
    IJavaBuilder *own;
    TJavaCompiler compiler;
    TRealCompiler(TJavaProject &app, TJavaBinariesVector &binaries, std::mutex &mutex, IBuildOutput *output)
        : app(app), own(app.Builder()),
          compiler(app, binaries, mutex, output, vylatest::ProgramDir() + "/JavaLib")
    {
        compiler.SetLinkerProgram(vylatest::ProgramDir() + "/VylaClassLinker");
        app.SetBuilder(&compiler);
    }
    ~TRealCompiler() { app.SetBuilder(own); }
};

class JavaActionsTest : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        folder = vylatest::MakeScratchDir("java-actions");
        QFile::remove(DockLayouts::UserLayoutPath("JavaIDE"));
        buildParent = folder + "/build";
        QDir().mkpath(buildParent);
        TJavaProject::SetBuildFolderParent(buildParent);
    }
    void TearDown() override
    {
        StopSimulator();
        ui.reset();
        MainWindowFixture::TearDown();
        TJavaProject::SetBuildFolderParent(QString());
    }
    void Start(bool programFolders = false)
    {
        StartWindow([] {
            RegisterMsgPageSteps();
            RegisterJavaPageSteps();
            RegisterSettingsPageSteps();
        });
        ui = std::make_unique<vylatest::AnsweringUserInteraction>();
        if (programFolders)
            UseProgramFolders();
        frame = JavaFrameOf(*form);
        tree = JavaTreeOf(*form);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(tree, nullptr);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    TJavaProject &App() { return frame->Project(); }
    TJavaTabList &Tabs() { return *frame->Ide().Tabs(); }
    QString File(const QString &name, const QByteArray &bytes)
    {
        QFile f(folder + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QFileInfo(f).absoluteFilePath();
    }
    // A project whose controller runs Java, and the Java page in front.
    void JavaProjectOnPage()
    {
        ASSERT_TRUE(form->LoadProject(Sample("Sample-QKM75xx.vylp-flash"))) << ui->texts.join("|").toStdString();
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java)) << ui->texts.join("|").toStdString();
        ui->texts.clear();
        ui->keys.clear();
    }
    QStringList ChildCaptions()
    {
        QStringList captions;
        for (int i = 0; i < tree->Root()->childCount(); ++i)
            captions << tree->Root()->child(i)->text(0);
        return captions;
    }
    QPoint CenterOf(QTreeWidgetItem *item) { return tree->Tree()->visualItemRect(item).center(); }
    void Trigger(const char *name)
    {
        TActionUpdater::Instance()->UpdateActionsNow();
        Action(name)->trigger();
    }
    QString StatusText() { return form->StatusBar()->Panel(3)->PanelText(); }
    // The open in-place editor (closed ones linger hidden until deleted).
    QLineEdit *Editor()
    {
        for (QLineEdit *edit : tree->Tree()->findChildren<QLineEdit *>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> ui;
    TJavaIDEFrame *frame = nullptr;
    TJavaProjectTree *tree = nullptr;
    QString folder, buildParent;
};

TEST_F(JavaActionsTest, WithoutAnAppTheTreeSaysSoAndTheAppCommandsWait)
{
    Start();
    JavaProjectOnPage();
    EXPECT_EQ(tree->Root()->text(0), "No Java App created");
    EXPECT_EQ(tree->Root()->childCount(), 0);
    for (const char *name : {"ClearJavaProjectA", "RenameJavaProjectA", "AddJavaFilesA", "NewProjectTabA", "BuildA", "RunA"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled("CreateNewJavaProjectA"));
    tree->AppMenu()->popup(QPoint(0, 0));
    EXPECT_FALSE(tree->Action("RenameJavaAppA")->isEnabled());
    EXPECT_TRUE(tree->Action("CreateNewJavaAppA")->isEnabled());
    tree->AppMenu()->close();

    // Another page: none of the page's commands.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Messages));
    for (const char *name : {"CreateNewJavaProjectA", "LoadJavaProjectA", "StartA", "DeployA", "TerminateVM"})
        EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(JavaActionsTest, TreeNodesMenusAndInPlaceRenames)
{
    Start();
    JavaProjectOnPage();
    ASSERT_TRUE(App().CreateJavaApp("Clock", true));
    const QString c = File("Gamma.java", "class Gamma {}\n"), a = File("Alpha.java", "class Alpha {}\n"),
                  b = File("Beta.java", "class Beta {}\n");
    for (const QString &path : {c, a, b})
        ASSERT_NE(App().AddFile(path, true), nullptr);
    App().SetMainClass(b);
    EXPECT_EQ(tree->Root()->text(0), "Clock");
    EXPECT_EQ(ChildCaptions(), (QStringList{"Alpha.java", "Beta.java", "Gamma.java"}));
    QTreeWidgetItem *beta = tree->FindNode(b);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->data(0, Qt::UserRole).toInt(), 0) << "the main class's icon";
    EXPECT_EQ(tree->FindNode(a)->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(tree->Root()->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_EQ(tree->Tree()->toolTip(), QString());
    EXPECT_EQ(tree->HintAt(CenterOf(beta)), b);

    // Right-click: empty space and the root give the App's menu; a file
    // is selected alone and gives the file menu.
    QWidget *viewport = tree->Tree()->viewport();
    struct Click {
        const char *title;
        QPoint at;
        QMenu *menu;
    };
    tree->Tree()->selectAll();
    const std::vector<Click> clicks = {
        {"empty space", QPoint(viewport->width() / 2, viewport->height() - 3), tree->AppMenu()},
        {"root", CenterOf(tree->Root()), tree->AppMenu()},
        {"file", CenterOf(tree->FindNode(c)), tree->FileMenu()},
    };
    for (const Click &click : clicks) {
        SCOPED_TRACE(click.title);
        QTest::mouseClick(viewport, Qt::RightButton, {}, click.at);
        ASSERT_TRUE(WaitUntil([&] { return click.menu->isVisible(); }, 5000));
        click.menu->close();
    }
    EXPECT_EQ(tree->GetSelectedFiles(), QStringList{c});
    EXPECT_TRUE(tree->Action("SetMainClassA")->isEnabled());

    // The App's name: shown selected at the start, Escape keeps it.
    tree->RenameJavaApp();
    ASSERT_TRUE(tree->IsEditing());
    QLineEdit *editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Clock");
    EXPECT_EQ(editor->selectedText(), "Clock");
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(tree->Root()->text(0), "Clock");
    // The App's edit mode stays: a file is not edited until RenameFileA.
    EXPECT_FALSE(tree->MayEdit(tree->FindNode(a)));
    EXPECT_EQ(tree->Root()->text(0), "Clock");
    tree->Tree()->clearSelection();
    tree->FindNode(a)->setSelected(true);
    tree->Action("RenameFileA")->trigger();
    ASSERT_TRUE(tree->IsEditing());
    editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), "Alpha.java");
    // A name the App refuses (the file exists): the old caption comes back.
    QTest::keyClicks(editor, "Gamma.java");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !tree->IsEditing(); }, 5000));
    EXPECT_EQ(ChildCaptions(), (QStringList{"Alpha.java", "Beta.java", "Gamma.java"}));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(ui->texts.size(), 1);

    // Enter renames the App and marks the project.
    form->EEProm()->SetModified(false);
    tree->RenameJavaApp();
    editor = Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Alarm");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !tree->IsEditing(); }, 5000));
    EXPECT_EQ(App().AppName(), "Alarm");
    EXPECT_EQ(tree->Root()->text(0), "Alarm");
    EXPECT_TRUE(form->EEProm()->modified);
    EXPECT_EQ(tree->EditMode(), 0);
}

TEST_F(JavaActionsTest, ThreeFilesDraggedOntoTheEditorAreaOpenInTabs)
{
    Start();
    JavaProjectOnPage();
    ASSERT_TRUE(App().CreateJavaApp("Drag", true));
    QStringList files;
    for (const char *name : {"One.java", "Two.java", "Three.java"}) {
        files << File(name, QByteArray("class ") + QByteArray(name).chopped(5) + " {}\n");
        App().AddFile(files.last(), true);
    }
    tree->Tree()->selectAll();
    const QStringList selected = tree->GetSelectedFiles();
    ASSERT_EQ(selected.size(), 3);
    QMimeData data;
    data.setData(kJavaFilesMime, selected.join('\n').toUtf8());
    QWidget *area = &Tabs();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(area, &drop);
    ASSERT_EQ(Tabs().Tabs().size(), 3u);
    EXPECT_EQ(Tabs().GetActiveJavaTab()->GetFileName(), selected.last());

    // A plain text drag is not ours.
    QMimeData text;
    text.setText("x");
    QDragEnterEvent other(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    other.setAccepted(false);
    QApplication::sendEvent(area, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(JavaActionsTest, NewClassFilesFromTheTemplates)
{
    Start();
    JavaProjectOnPage();
    ASSERT_TRUE(App().CreateJavaApp("Shop", true));
    QStringList titles;
    QString chosen;
    frame->SaveClassDialog = [&](const QString &title, const QString &, const QString &name) {
        titles << title + "|" + name;
        return chosen;
    };
    // Cancel: nothing.
    Trigger("NewProjectTabA");
    EXPECT_TRUE(Tabs().Tabs().empty());
    EXPECT_TRUE(App().Files().empty());
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0], "Save File|ClassName.java");

    // The user names it Motor.
    chosen = folder + "/Motor.java";
    Trigger("NewProjectTabA");
    ASSERT_EQ(Tabs().Tabs().size(), 1u);
    TJavaTab *tab = Tabs().Tabs()[0];
    EXPECT_EQ(tab->GetFileName(), chosen);
    EXPECT_FALSE(tab->IsModified());
    EXPECT_TRUE(App().HasFile(chosen));
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.startsWith("import vyla.device.*;\r\n\r\npublic class Motor\r\n{")) << text.toStdString();
    EXPECT_FALSE(text.contains("ClassName"));
    EXPECT_EQ(tab->GetMemo()->TextRange(tab->GetMemo()->SelStart(), tab->GetMemo()->SelLength()), "Motor");
}

TEST_F(JavaActionsTest, CreatingAnAppFromTheTemplatesAndSavingItsMainClassElsewhere)
{
    Start();
    JavaProjectOnPage();
    QStringList titles;
    frame->SaveClassDialog = [&](const QString &title, const QString &, const QString &name) {
        titles << title;
        return folder + "/" + (name == "App.java" ? QString("Motor.java") : name);
    };
    ui->answers = {IDOK};
    Trigger("CreateNewJavaProjectA");
    ASSERT_TRUE(App().HasJavaApp()) << ui->texts.join("|").toStdString();
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_TRUE(ui->texts[0].startsWith("Creating New Java App\f"));
    EXPECT_EQ(ui->keys[0], "ShowCreateNewJavaApp");
    EXPECT_EQ(titles, (QStringList{"Adding Application Class to Java App", "Adding Main Class to Java App"}));
    const QString main = folder + "/MainClass.java";
    EXPECT_EQ(App().MainClassFile(), main);
    EXPECT_EQ(ChildCaptions(), (QStringList{"MainClass.java", "Motor.java"}));
    QFile file(main);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Motor app = new Motor();")) << text.toStdString();
    EXPECT_TRUE(text.contains("public class MainClass")) << text.toStdString();
    EXPECT_EQ(tree->EditMode(), 1);
    EXPECT_TRUE(tree->IsEditing());
    // The rename field shows the App's name, selected: typing replaces it.
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text(), "New Java App");
    EXPECT_EQ(Editor()->selectedText(), "New Java App");
    EXPECT_EQ(tree->Root()->text(0), "New Java App");
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_EQ(tree->Root()->text(0), "New Java App");

    // The main class saved under a new name stays the main class.
    TJavaTab *tab = Tabs().GetJavaTab(main, QString());
    ASSERT_NE(tab, nullptr);
    const QString renamed = folder + "/Entry.java";
    ASSERT_EQ(tab->SaveFile(renamed, false, false), IDYES);
    EXPECT_EQ(App().MainClassFile(), renamed);
    EXPECT_FALSE(App().HasFile(main));
    ASSERT_NE(tree->FindNode(renamed), nullptr);
    EXPECT_EQ(tree->FindNode(renamed)->data(0, Qt::UserRole).toInt(), 0);
}

// A project file cut short is refused through Open (Ctrl+O) with the byte
// it ends at, wherever the cut lies (every boundary of its blocks and right
// behind its image included), and the open project keeps its App. The same
// holds for a file the project wrote before it had an App.
TEST_F(JavaActionsTest, ACutProjectFileIsRefusedAndTheOpenAppStays)
{
    Start();
    JavaProjectOnPage();
    const QString plain = folder + "/plain.vylp-flash";
    ASSERT_TRUE(form->Project()->Save(plain)) << ui->texts.join("|").toStdString();
    frame->SaveClassDialog = [&](const QString &, const QString &, const QString &name) { return folder + "/" + name; };
    ui->answers = {IDOK};
    Trigger("CreateNewJavaProjectA");
    ASSERT_TRUE(App().HasJavaApp()) << ui->texts.join("|").toStdString();
    if (tree->IsEditing() && Editor())
        QTest::keyClick(Editor(), Qt::Key_Escape);
    const QString appName = App().AppName();
    const QString path = folder + "/whole.vylp-flash";
    ui->answers = {IDNO};
    ASSERT_TRUE(form->Project()->Save(path)) << ui->texts.join("|").toStdString();
    ASSERT_FALSE(form->Project()->IsModified());
    const qint64 javaSize = App().GetProjectFileDataSize();
    ASSERT_GE(javaSize, 2 * 10000);

    struct Cut {
        QString from;
        QString what;
        qint64 at;
    };
    std::vector<Cut> cuts;
    for (const QString &file : {plain, path}) {
        QFile saved(file);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        const qint64 size = saved.size();
        QByteArray head = saved.read(32);
        ASSERT_EQ(head.size(), 32);
        const qint64 block = 32 + qFromLittleEndian<quint32>(head.constData() + 20);
        // The sample's one graphic and no font; the App's data close the file.
        const qint64 graphics = block + 542 + 1083;
        const qint64 app = file == path ? javaSize : 0;
        ASSERT_EQ(size, graphics + app);
        for (auto [what, at] : {std::pair<const char *, qint64>{"inside the header", 20},
                                {"behind the header", 32},
                                {"inside the image", 32 + (block - 32) / 2},
                                {"behind the image", block},
                                {"inside the block's header", block + 3},
                                {"inside the block's path", block + 300},
                                {"behind the block's header", block + 542},
                                {"inside the graphic records", block + 542 + 40},
                                {"behind the graphic records", graphics},
                                {"behind the App's first record", app ? graphics + 10000 : size},
                                {"inside the App's last record", app ? size - 5000 : size},
                                {"one byte short", size - 1}})
            if (at < size)
                cuts.push_back({file, QString::fromLatin1(what), at});
    }
    const std::vector<graphic_qkt52xx_t> graphics = form->EEProm()->graphics;
    QString chosen;
    form->ProjectActions()->OpenProjectDialog = [&](const QString &) { return chosen; };
    for (const Cut &cut : cuts) {
        SCOPED_TRACE(QStringLiteral("%1 %2 at %3").arg(QFileInfo(cut.from).fileName(), cut.what).arg(cut.at).toStdString());
        QFile from(cut.from);
        ASSERT_TRUE(from.open(QIODevice::ReadOnly));
        chosen = folder + QStringLiteral("/cut-%1.vylp-flash").arg(cut.at);
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(from.read(cut.at));
        f.close();
        ui->texts.clear();
        Trigger("LoadProjectA");
        ASSERT_EQ(ui->texts.size(), 1) << ui->texts.join("|").toStdString();
        EXPECT_EQ(ui->texts[0],
                  TProject::ReadFailureText(chosen, QStringLiteral("The file ends early at byte %1.").arg(cut.at)));
        EXPECT_EQ(form->Project()->file_name, path);
        EXPECT_FALSE(form->Project()->IsModified());
        EXPECT_TRUE(form->EEProm()->graphics == graphics);
        EXPECT_TRUE(App().HasJavaApp());
        EXPECT_EQ(App().AppName(), appName);
        EXPECT_EQ(tree->Root()->text(0), appName);
    }
    // The whole files still open: the one without an App leaves none, the
    // other brings its App back.
    chosen = plain;
    ui->texts.clear();
    ui->answers = {IDNO};
    Trigger("LoadProjectA");
    EXPECT_FALSE(ui->texts.join("|").contains("Failed to read")) << ui->texts.join("|").toStdString();
    EXPECT_EQ(form->Project()->file_name, plain);
    EXPECT_FALSE(App().HasJavaApp());
    chosen = path;
    ui->texts.clear();
    ui->answers = {IDNO};
    Trigger("LoadProjectA");
    EXPECT_FALSE(ui->texts.join("|").contains("Failed to read")) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(App().HasJavaApp());
    EXPECT_EQ(App().AppName(), appName);
}

// Every file dialog of the Java page starts beside the project's file, or,
// for a project never saved, in the documents folder (or at home): never in
// the program's folder, the working folder a dialog without one shows, nor
// at the file system's root. The class dialog offers Java files.
TEST_F(JavaActionsTest, EveryFileDialogOfThePageStartsBesideTheProject)
{
    Start();
    JavaProjectOnPage();
    const QString working = QDir::currentPath();
    QDir::setCurrent(vylatest::ProgramDir());
    struct Shown {
        QString title, start, name;
        QStringList filters;
    };
    // Runs the action, notes the first file dialog it shows and cancels it.
    const auto firstDialog = [&](const char *action, std::function<void()> run = nullptr) {
        Shown shown;
        vylatest::DialogDriver driver([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); });
        driver.Then([&](QDialog &d) {
            auto &dialog = static_cast<QFileDialog &>(d);
            shown = {dialog.windowTitle(), dialog.directory().absolutePath(),
                     dialog.findChild<QLineEdit *>("fileNameEdit") ? dialog.findChild<QLineEdit *>("fileNameEdit")->text()
                                                                   : QString(),
                     dialog.nameFilters()};
            d.reject();
        });
        if (run)
            run();
        else
            Trigger(action);
        EXPECT_EQ(driver.Shows(), 1) << action;
        return shown;
    };
    const auto newApp = [&] {
        ui->answers = {IDOK};
        Trigger("CreateNewJavaProjectA");
    };
    struct Case {
        const char *action;
        const char *title;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"CreateNewJavaProjectA", "Adding Application Class to Java App", newApp},
        {"LoadFileA", "Load Java File", nullptr},
        {"SaveActiveFileAsA", "Save Java File", nullptr},
        {"AddJavaFilesA", "Load Java File", nullptr},
        {"NewProjectTabA", "Save File", nullptr},
        {"SaveJavaProjectA", "Save File", nullptr},
        {"LoadJavaProjectA", "Load Java File", nullptr},
    };
    const QString saved = QFileInfo(folder).absoluteFilePath();
    // A fresh App for each command (a cancelled new App keeps its name),
    // its tabs closed without a question.
    const auto freshApp = [&](bool withApp) {
        for (TJavaTab *tab : Tabs().Tabs())
            tab->SetModified(false);
        App().ClearJavaApp();
        Tabs().CloseAllJavaTabs(nullptr);
        return !withApp || App().CreateJavaApp("Road", true);
    };
    for (const bool projectSaved : {false, true}) {
        SCOPED_TRACE(projectSaved ? "a saved project" : "a project never saved");
        ASSERT_TRUE(freshApp(false));
        if (projectSaved) {
            ui->answers = {IDNO};
            ASSERT_TRUE(form->Project()->Save(folder + "/beside.vylp-flash")) << ui->texts.join("|").toStdString();
        } else {
            form->Project()->file_name.clear();
        }
        const QString expected = projectSaved ? saved : QDir(DialogStartFolder()).absolutePath();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.action);
            // The App's commands need an App, Save As a tab of a new file.
            ASSERT_TRUE(freshApp(std::string(c.action) != "CreateNewJavaProjectA"));
            if (std::string(c.action) == "SaveActiveFileAsA")
                Tabs().NewJavaTab();
            const Shown shown = firstDialog(c.action, c.run);
            EXPECT_EQ(shown.title.toStdString(), c.title);
            EXPECT_EQ(shown.start, expected);
            EXPECT_NE(shown.start, QDir(vylatest::ProgramDir()).absolutePath());
            EXPECT_NE(shown.start, "/");
            if (std::string(c.action) == "SaveActiveFileAsA") {
                EXPECT_TRUE(shown.name.startsWith("untitled_")) << shown.name.toStdString();
            }
            if (std::string(c.action) == "CreateNewJavaProjectA") {
                EXPECT_EQ(shown.filters, QStringList{"Java Files (*.java)"});
            }
            if (std::string(c.action) == "SaveJavaProjectA") {
                EXPECT_EQ(shown.name, "Road.jproj");
                EXPECT_EQ(shown.filters, (QStringList{"Project files (*.jproj)", "All Files (*)"}));
            }
        }
    }
    QDir::setCurrent(working);
}

// The .jproj commands of the page write the App into a file of its own and
// read it back through their dialogs.
TEST_F(JavaActionsTest, ExportAndImportGoThroughTheirDialogs)
{
    Start();
    JavaProjectOnPage();
    ASSERT_TRUE(App().CreateJavaApp("Road", true));
    const QString source = File("Road.java", "class Road {}\n");
    ASSERT_NE(App().AddFile(source, true), nullptr);
    const QString jproj = folder + "/Road.jproj";
    const auto answer = [&](const QString &file) {
        auto driver = std::make_unique<vylatest::DialogDriver>(
            [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); });
        driver->Then([file](QDialog &d) {
            // Typed into the name field, as a user does.
            d.findChild<QLineEdit *>("fileNameEdit")->setText(file);
            d.accept();
        });
        return driver;
    };
    {
        auto driver = answer(jproj);
        Trigger("SaveJavaProjectA");
        EXPECT_EQ(driver->Shows(), 1);
    }
    ASSERT_EQ(QFileInfo(jproj).size(), 20000) << ui->texts.join("|").toStdString();
    App().ClearJavaApp();
    ASSERT_FALSE(App().HasJavaApp());
    {
        auto driver = answer(jproj);
        Trigger("LoadJavaProjectA");
        EXPECT_EQ(driver->Shows(), 1);
    }
    ASSERT_TRUE(App().HasJavaApp()) << ui->texts.join("|").toStdString();
    EXPECT_EQ(App().AppName(), "Road");
    EXPECT_TRUE(App().HasFile(source));
}

TEST_F(JavaActionsTest, RemovingTheAppAsksAndKeepsRememberedAnswers)
{
    Start();
    JavaProjectOnPage();
    const QString source = File("Keep.java", "class Keep {}\n");
    struct Case {
        const char *title;
        bool app;
        int answer;    // the box's return
        int remembered; // the stored "AutoCloseJavaApp"
        int result;
        bool removed;
        int boxes;
    } cases[] = {
        {"no App", false, IDYES, 0, IDYES, false, 0},
        {"Yes", true, IDYES, 0, IDYES, true, 1},
        {"No", true, IDNO, 0, IDNO, false, 1},
        {"ticked with Yes", true, ID_NOTSHOWN, 1, ID_NOTSHOWN, true, 1},
        {"ticked with No", true, ID_NOTSHOWN, IDNO, IDNO, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        App().ClearJavaApp();
        if (c.app) {
            ASSERT_TRUE(App().CreateJavaApp("Keep", true));
            App().AddFile(source, true);
            Tabs().OpenJavaTab(source);
            std::lock_guard lock(frame->Ide().Core().BinariesMutex());
            frame->Ide().Core().Binaries().At(0).Bytecode() = {1, 2, 3};
        }
        TMyRegistry().WriteInteger("AutoCloseJavaApp", c.remembered, "Messages");
        ui->texts.clear();
        ui->answers = {c.answer};
        EXPECT_EQ(frame->RemoveJavaApp(true), c.result);
        EXPECT_EQ(ui->texts.size(), c.boxes);
        EXPECT_EQ(App().HasJavaApp(), c.app && !c.removed);
        if (c.removed) {
            EXPECT_TRUE(Tabs().Tabs().empty());
            EXPECT_EQ(tree->Root()->text(0), "No Java App created");
            EXPECT_EQ(frame->Ide().Core().Binaries().Count(), 1);
            EXPECT_FALSE(frame->Ide().Core().HasJavaBytecode());
        }
    }
    ui->answers.clear();
}

TEST_F(JavaActionsTest, CleanAndTheBuildOption)
{
    Start();
    JavaProjectOnPage();
    ASSERT_TRUE(App().CreateJavaApp("Clean", true));
    {
        std::lock_guard lock(frame->Ide().Core().BinariesMutex());
        frame->Ide().Core().Binaries().At(0).Bytecode() = {1, 2, 3};
    }
    const QString temp = App().GetTempFolder();
    QFile leftover(temp + "Main.bin");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("bin");
    leftover.close();
    QDir().mkpath(temp + "Main/sub");
    form->EEProm()->SetModified(false);
    form->EEProm()->rebuild_needed = false;
    Trigger("CleanJavaProjectA");
    EXPECT_TRUE(QDir(temp).isEmpty()) << temp.toStdString();
    EXPECT_FALSE(frame->Ide().Core().HasJavaBytecode());
    EXPECT_TRUE(form->EEProm()->rebuild_needed);
    EXPECT_FALSE(form->EEProm()->modified) << "cleaning changes nothing to save";
    EXPECT_TRUE(ui->texts.isEmpty());

    // The build option: its current value changes nothing.
    const bool now = App().BuildWithDebugInfo();
    frame->SetBuildWithDebugInfo(now);
    EXPECT_FALSE(form->EEProm()->modified);
    frame->SetBuildWithDebugInfo(!now);
    EXPECT_TRUE(form->EEProm()->modified);
    EXPECT_EQ(App().BuildWithDebugInfo(), !now);
}

// A main class without main fails the link with a line in Java words, and a
// click on that line opens the class.
TEST_F(JavaActionsTest, AClassWithoutMainIsNamedInJavaWordsAndAClickOpensIt)
{
    Start();
    JavaProjectOnPage();
    auto *output = dynamic_cast<TOutputPanel *>(frame->Ide().Panel("OutputLDP")->widget());
    ASSERT_NE(output, nullptr);
    TRealCompiler real(App(), frame->Ide().Core().Binaries(), frame->Ide().Core().BinariesMutex(), output);
    ASSERT_TRUE(App().CreateJavaApp("NoMain", true));
    const QString worker = File("Worker.java", "public class Worker {\n    public void run() {}\n}\n");
    const QString main = File("MainClass.java", "public class MainClass {\n    public static void start(String[] args) {\n"
                                                "        new Worker().run();\n    }\n}\n");
    for (const QString &path : {worker, main})
        ASSERT_NE(App().AddFile(path, true), nullptr);
    App().SetMainClass(main);
    Tabs().CloseAllJavaTabs(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Enabled("BuildA"); }, 30000));
    Action("BuildA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !App().IsBuilding() && !frame->HasBuildHandler(); }, 240000))
        << ui->texts.join("|").toStdString();
    EXPECT_FALSE(App().LastBuildSucceeded());

    const QString message = "Error: MainClass has no method public static void main(String[] args)";
    int line = -1;
    QStringList shown;
    for (int i = 0; i < output->LineCount(); ++i) {
        shown << output->LineText(i);
        if (output->LineText(i) == message)
            line = i;
    }
    ASSERT_GE(line, 0) << shown.join("\n").toStdString();
    EXPECT_FALSE(shown.join("\n").contains("Ljava/lang/String")) << shown.join("\n").toStdString();
    EXPECT_TRUE(Tabs().Tabs().empty());

    // One click on the line: the class's file opens in front.
    QsciScintilla *memo = output->OutputSM();
    memo->ensureLineVisible(line);
    const long pos = memo->positionFromLineIndex(line, 0);
    const QPoint at(int(memo->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, pos)) + 4,
                    int(memo->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos)) + 3);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitUntil([&] { return Tabs().GetActiveJavaTab() != nullptr; }, 5000));
    EXPECT_EQ(Tabs().GetActiveJavaTab()->GetFileName(), main);
    EXPECT_EQ(Tabs().Tabs().size(), 1u);
}

// The status bar's memory figure shows what the project holds, as File >
// Info does: a build empties the App's binary before it starts, so after a
// failed link (a main class without main) both count no Java; a good build
// brings it back, and Clean takes it away again.
TEST_F(JavaActionsTest, TheMemoryFigureFollowsTheBinaryThroughAFailedLinkAndClean)
{
    Start();
    JavaProjectOnPage();
    TRealCompiler real(App(), frame->Ide().Core().Binaries(), frame->Ide().Core().BinariesMutex(), nullptr);
    // A loaded binary changes the project, as the program's own compiler
    // tells it.
    real.compiler.OnDataChanged = [&] { form->EEProm()->DataChanged(); };
    ASSERT_TRUE(App().CreateJavaApp("Figures", true));
    const QByteArray good = "public class MainClass {\n    public static void main(String[] args) {\n"
                            "        System.out.println(\"figures\");\n    }\n}\n";
    const QByteArray noMain = "public class MainClass {\n    public static void start(String[] args) {}\n}\n";
    const QString main = File("MainClass.java", good);
    ASSERT_NE(App().AddFile(main, true), nullptr);
    App().SetMainClass(main);
    Tabs().CloseAllJavaTabs(nullptr);

    TEEProm &eeprom = *form->EEProm();
    auto shown = [&] { return form->StatusBar()->Panel(5)->PanelText(); };
    // What File > Info counts, read afresh.
    auto held = [&] { return FlashUseLook(eeprom.GetUsedFlashSize(), eeprom.GetFlashSize()).text; };
    auto build = [&](const QByteArray &source) {
        File("MainClass.java", source);
        EXPECT_TRUE(WaitUntil([&] { return Enabled("BuildA"); }, 30000));
        Action("BuildA")->trigger();
        EXPECT_TRUE(WaitUntil([&] { return !App().IsBuilding() && !frame->HasBuildHandler(); }, 240000))
            << ui->texts.join("|").toStdString();
        return App().LastBuildSucceeded();
    };
    const QString without = held();
    EXPECT_EQ(shown(), without);

    ASSERT_TRUE(build(good)) << ui->texts.join("|").toStdString();
    const QString with = held();
    EXPECT_GT(eeprom.JavaSize, 0u);
    EXPECT_NE(with, without);
    EXPECT_EQ(shown(), with);

    EXPECT_FALSE(build(noMain));
    EXPECT_FALSE(frame->Ide().Core().HasJavaBytecode()) << "a failed build leaves no binary";
    EXPECT_EQ(held(), without);
    EXPECT_EQ(eeprom.JavaSize, 0u);
    EXPECT_EQ(shown(), without);

    ASSERT_TRUE(build(good)) << ui->texts.join("|").toStdString();
    EXPECT_EQ(shown(), with);
    Trigger("CleanJavaProjectA");
    EXPECT_EQ(held(), without);
    EXPECT_EQ(shown(), without);
}

// The program started again opens the project and knows its App's binary
// to the millisecond of its build: an edit a tenth of a second after the
// build is seen, one before it is not. A build of the unchanged App (as F5
// makes after a restart, the debug archive having gone with the last run's
// build folder) leaves the project unmodified, and the window closes
// without asking to save it.
TEST_F(JavaActionsTest, AfterARestartTheUnchangedAppIsUpToDateAndItsRebuildChangesNothing)
{
    Start();
    JavaProjectOnPage();
    auto real = std::make_unique<TRealCompiler>(App(), frame->Ide().Core().Binaries(), frame->Ide().Core().BinariesMutex(),
                                                nullptr);
    ASSERT_TRUE(App().CreateJavaApp("Restart", true));
    const QString main = File("MainClass.java", "public class MainClass {\n    public static void main(String[] args) {\n"
                                                "        System.out.println(\"again\");\n    }\n}\n");
    javatest::SetModificationTime(main, QDateTime::currentDateTime().addSecs(-60));
    ASSERT_NE(App().AddFile(main, true), nullptr);
    App().SetMainClass(main);
    Tabs().CloseAllJavaTabs(nullptr);
    auto build = [&] {
        EXPECT_TRUE(WaitUntil([&] { return Enabled("BuildA"); }, 30000));
        Action("BuildA")->trigger();
        EXPECT_TRUE(WaitUntil([&] { return !App().IsBuilding() && !frame->HasBuildHandler(); }, 240000))
            << ui->texts.join("|").toStdString();
        return App().LastBuildSucceeded();
    };
    ASSERT_TRUE(build()) << ui->texts.join("|").toStdString();
    const QDateTime built = QFileInfo(App().GetBinaryFileName()).lastModified();
    const QString project = folder + "/Restart.vylp-flash";
    ASSERT_TRUE(form->Project()->Save(project)) << ui->texts.join("|").toStdString();
    ASSERT_FALSE(form->Project()->IsModified());

    // The program ends and starts again on the same settings.
    real.reset();
    frame = nullptr;
    tree = nullptr;
    ui->texts.clear();
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    form.reset();
    ui.reset();
    Start();
    ASSERT_TRUE(form->LoadProject(project)) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java));
    real = std::make_unique<TRealCompiler>(App(), frame->Ide().Core().Binaries(), frame->Ide().Core().BinariesMutex(), nullptr);
    ASSERT_TRUE(App().HasJavaApp());
    ASSERT_TRUE(frame->Ide().Core().HasJavaBytecode());
    QStringList wrong;
    for (int tenths = -30; tenths <= 30; ++tenths) {
        javatest::SetModificationTime(main, built.addMSecs(100 * tenths));
        if (App().IsBuildRequired(false) != (tenths > 0))
            wrong << QString::number(tenths / 10.0) + " s";
    }
    EXPECT_EQ(wrong.join(", ").toStdString(), "") << "edits judged wrongly after the restart";

    javatest::SetModificationTime(main, built.addSecs(-1));
    ui->texts.clear();
    ASSERT_TRUE(build()) << ui->texts.join("|").toStdString();
    EXPECT_FALSE(form->Project()->IsModified()) << "the build gave the bytes the project file holds";
    EXPECT_FALSE(App().IsBuildRequired(true));
    real.reset();
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
}

TEST_F(JavaActionsTest, AddFilesDialogAndDesktopDrops)
{
    Start();
    JavaProjectOnPage();
    const QString one = File("One.java", "class One {}\n"), two = File("Two.java", "class Two {}\n"),
                  three = File("Three.java", "class Three {}\n"), jar = File("lib.jar", "PK"),
                  jproj = File("app.jproj", "x");
    // The drop target's acceptance.
    auto *target = tree->Tree()->findChild<TFileDropTarget *>("JavaTreeDropTarget");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->Accepts({one, jar}));
    EXPECT_FALSE(target->Accepts({jar}));
    EXPECT_TRUE(target->Accepts({jproj}));
    EXPECT_FALSE(target->Accepts({jproj, File("b.jproj", "x")}));
    EXPECT_TRUE(target->Accepts({Sample("Sample-QKM75xx.vylp-flash")}));

    // Three sources on a project without an App: a new App, in drop order.
    ASSERT_FALSE(App().HasJavaApp());
    EXPECT_TRUE(target->Drop({three, one, two}));
    ASSERT_TRUE(App().HasJavaApp());
    EXPECT_EQ(App().AppName(), "New Java App");
    QStringList order;
    for (const auto &f : App().Files())
        order << f->FFullName;
    EXPECT_EQ(order, (QStringList{three, one, two}));

    // Let go over a selected node, a drop does nothing; over another
    // place it adds.
    const QString five = File("Five.java", "class Five {}\n");
    auto dropAt = [&](QTreeWidgetItem *item) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(five)});
        const QPoint at = item ? CenterOf(item) : QPoint(5, tree->Tree()->viewport()->height() - 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->Tree()->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->Tree()->viewport(), &drop);
    };
    QTreeWidgetItem *selected = tree->Root()->child(0);
    tree->Tree()->clearSelection();
    selected->setSelected(true);
    dropAt(selected);
    EXPECT_FALSE(App().HasFile(five));
    dropAt(nullptr);
    EXPECT_TRUE(App().HasFile(five));

    // The dialog: a file already in the App is told once, the next added.
    const QString four = File("Four.java", "class Four {}\n");
    frame->AddFilesDialog = [&] { return QStringList{one, four}; };
    ui->texts.clear();
    Trigger("AddJavaFilesA");
    EXPECT_EQ(ui->texts.size(), 1);
    EXPECT_TRUE(App().HasFile(four));
}

// The project write holds Run, Start and Deploy although their rules hold.
TEST_F(JavaActionsTest, TheWriteLockHoldsTheTransferActions)
{
    Start();
    JavaProjectOnPage();
    ASSERT_TRUE(App().CreateJavaApp("Lock", true));
    const TJavaIdeHooks &hooks = form->JavaIdeHooks();
    ASSERT_TRUE(hooks.DisableActions && hooks.EnableActions && hooks.IsActionDisabled);
    const bool runRule = frame->Enabled("RunA");
    hooks.DisableActions({"RunA", "DeployA", "StartA"}, form->Actions());
    for (const char *name : {"RunA", "DeployA", "StartA"}) {
        EXPECT_FALSE(Enabled(name)) << name;
        EXPECT_TRUE(hooks.IsActionDisabled(Action(name))) << name;
    }
    hooks.EnableActions();
    EXPECT_EQ(Enabled("RunA"), runRule);
    EXPECT_FALSE(hooks.IsActionDisabled(Action("RunA")));
}

// The keys of the Java page: one action per key on every page.
TEST_F(JavaActionsTest, NoKeyHasTwoActionsOnAnyPage)
{
    Start();
    ASSERT_TRUE(form->LoadProject(Sample("Sample-QKM75xx.vylp-flash")));
    for (const int page : {RibbonPage::Messages, RibbonPage::Java, RibbonPage::Settings}) {
        ASSERT_TRUE(form->SetActiveRibbonPage(page));
        std::map<QString, QString> owner;
        for (const QPointer<TKitAction> &a : form->Actions()) {
            if (!a || a->shortcutContext() == Qt::WidgetWithChildrenShortcut)
                continue;
            for (const QKeySequence &key : a->shortcuts()) {
                const QString k = key.toString();
                EXPECT_FALSE(owner.count(k)) << k.toStdString() << ": " << owner[k].toStdString() << " and "
                                             << a->objectName().toStdString() << " on page " << page;
                owner[k] = a->objectName();
            }
        }
    }
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Java));
    EXPECT_EQ(Action("RunA")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Action("StartA")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    EXPECT_EQ(Action("DeployA")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(Action("BuildA")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F7));
    EXPECT_EQ(Action("DeleteWatchA")->shortcutContext(), Qt::WidgetWithChildrenShortcut);
}

// A status text stays 10 s on the Java page only, and a new one restarts it.
TEST_F(JavaActionsTest, StatusTextsLiveTenSecondsOnTheJavaPage)
{
    Start();
    JavaProjectOnPage();
    frame->ShowStatusText("Java Binary is up to date");
    EXPECT_EQ(StatusText(), "Java Binary is up to date");
    auto timers = frame->findChildren<QTimer *>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->interval(), 10000);
    frame->ShowStatusText("Java Binary written");
    EXPECT_EQ(StatusText(), "Java Binary written");
    QCoreApplication::processEvents();
    timers = frame->findChildren<QTimer *>();
    ASSERT_EQ(timers.size(), 1) << "the first timer went";
    EXPECT_TRUE(timers[0]->isActive());
    QMetaObject::invokeMethod(timers[0], "timeout", Qt::DirectConnection);
    EXPECT_EQ(StatusText(), "");
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Messages));
    frame->ShowStatusText("elsewhere");
    EXPECT_EQ(StatusText(), "");
}

// The step texts of a Run or Start and the note of a stale Deploy are
// shown whole in the status bar: on a 1600-pixel screen at 100 % and at
// 200 % (a bar half as wide, where the empty position panel, then the
// controller's and the flash use's panels lend their widths, the
// transfer's keeping its own), in a font twice as large, and wrapped on a
// bar grown to its lines where even that is too narrow; an empty panel
// has its own width again and the bar its own height.
TEST_F(JavaActionsTest, StatusTextsShowWholeAtEitherScale)
{
    Start();
    JavaProjectOnPage();
    TMainStatusBar *bar = form->StatusBar();
    TMainStatusPanel *panel = bar->Panel(3);
    std::map<int, int> ownWidths;
    for (int i = 0; i < TMainStatusBar::kPanels; ++i)
        ownWidths[i] = bar->Panel(i)->PanelWidth();
    const int ownHeight = bar->height();
    const int ownMinimum = bar->minimumHeight();
    const QFont normal = bar->font();
    const QString stale =
        QStringLiteral("The Java sources changed since the last build: Build (Ctrl+F7) to include the changes.");
    const struct {
        int barWidth;
        qreal fontScale;
    } looks[] = {{1600, 1.0}, {800, 1.0}, {1600, 2.0}, {800, 2.0}};
    for (const auto &look : looks) {
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * look.fontScale);
        bar->setFont(font);
        bar->resize(look.barWidth, bar->height());
        for (const QString &text : {QStringLiteral("Vyla project and Java Binary written"), QStringLiteral("Java Binary written"),
                                    QStringLiteral("Java Binary is up to date"), stale}) {
            SCOPED_TRACE(text.toStdString());
            SCOPED_TRACE(look.barWidth);
            SCOPED_TRACE(look.fontScale);
            frame->ShowStatusText(text);
            ASSERT_EQ(StatusText(), text);
            // The main window's layout gives the bar the height it asks.
            bar->resize(look.barWidth, std::max(bar->height(), bar->minimumHeight()));
            panel->grab(); // paints the panel, which notes whether it cut the text
            EXPECT_FALSE(panel->TextElided()) << panel->width();
            const QFontMetrics metrics = panel->fontMetrics();
            const int lines = panel->LinesForWidth(panel->width());
            if (lines == 1) {
                EXPECT_GE(panel->width(), metrics.horizontalAdvance(text));
            } else {
                EXPECT_GE(panel->height(), lines * metrics.lineSpacing()) << lines << " lines";
                EXPECT_LE(panel->width(), look.barWidth);
            }
            // The transfer's progress keeps its room beside the text; a
            // panel that lent room to it is whole or gone, never cut.
            EXPECT_EQ(bar->Panel(6)->width(), ownWidths[6]);
            for (const int lender : {2, 4, 5})
                EXPECT_TRUE(bar->Panel(lender)->PanelWidth() == ownWidths[lender] || bar->Panel(lender)->PanelWidth() == 0)
                    << "panel " << lender << ": " << bar->Panel(lender)->PanelWidth();
            EXPECT_LE(bar->Panel(TMainStatusBar::kPanels - 1)->geometry().right(), bar->width());
        }
        frame->ShowStatusText(QString());
        for (int i = 0; i < TMainStatusBar::kPanels; ++i)
            EXPECT_EQ(bar->Panel(i)->PanelWidth(), ownWidths[i]) << "panel " << i;
        EXPECT_EQ(bar->minimumHeight(), ownMinimum);
        bar->resize(look.barWidth, ownHeight);
    }
    // The stale note at 100 % on a 1600-pixel screen needs no lending.
    bar->setFont(normal);
    bar->resize(1600, ownHeight);
    frame->ShowStatusText(stale);
    for (int i : {4, 5})
        EXPECT_EQ(bar->Panel(i)->PanelWidth(), ownWidths[i]) << "panel " << i;
    frame->ShowStatusText(QString());
}

// Run without a device: the box with the link to the Device page.
TEST_F(JavaActionsTest, RunWithoutADeviceShowsTheSelectBox)
{
    Start();
    JavaProjectOnPage();
    ASSERT_TRUE(App().CreateJavaApp("Run", true));
    QStringList sent;
    form->DeviceComm()->Commands().SetRequestLog(true);
    SetLinkLogSink([&](const QString &line) {
        if (line.startsWith("Cmd-TX"))
            sent << line;
    });
    frame->ExecuteRun();
    SetLinkLogSink(nullptr);
    form->DeviceComm()->Commands().SetRequestLog(false);
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_TRUE(ui->texts[0].startsWith("No USB Device selected\f"));
    EXPECT_TRUE(ui->texts[0].contains("GoRibbon:DeviceAP"));
    EXPECT_TRUE(sent.isEmpty()) << sent.join("|").toStdString();
    EXPECT_FALSE(frame->HasBuildHandler());
    EXPECT_FALSE(frame->HasTransferHandler());

    // Deploy without the project write and without a built binary.
    ui->texts.clear();
    frame->options.AutoWriteProject = false;
    TMyRegistry().WriteInteger("AutoWriteProject", 0, "Messages");
    frame->ExecuteDeploy();
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_EQ(ui->texts[0], "No Java Binary created\fPlease build the Binary first.");
}

// The Program Options' Java page: listed with the IDE, the stored keys
// with their defaults, OK writes them and the frame follows, Cancel writes
// nothing, and a question answered No for good stays so.
TEST_F(JavaActionsTest, TheJavaSettingsPage)
{
    {
        TMyRegistry registry;
        registry.EraseSection("JavaOptions");
        registry.WriteInteger("StopDebugOnModify", 0, "Messages");
        registry.WriteInteger("AutoWriteProject", 0, "Messages");
        registry.WriteInteger("AskForCompilationOnProjectWrite", 7, "Messages");
        // OK asks nothing about the graphics folder.
        registry.WriteString("TempGraphPath", folder + "/", "ProgramOptions");
    }
    StartWindow([] {
        RegisterMsgPageSteps();
        RegisterJavaPageSteps();
        RegisterProgramDialogSteps();
    });
    ui = std::make_unique<vylatest::AnsweringUserInteraction>();
    frame = JavaFrameOf(*form);
    TMyOptions *options = TMyOptions::Instance();
    ASSERT_TRUE(frame && options);
    EXPECT_TRUE(options->IsPageListed(TMyOptions::pgJava));
    EXPECT_EQ(options->PageList()->item(TMyOptions::pgJava)->text(), "Java Settings");

    const bool defaults[] = {true, true, false, false, false, false};
    vylatest::DialogDriver driver([options] { return static_cast<QDialog *>(options); });
    driver.Then([&](QDialog &) {
        options->SelectPage(TMyOptions::pgJava);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(options->JavaBox(i)->isChecked(), defaults[i]) << i;
        EXPECT_FALSE(options->JavaBox(4)->isVisibleTo(options));
        EXPECT_FALSE(options->JavaBox(4)->isEnabled());
        options->JavaBox(2)->setChecked(true);
        options->JavaBox(3)->setChecked(true);
        options->JavaBox(0)->setChecked(false);
        options->reject();
    });
    driver.Then([&](QDialog &) {
        options->JavaBox(2)->setChecked(true);
        options->JavaBox(3)->setChecked(true);
        options->JavaBox(0)->setChecked(false);
        options->OkButton()->click();
    });
    EXPECT_EQ(options->ShowPage(TMyOptions::pgGeneral), QDialog::Rejected);
    TMyRegistry registry;
    EXPECT_EQ(registry.ReadInteger("AutoSaveFilesOnExit", -1, "JavaOptions"), -1) << "Cancel writes nothing";
    EXPECT_FALSE(frame->options.AutoSaveFilesOnExit);

    EXPECT_EQ(options->ShowPage(TMyOptions::pgGeneral), QDialog::Accepted);
    EXPECT_EQ(registry.ReadInteger("AutoLoadFilesOnGetFocus", -1, "JavaOptions"), 0);
    EXPECT_EQ(registry.ReadInteger("AutoSaveFilesOnLooseFocus", -1, "JavaOptions"), 1);
    EXPECT_EQ(registry.ReadInteger("AutoSaveFilesOnExit", -1, "JavaOptions"), 1);
    EXPECT_EQ(registry.ReadInteger("StopDebugOnModify", -1, "Messages"), 1);
    EXPECT_EQ(registry.ReadInteger("AutoWriteProject", -1, "Messages"), 0);
    EXPECT_EQ(registry.ReadInteger("AskForCompilationOnProjectWrite", -1, "Messages"), 7) << "a remembered No stays";
    EXPECT_FALSE(frame->options.AutoLoadFilesOnGetFocus);
    EXPECT_TRUE(frame->options.AutoSaveFilesOnExit);
    EXPECT_TRUE(frame->options.StopDebugOnModify);
    EXPECT_FALSE(frame->Ide().Tabs()->autoLoadFilesOnGetFocus);
}

// The scripted controller as the panel, each request the link sends read
// from its log, and Apps that the build's javac and class linker build.
class JavaPanelTest : public JavaActionsTest {
protected:
    void TearDown() override
    {
        SetLinkLogSink(nullptr);
        DropCompiler();
        JavaActionsTest::TearDown();
    }
    // The compiler works on the window's App and binaries, so it goes
    // while the window is still there.
    void DropCompiler()
    {
        if (compiler && frame)
            App().SetBuilder(nullptr);
        compiler.reset();
    }
    void LogRequests()
    {
        form->DeviceComm()->Commands().SetRequestLog(true);
        SetLinkLogSink([this](const QString &text) {
            if (text.startsWith("Cmd-TX")) {
                std::lock_guard lock(mutex);
                sent << text.mid(text.indexOf(": ", 8) + 2);
            }
        });
    }
    // An App of one class.
    void BuildableApp(const char *className, const QByteArray &source)
    {
        compiler = std::make_unique<TJavaCompiler>(App(), frame->Ide().Core().Binaries(),
                                                   frame->Ide().Core().BinariesMutex(), nullptr,
                                                   vylatest::ProgramDir() + "/JavaLib");
        compiler->SetLinkerProgram(vylatest::ProgramDir() + "/VylaClassLinker");
        App().SetBuilder(compiler.get());
        ASSERT_TRUE(App().CreateJavaApp(className, true));
        const QString path = File(QString::fromLatin1(className) + ".java", source);
        ASSERT_NE(App().AddFile(path, true), nullptr);
        App().SetMainClass(path);
    }
    // Waits for the end of a build and of the steps after it.
    void WaitForTheBuild()
    {
        ASSERT_TRUE(WaitUntil([&] { return !App().IsBuilding() && !frame->HasBuildHandler(); }, 240000))
            << ui->texts.join("|").toStdString();
    }
    // Whether a request of a start or of the project check went out.
    static bool StartsOrChecks(const QStringList &requests)
    {
        for (const QString &r : requests)
            if (r.contains("OVS") || r.contains("|JS") || r.contains("|Jv") || r.contains("?u"))
                return true;
        return false;
    }
    QStringList Sent()
    {
        std::lock_guard lock(mutex);
        QStringList out;
        out.swap(sent);
        return out;
    }
    vylatest::ScriptedController panel;
    std::unique_ptr<TJavaCompiler> compiler;
    std::mutex mutex;
    QStringList sent;
};

// The scripted controller behind a real pseudo-terminal: what Start and
// "Start without deploy" send, each binary-check answer's message, and
// Terminate while a program keeps the panel busy.
class JavaSerialTest : public JavaPanelTest {
protected:
    void StartOnLine()
    {
        ASSERT_TRUE(line.ok());
        panel.controllerId = "QKM7550";
        TMyRegistry registry;
        registry.WriteString("ComPortName", line.SlavePath(), "Preferences");
        registry.WriteString("ExtraSerialPorts", line.SlavePath(), "ProgramOptions");
        registry.WriteInteger("ComPortBaud", 115200, "Preferences");
        registry.WriteInteger("AutoWriteProject", 0, "Messages");
        Start();
        panel.wire = [this](const QByteArray &bytes) { line.WriteFar(bytes); };
        line.StartPump([this](const QByteArray &bytes) {
            panel.Receive(form->DeviceComm()->Comm(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                          int(bytes.size()));
        });
        JavaProjectOnPage();
        LogRequests();
    }
    void TearDown() override
    {
        SetLinkLogSink(nullptr);
        line.StopPump();
        JavaPanelTest::TearDown();
    }
    vylatest::PtyLine line;
};

// The scripted controller on the scripted USB bus, chosen on the Device
// page (a second device beside it), with the sample project on the Java page.
class JavaUsbTest : public JavaPanelTest {
protected:
    void StartOnUsb()
    {
        panel.controllerId = "QKM7550";
        panel.usbBus = {"VY-000123", "OTHER-1"};
        bus.Attach(panel);
        bus.onEnumerate = [this](vylatest::ScriptedUsbBus &b) { b.SyncWith(panel, false); };
        bus.Install();
        bus.SyncWith(panel, false);
        TMyRegistry registry;
        registry.WriteInteger("PortType", 1, "Preferences");
        registry.WriteString("RecentUSBDevice", "VY-000123", "Preferences");
        registry.WriteInteger("AutoWriteProject", 0, "Messages");
        Start();
        TDevicePage &device = *form->DevicePageObject();
        device.MinimumScanMs = 0;
        device.EnumDevices(false);
        ASSERT_TRUE(vylatest::PumpUntil([&] { return device.DeviceCount() == 2; }, 60000));
        if (!form->DeviceComm()->Comm().IsOpen())
            device.DeviceEntryChosen(0);
        ASSERT_TRUE(vylatest::PumpUntil([&] { return form->DeviceComm()->Comm().IsOpen(); }, 60000));
        JavaProjectOnPage();
        LogRequests();
    }
    void TearDown() override
    {
        SetLinkLogSink(nullptr);
        // The window (and its open channel) goes before the bus it reads.
        DropCompiler();
        frame = nullptr;
        tree = nullptr;
        form.reset();
        JavaPanelTest::TearDown();
    }
    void TakeDownTheWindowDuringAReboot(bool closeFirst)
    {
        panel.rebootMs = 1500;
        StartOnUsb();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Enabled("RebootPanelA"));
        TCommands &commands = form->DeviceComm()->Commands();
        TActionUpdater::Instance()->UpdateActionsNow();
        Action("RebootPanelA")->trigger();
        // The worker is inside the reboot request, waiting for the panel.
        ASSERT_TRUE(vylatest::PumpUntil([&] { return commands.IsRebooting(); }, 60000)) << ui->texts.join("|").toStdString();
        ASSERT_TRUE(frame->IsRebootJobRunning());
        if (closeFirst) {
            EXPECT_TRUE(form->close());
            EXPECT_FALSE(frame->IsRebootJobRunning()) << "the close waited for the worker";
            EXPECT_FALSE(frame->IsRebooting());
        }
        DropCompiler();
        frame = nullptr;
        tree = nullptr;
        form.reset();
        EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    }
    vylatest::ScriptedUsbBus bus;
};

// The scripted controller behind real sockets on 127.0.0.1 as an Ethernet
// panel, chosen on the Device page, with the sample project on the Java page.
class JavaEthernetTest : public JavaPanelTest {
protected:
    void SetUp() override
    {
        JavaPanelTest::SetUp();
        ASSERT_TRUE(ethernet.ok());
        const uint16_t port = ethernet.Port();
        previous = SetEthernetBackendFactory([port](TComm &c) {
            return std::make_unique<TEthernet>(c, QHostAddress(QHostAddress::LocalHost), port);
        });
    }
    void TearDown() override
    {
        // The window (and its open channel) goes before the transport's factory.
        DropCompiler();
        frame = nullptr;
        tree = nullptr;
        form.reset();
        JavaPanelTest::TearDown();
        SetEthernetBackendFactory(previous);
    }
    void StartOnEthernet()
    {
        ethernet.controller.controllerId = "QKM7550";
        TMyRegistry registry;
        registry.WriteInteger("PortType", 3, "Preferences");
        registry.WriteInteger("AutoWriteProject", 0, "Messages");
        Start();
        TDevicePage &device = *form->DevicePageObject();
        device.MinimumScanMs = 0;
        device.EnumDevices(false);
        ASSERT_TRUE(WaitUntil([&] { return device.DeviceCount() == 1; }, 60000)) << ui->texts.join("|").toStdString();
        if (!form->DeviceComm()->Comm().IsOpen())
            device.DeviceEntryChosen(0);
        ASSERT_TRUE(WaitUntil([&] { return form->DeviceComm()->Comm().IsOpen(); }, 60000))
            << ui->texts.join("|").toStdString();
        JavaProjectOnPage();
    }
    enum class TakeDown { Close, CloseWithEsc, Destroy };
    // Reboots the panel and takes the window down once the restart request
    // has reached the panel; how long the window took to go.
    qint64 TakeDownDuringTheReboot(TakeDown how)
    {
        StartOnEthernet();
        if (HasFatalFailure())
            return -1;
        TActionUpdater::Instance()->UpdateActionsNow();
        EXPECT_TRUE(Enabled("RebootPanelA"));
        ui->busyTexts.clear();
        ui->busyHidden = 0;
        Action("RebootPanelA")->trigger();
        EXPECT_TRUE(WaitUntil([&] { return ethernet.RebootRequests() == 1; }, 30000)) << ui->texts.join("|").toStdString();
        EXPECT_TRUE(frame->IsRebootJobRunning());
        // The user's second word comes once the pop-up says why the window waits.
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (ui->busyTexts.isEmpty())
                return;
            user.stop();
            QTest::keyClick(form.get(), Qt::Key_Escape);
        });
        if (how == TakeDown::CloseWithEsc)
            user.start();
        QElapsedTimer clock;
        clock.start();
        if (how == TakeDown::Destroy) {
            DropCompiler();
            frame = nullptr;
            tree = nullptr;
            form.reset();
        } else {
            EXPECT_TRUE(form->close());
            EXPECT_FALSE(frame->IsRebootJobRunning()) << "the close waited for the worker";
            EXPECT_FALSE(frame->IsRebooting());
            EXPECT_FALSE(form->DeviceComm()->Commands().IsRebooting());
        }
        return clock.elapsed();
    }
    vylatest::EthernetPanel ethernet;
    EthernetBackendFactory previous;
};

// The window goes during a reboot over Ethernet, where the reboot's worker
// hands the GUI thread work of its own (the link's sockets live there): the
// window's waits serve it, so nothing waits for the other. The close shows
// the busy pop-up with its reason and ends at the first of: the worker ends,
// Esc, the bound (8 s). A worker waited out is told to
// stop and reports nothing; the sanitizers watch what it still touches.
TEST_F(JavaEthernetTest, ClosingDuringARebootThatIsNeverAnsweredWaitsForItsFailure)
{
    ethernet.SetRebootUnanswered(true);
    const qint64 ms = TakeDownDuringTheReboot(TakeDown::Close);
    // The restart request's own time-out ends the worker.
    EXPECT_LT(ms, vylatest::Scaled(8000));
    EXPECT_EQ(ui->busyTexts, QStringList{"Closing after the Vyla panel's reboot... (Esc: close now)"});
    EXPECT_GE(ui->busyHidden, 1);
    ASSERT_EQ(ui->texts.size(), 1) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(ui->texts[0].startsWith("Reboot failed\f")) << ui->texts[0].toStdString();
}

TEST_F(JavaEthernetTest, ClosingDuringARebootThatNeverComesBackEndsAtTheBound)
{
    ethernet.controller.rebootMs = 600000;
    const qint64 ms = TakeDownDuringTheReboot(TakeDown::Close);
    EXPECT_GE(ms, 7000) << "the window waited its bound";
    EXPECT_LT(ms, vylatest::Scaled(12000));
    EXPECT_EQ(ui->busyTexts, QStringList{"Closing after the Vyla panel's reboot... (Esc: close now)"});
    EXPECT_GE(ui->busyHidden, 1);
    // The worker was stopped: it tells nothing.
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
}

TEST_F(JavaEthernetTest, EscEndsTheWaitForTheRebootAtOnce)
{
    ethernet.controller.rebootMs = 600000;
    const qint64 ms = TakeDownDuringTheReboot(TakeDown::CloseWithEsc);
    EXPECT_LT(ms, vylatest::Scaled(4000));
    EXPECT_EQ(ui->busyTexts.size(), 1);
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
}

TEST_F(JavaEthernetTest, TakingTheWindowDownDuringARebootStopsTheWorker)
{
    ethernet.controller.rebootMs = 600000;
    const qint64 ms = TakeDownDuringTheReboot(TakeDown::Destroy);
    EXPECT_LT(ms, vylatest::Scaled(4000));
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
}

// A debug session that is stopped at a line: it records what it is asked
// to go on with.
class StoppedSession : public TNoDebugSession {
public:
    bool IsDebugging() const override { return true; }
    bool IsStopped() const override { return true; }
    void StartDebugging(const QString &debugArchive) override { continued << debugArchive; }
    QStringList continued;
};

TEST_F(JavaSerialTest, StartSendsTheCheckAndOVSAndEachAnswerHasItsMessage)
{
    StartOnLine();
    if (HasFatalFailure())
        return;
    TDeviceComm &session = *form->DeviceComm();
    const bool listening = session.ListenMode();

    // Start without an App: the binary on the panel.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("StartA"); }, 30000));
    Sent();
    Action("StartA")->trigger();
    QStringList requests = Sent();
    ASSERT_GE(requests.size(), 4) << requests.join("\n").toStdString();
    EXPECT_EQ(requests.first(), "[AA]'") << requests.join("\n").toStdString();
    EXPECT_EQ(requests.at(requests.size() - 2), "[AA]|Jv[00][00][00][00]");
    EXPECT_EQ(requests.last(), "[AA]OVS");
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    EXPECT_EQ(session.ListenMode(), listening);

    // Start without deploy: each answer of the binary check.
    struct Case {
        const char *title;
        std::function<void()> arrange;
        QString text;
    } cases[] = {
        {"no valid binary", [&] { panel.javaBinaryValid = false; },
         "No Java Binary found\fNo valid Java Binary on Vyla panel.\nPlease make sure a Java Binary has been written "
         "or try rebooting the Vyla panel."},
        {"refused", [&] { panel.InjectFaultFor("|Jv", vylatest::Fault::Nack); },
         "Java Command Error\fFirmware doesn't acknowlede Java command.\n"},
        {"no answer", [&] { panel.InjectFaultFor("|Jv", vylatest::Fault::Silence); },
         "Communication error\fGot no response from the Vyla panel."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        panel.javaBinaryValid = true;
        c.arrange();
        ui->texts.clear();
        frame->StartWithoutDeploy();
        ASSERT_EQ(ui->texts.size(), 1);
        EXPECT_EQ(ui->texts[0].toStdString(), c.text.toStdString());
        EXPECT_NE(StatusText(), "Remote Java VM started");
        EXPECT_FALSE(Carries(Sent(), "OVS"));
        EXPECT_EQ(session.ListenMode(), listening);
    }
    panel.javaBinaryValid = true;
    ui->texts.clear();
    frame->StartWithoutDeploy();
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    EXPECT_EQ(StatusText(), "Remote Java VM started");
}

// Run on an App that does not compile: the build's output tells why, the
// run ends with it, and nothing goes to the panel.
TEST_F(JavaUsbTest, AFailedBuildEndsTheRunWithoutAMessageOfItsOwn)
{
    StartOnUsb();
    if (HasFatalFailure())
        return;
    BuildableApp("Broken", "public class Broken {\n    public static void main(String[] args) {\n        int x = ;\n    }\n}\n");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RunA"); }, 30000));
    Sent();
    ui->texts.clear();
    Action("RunA")->trigger();
    WaitForTheBuild();
    EXPECT_FALSE(App().LastBuildSucceeded());
    EXPECT_FALSE(frame->Ide().Core().HasJavaBytecode());
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    const QStringList requests = Sent();
    EXPECT_FALSE(StartsOrChecks(requests)) << requests.join("\n").toStdString();
    EXPECT_FALSE(frame->HasTransferHandler());
    EXPECT_FALSE(frame->Ide().IsDebugging());
}

// A built App: Run whose check of the panel's project cannot read the
// panel's digest ends after the error and starts nothing; Run during a
// debug session only continues the session.
TEST_F(JavaUsbTest, AnUnreadableDigestStartsNothingAndRunInASessionOnlyContinues)
{
    StartOnUsb();
    if (HasFatalFailure())
        return;
    BuildableApp("Hello", javatest::kHelloSource);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] { return Enabled("BuildA"); }, 30000));
    Action("BuildA")->trigger();
    WaitForTheBuild();
    ASSERT_TRUE(frame->Ide().Core().HasJavaBytecode()) << ui->texts.join("|").toStdString();
    TDeviceComm &session = *form->DeviceComm();
    const bool listening = session.ListenMode();

    // The project check is wanted; the panel never answers the digest query.
    panel.InjectFaultFor("?u", vylatest::Fault::Silence, 2);
    ui->defaultAnswer = IDYES;
    ui->texts.clear();
    Sent();
    ASSERT_TRUE(Enabled("RunA"));
    Action("RunA")->trigger();
    ASSERT_EQ(ui->texts.size(), 2) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(ui->texts[0].startsWith("Write Vyla project before Java Binary start?\f")) << ui->texts[0].toStdString();
    EXPECT_EQ(ui->texts[1], "Error Writing Project\fCouldn't get md5 value from Vyla panel.");
    QStringList requests = Sent();
    EXPECT_TRUE(Carries(requests, "?u")) << requests.join("\n").toStdString();
    for (const char *start : {"OVS", "|JS", "|Jv[00][00][00][00]"})
        EXPECT_FALSE(Carries(requests, start)) << start << "\n" << requests.join("\n").toStdString();
    EXPECT_FALSE(frame->HasTransferHandler());
    EXPECT_FALSE(frame->HasBuildHandler());
    EXPECT_TRUE(session.IsIdle());
    EXPECT_EQ(session.ListenMode(), listening);
    // Nothing is left to go off later.
    QCoreApplication::processEvents();
    EXPECT_FALSE(StartsOrChecks(Sent()));

    // A session stopped at a line: Run goes on with it and does nothing else.
    StoppedSession stopped;
    frame->Ide().SetSession(&stopped);
    ui->texts.clear();
    Sent();
    ASSERT_TRUE(Enabled("RunA"));
    Action("RunA")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(stopped.continued, QStringList{App().GetDebugFileName()});
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    requests = Sent();
    EXPECT_FALSE(StartsOrChecks(requests)) << requests.join("\n").toStdString();
    EXPECT_FALSE(App().IsBuilding());
    EXPECT_FALSE(frame->HasBuildHandler());
    EXPECT_FALSE(frame->HasTransferHandler());
    frame->Ide().SetSession(nullptr);
}

// A written binary whose panel keeps a program running is not started:
// the sequence ends with the message and sends no start request.
TEST_F(JavaSerialTest, ATransferWhoseVMDoesNotStopStartsNothing)
{
    StartOnLine();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(App().CreateJavaApp("Busy", true));
    panel.InjectFaultFor("'", vylatest::Fault::Silence, 20);
    Sent();
    ui->texts.clear();
    frame->OnRunTransferDone(4, true);
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_EQ(ui->texts[0], "Error starting Java binary\fVyla panel not responding correctly.");
    const QStringList requests = Sent();
    EXPECT_FALSE(Carries(requests, "OVS") || Carries(requests, "|JS")) << requests.join("\n").toStdString();
    EXPECT_FALSE(frame->HasTransferHandler());
    EXPECT_FALSE(frame->HasBuildHandler());
}

// A panel that does not answer the no-operation runs a program; over the
// serial line no device is "selected", so Terminate says how to go on.
TEST_F(JavaSerialTest, TerminateOverTheSerialLineWithAProgramRunning)
{
    StartOnLine();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] { return Enabled("TerminateVM"); }, 30000));
    // Twice: the link's keep-alive may take one of them.
    panel.InjectFaultFor("'", vylatest::Fault::Silence, 2);
    ui->texts.clear();
    Action("TerminateVM")->trigger();
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_TRUE(ui->texts[0].startsWith("Couldn't terminate Java VM\fNo USB Device selected.")) << ui->texts[0].toStdString();
    EXPECT_TRUE(ui->texts[0].contains("GoRibbon:DeviceAP"));
}

} // namespace

// Reboot over USB: the panel leaves the bus and comes back under a new
// path while the GUI thread keeps running; the transfer actions wait for it.
// With a program running, No to the question sends nothing after the NOP.
TEST_F(JavaUsbTest, RebootOverUsbLeavesTheWindowRunningAndNoSendsNothingMore)
{
    panel.rebootMs = 1500; // still away when the link looks for it after its 1 s pause
    // The VM's debug agent on the debug interface answers whether a program runs.
    SetJavaIniPath(vylatest::ProgramDir() + "/JavaLib/Lib/Java.ini");
    const std::shared_ptr<void> iniBack(nullptr, [](void *) { SetJavaIniPath(QString()); });
    std::atomic<int> vmRuns{1}, vmAsked{0};
    bus.intercept = [&](vylatest::ScriptedUsbBus &b, const QString &path, const QByteArray &payload) {
        if (payload.size() != 4 || uint8_t(payload[0]) + uint8_t(payload[1]) != 4 ||
            uint8_t(payload[2]) + uint8_t(payload[3]) != jdbg::REQ_GETVMRUNNING)
            return false;
        ++vmAsked;
        const int order = payload[0] == 4 ? 1 : 0;
        const jdbg::Bytes reply = jdbg::RspGetVmRunning{uint32_t(vmRuns.load())}.Encode(order);
        b.SendBytes(path, QByteArray(reinterpret_cast<const char *>(reply.data()), int(reply.size())));
        return true;
    };
    StartOnUsb();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Enabled("RebootPanelA"));
    ASSERT_EQ(form->DeviceComm()->Comm().CurrentUsbDevice()->serialNumber, "VY-000123");
    ASSERT_EQ(form->DeviceComm()->Comm().UsbDeviceIndex(), 0);

    int ticks = 0;
    bool actionsWaited = true, sawReboot = false;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (!frame->IsRebooting())
            return;
        sawReboot = true;
        ++ticks;
        TActionUpdater::Instance()->UpdateActionsNow();
        bool held = true;
        for (const char *name : {"RunA", "StartA", "DeployA", "RebootPanelA"})
            held = held && !Action(name)->isEnabled();
        // The worker may end the reboot while the rules are read: what they
        // read then counts only when the reboot still runs afterwards.
        if (frame->IsRebooting())
            actionsWaited = actionsWaited && held;
    });
    heartbeat.start(10);
    Trigger("RebootPanelA");
    ASSERT_TRUE(vylatest::PumpUntil([&] { return StatusText() == "Vyla panel rebooted"; }, 60000))
        << ui->texts.join("|").toStdString();
    heartbeat.stop();
    EXPECT_TRUE(sawReboot);
    EXPECT_GE(ticks, 5) << "the GUI thread kept running during the reboot";
    EXPECT_TRUE(actionsWaited);
    EXPECT_FALSE(frame->IsRebooting());
    ASSERT_TRUE(form->DeviceComm()->Comm().IsOpen()) << "the panel is open again after it came back";
    // It left the bus and came back behind the other panel.
    EXPECT_EQ(form->DeviceComm()->Comm().UsbDeviceIndex(), 1);
    EXPECT_EQ(form->DeviceComm()->Comm().CurrentUsbDevice()->serialNumber, "VY-000123");
    EXPECT_TRUE(panel.Frames().contains(QByteArray::fromHex("AA23")));
    EXPECT_TRUE(Enabled("RebootPanelA"));
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();

    // A program keeps the panel busy (it refuses the no-operation, and the
    // VM says so): the question, answered No.
    panel.InjectFaultFor("'", vylatest::Fault::Nack, 1);
    ui->answers.push_back(IDNO);
    const int writesBefore = bus.WriteAttempts();
    Trigger("RebootPanelA");
    ASSERT_TRUE(vylatest::PumpUntil([&] { return !frame->IsRebooting(); }, 30000));
    ASSERT_EQ(ui->texts.size(), 1) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(ui->texts[0].startsWith("Java VM is running\f")) << ui->texts[0].toStdString();
    EXPECT_EQ(vmAsked.load(), 1);
    EXPECT_EQ(bus.WriteAttempts() - writesBefore, 2) << "only the NOP and the VM's running query went out";
    EXPECT_TRUE(Enabled("RebootPanelA"));

    // The panel is busy but the VM runs no program: no question, the reboot goes on.
    vmRuns = 0;
    ui->texts.clear();
    form->StatusBar()->Panel(3)->SetPanelText(QString());
    panel.InjectFaultFor("'", vylatest::Fault::Nack, 1);
    Trigger("RebootPanelA");
    ASSERT_TRUE(vylatest::PumpUntil([&] { return StatusText() == "Vyla panel rebooted"; }, 60000))
        << ui->texts.join("|").toStdString();
    EXPECT_EQ(vmAsked.load(), 2);
    EXPECT_TRUE(ui->texts.isEmpty()) << ui->texts.join("|").toStdString();
    ASSERT_TRUE(vylatest::PumpUntil([&] { return !frame->IsRebooting(); }, 30000));
    bus.intercept = nullptr;
}

// The window goes while the reboot's worker waits for the panel to come
// back: closing it waits for the worker, and so does taking the window down
// without a close; nothing the worker uses is gone before it ends (the
// sanitizers watch).
TEST_F(JavaUsbTest, ClosingTheWindowWaitsForTheRebootsWorker) { TakeDownTheWindowDuringAReboot(true); }
TEST_F(JavaUsbTest, TakingTheWindowDownWaitsForTheRebootsWorker) { TakeDownTheWindowDuringAReboot(false); }

// The question whether to stop a running program fails on its way (the
// VM's interface broke): the reboot ends at once and the actions it held
// are back before the error is told.
TEST_F(JavaUsbTest, AFailingStopQuestionGivesTheRebootsActionsBackAtOnce)
{
    // The VM's debug agent says a program runs, so the question is asked.
    SetJavaIniPath(vylatest::ProgramDir() + "/JavaLib/Lib/Java.ini");
    const std::shared_ptr<void> iniBack(nullptr, [](void *) { SetJavaIniPath(QString()); });
    bus.intercept = [&](vylatest::ScriptedUsbBus &b, const QString &path, const QByteArray &payload) {
        if (payload.size() != 4 || uint8_t(payload[0]) + uint8_t(payload[1]) != 4 ||
            uint8_t(payload[2]) + uint8_t(payload[3]) != jdbg::REQ_GETVMRUNNING)
            return false;
        const int order = payload[0] == 4 ? 1 : 0;
        const jdbg::Bytes reply = jdbg::RspGetVmRunning{1}.Encode(order);
        b.SendBytes(path, QByteArray(reinterpret_cast<const char *>(reply.data()), int(reply.size())));
        return true;
    };
    const std::shared_ptr<void> interceptBack(nullptr, [this](void *) { bus.intercept = nullptr; });
    StartOnUsb();
    if (HasFatalFailure())
        return;
    struct FailingOnce : vylatest::AnsweringUserInteraction {
        bool failed = false;
        std::function<void()> atError;
        int MsgBox(const QString &text, unsigned flags, const QString &key, const QString &check, const QString &b1,
                   const QString &b2, const QString &b3) override
        {
            if (!failed) {
                failed = true;
                throw EJavaError(je_vm_interface, QStringLiteral("interface lost"), QStringLiteral("test"));
            }
            if (atError)
                atError();
            return AnsweringUserInteraction::MsgBox(text, flags, key, check, b1, b2, b3);
        }
    };
    ui.reset();
    auto failing = std::make_unique<FailingOnce>();
    FailingOnce *user = failing.get();
    ui = std::move(failing);
    const char *const held[] = {"StartA", "DeployA", "RebootPanelA", "TerminateVM"};
    ASSERT_TRUE(WaitUntil([&] { return Enabled("RebootPanelA") && Enabled("StartA"); }, 30000));
    // A running program refuses the no-operation (twice: the link's
    // keep-alive may take one).
    panel.InjectFaultFor("'", vylatest::Fault::Nack, 2);
    QStringList backAtError;
    user->atError = [&] {
        for (const char *name : held)
            if (Action(name)->isEnabled())
                backAtError << name;
    };
    Action("RebootPanelA")->trigger();
    EXPECT_TRUE(user->failed);
    EXPECT_FALSE(frame->IsRebooting());
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_TRUE(ui->texts[0].contains("interface lost")) << ui->texts[0].toStdString();
    EXPECT_EQ(backAtError, (QStringList{"StartA", "DeployA", "RebootPanelA", "TerminateVM"}));
}

// The tab header's menu, opened by a right click as the user does: its
// five items in order, remove for a file of the App and add for another
// while the target runs Java, neither without an App; the folder goes to
// the desktop's file manager, close all and close others through each
// tab's own close.
TEST_F(JavaActionsTest, TheTabMenuAddsRemovesShowsTheFolderAndCloses)
{
    Start();
    JavaProjectOnPage();
    const QString main = File("Main.java", "public class Main {}\n");
    const QString loose = File("Loose.java", "class Loose {}\n");
    QStringList explored;
    Tabs().ExploreFolder = [&](const QString &folder) { explored << folder; };
    auto menuOf = [&](TJavaTab *tab) -> QMenu * {
        QTabBar *bar = Tabs().tabBar();
        const QPoint at = bar->tabRect(Tabs().indexOf(tab)).center();
        auto *shown = qobject_cast<TJavaTab *>(Tabs().currentWidget());
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &event);
        QMenu *menu = Tabs().LastTabMenu();
        EXPECT_TRUE(menu && menu->isVisible());
        // The open menu leaves the editor on show: the same tab, its text
        // drawn.
        EXPECT_EQ(Tabs().currentWidget(), shown);
        if (shown) {
            EXPECT_TRUE(shown->GetMemo()->isVisible());
            EXPECT_TRUE(shown->GetMemo()->viewport()->updatesEnabled());
            EXPECT_FALSE(shown->GetMemo()->viewport()->visibleRegion().isEmpty());
        }
        return menu;
    };
    auto item = [](QMenu *menu, const char *name) { return menu->findChild<QAction *>(name); };
    auto pick = [&](TJavaTab *tab, const char *name) {
        QMenu *menu = menuOf(tab);
        ASSERT_TRUE(item(menu, name)->isEnabled()) << name;
        item(menu, name)->trigger();
        menu->close();
    };

    TJavaTab *a = Tabs().OpenJavaTab(main);
    QMenu *menu = menuOf(a);
    QStringList captions;
    for (QAction *action : menu->actions())
        captions << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(captions, (QStringList{"&Remove From Java App", "&Add To Java App", "-", "&Open Containing Folder",
                                     "&Close All", "C&lose Others"}));
    EXPECT_FALSE(item(menu, "RemoveFromProjectMI")->isEnabled()) << "no App";
    EXPECT_FALSE(item(menu, "AddToProjectMI")->isEnabled()) << "no App";
    menu->close();

    // A new App closes the tabs.
    ASSERT_TRUE(App().CreateJavaApp("Clock", true));
    ASSERT_NE(App().AddFile(main, true), nullptr);
    ASSERT_TRUE(Tabs().Tabs().empty());
    a = Tabs().OpenJavaTab(main);
    TJavaTab *b = Tabs().OpenJavaTab(loose);
    menu = menuOf(a);
    EXPECT_TRUE(item(menu, "RemoveFromProjectMI")->isEnabled());
    EXPECT_FALSE(item(menu, "AddToProjectMI")->isEnabled());
    menu->close();
    menu = menuOf(b);
    EXPECT_FALSE(item(menu, "RemoveFromProjectMI")->isEnabled());
    EXPECT_TRUE(item(menu, "AddToProjectMI")->isEnabled());
    menu->close();
    // A target without Java takes no file into the App.
    frame->Ide().SetJavaAvailable(false);
    menu = menuOf(b);
    EXPECT_FALSE(item(menu, "AddToProjectMI")->isEnabled());
    menu->close();
    frame->Ide().SetJavaAvailable(true);

    pick(b, "AddToProjectMI");
    EXPECT_TRUE(App().IsProjectFile(loose));
    EXPECT_EQ(ChildCaptions(), (QStringList{"Loose.java", "Main.java"}));
    pick(a, "RemoveFromProjectMI");
    EXPECT_FALSE(App().IsProjectFile(main));
    pick(a, "OpenContainingFolderMI");
    EXPECT_EQ(explored, QStringList{folder});

    // A new file is saved through the dialog before it joins; cancelled,
    // nothing joins.
    TJavaTab *fresh = Tabs().NewJavaTab();
    fresh->GetMemo()->SetText("class Fresh {}");
    Tabs().SaveDialog = [](const QString &, const QString &) { return QString(); };
    pick(fresh, "AddToProjectMI");
    EXPECT_TRUE(fresh->IsUntitled());
    EXPECT_EQ(App().Files().size(), 1u);
    Tabs().SaveDialog = [&](const QString &, const QString &) { return folder + "/Fresh"; };
    pick(fresh, "AddToProjectMI");
    EXPECT_TRUE(App().IsProjectFile(folder + "/Fresh.java"));
    pick(fresh, "OpenContainingFolderMI");
    EXPECT_EQ(explored.size(), 2);

    // Close Others keeps the clicked tab; a modified one asks Yes or No.
    QTest::keyClicks(a->GetMemo(), "x");
    ui->answers = {IDNO};
    pick(b, "CloseOthersMI");
    ASSERT_EQ(Tabs().Tabs().size(), 1u);
    EXPECT_EQ(Tabs().Tabs()[0], b);
    ASSERT_EQ(ui->texts.size(), 1);
    EXPECT_EQ(ui->lastFlags & 0xF, unsigned(MB_YESNO));
    pick(b, "CloseAllJavaTabsMI");
    EXPECT_TRUE(Tabs().Tabs().empty());
}

// One execution point at a time: a stop in one tab takes a cursor that
// another tab kept away.
TEST_F(JavaActionsTest, AStopLeavesNoDebugCursorInAnotherTab)
{
    Start();
    JavaProjectOnPage();
    TJavaTab *a = Tabs().OpenJavaTab(File("A.java", "class A {\n  int a;\n  int b;\n}\n"));
    TJavaTab *b = Tabs().OpenJavaTab(File("B.java", "class B {\n  int a;\n}\n"));
    ASSERT_TRUE(a && b);
    frame->SetExecutionPoint(a, 2);
    EXPECT_EQ(a->Frame()->DebugCursorLine(), 2);
    frame->SetExecutionPoint(b, 1);
    EXPECT_EQ(b->Frame()->DebugCursorLine(), 1);
    EXPECT_EQ(a->Frame()->DebugCursorLine(), -1);
    EXPECT_FALSE(a->Frame()->MarkersAt(2) & (1u << javamarker::DebugCursor));
    // Taking the cursor away touches no other tab.
    frame->SetExecutionPoint(a, -1);
    EXPECT_EQ(b->Frame()->DebugCursorLine(), 1);
}

// The File bar as the page shows it: New makes a class file of the App,
// its menu and those of Load, Save and Add Watch hold the page's other
// file and watch commands; Deploy has no visible button of its own.
TEST_F(JavaActionsTest, TheFileBarsButtonsAndMenus)
{
    Start();
    JavaProjectOnPage();
    auto *page = form->Pager()->findChild<TRibbonPage *>("JavaAP");
    ASSERT_NE(page, nullptr);
    auto *fileBar = page->findChild<TRibbonToolBar *>("FileATB");
    ASSERT_NE(fileBar, nullptr);
    QStringList order;
    for (QWidget *control : fileBar->Controls())
        order << control->objectName();
    EXPECT_EQ(order, (QStringList{"NewTabAGB", "JavaFileLoadAGB", "JavaFileSaveAGB"}));
    auto menuItems = [&](const char *button) {
        QStringList items;
        auto *b = page->findChild<TGlowButton *>(button);
        EXPECT_NE(b, nullptr) << button;
        if (b && b->DropDownMenu())
            for (QAction *a : b->DropDownMenu()->actions())
                items << (a->isSeparator() ? "-" : a->text());
        return items;
    };
    EXPECT_EQ(menuItems("NewTabAGB"), (QStringList{"&Add new", "&New", "&Add"}));
    EXPECT_EQ(menuItems("JavaFileLoadAGB"), (QStringList{"&Load File", "&New", "&Add Java Files to Java App"}));
    EXPECT_EQ(menuItems("JavaFileSaveAGB"), (QStringList{"Save", "Save &As", "Sa&ve All", "-", "&Close File"}));
    EXPECT_EQ(menuItems("AddWatchAGB"), (QStringList{"&Add Watch", "-", "&Edit", "Open &Inspect Menu",
                                                     "Enable/&Suspend Watch", "Memory Status", "&Delete"}));
    auto *deploy = page->findChild<TGlowButton *>("DeployAGB");
    ASSERT_NE(deploy, nullptr);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(deploy->isHidden());
    EXPECT_FALSE(deploy->isEnabled());
    EXPECT_EQ(Action("DeployA")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(menuItems("StartAGB").value(2), "&Deploy");

    // New waits for an App, then adds a class file to it.
    auto *newTab = page->findChild<TGlowButton *>("NewTabAGB");
    EXPECT_FALSE(Enabled("NewProjectTabA"));
    EXPECT_FALSE(newTab->isEnabled());
    ASSERT_TRUE(App().CreateJavaApp("Shop", true));
    frame->SaveClassDialog = [&](const QString &, const QString &, const QString &) { return folder + "/Pump.java"; };
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_TRUE(newTab->isEnabled());
    QTest::mouseClick(newTab, Qt::LeftButton, {}, QPoint(4, newTab->height() / 2));
    ASSERT_EQ(Tabs().Tabs().size(), 1u);
    EXPECT_EQ(Tabs().Tabs()[0]->GetFileName(), folder + "/Pump.java");
    EXPECT_TRUE(App().HasFile(folder + "/Pump.java"));
    EXPECT_EQ(ChildCaptions(), QStringList{"Pump.java"});
}

// Each greyed command of the page says what it waits for: its button's
// hint carries one more line per thing missing, its menu items the same as
// their tool tip; a command that may run says nothing more than its hint.
TEST_F(JavaActionsTest, GreyedCommandsSayWhatTheyWaitFor)
{
    Start();
    JavaProjectOnPage();
    auto *page = form->Pager()->findChild<TRibbonPage *>("JavaAP");
    ASSERT_NE(page, nullptr);
    const QString noApp = "No Java App: make one with New Java App, or Import one.";
    const QString noSession = "No debug session: Run (F5) starts one.";
    auto notes = [&](const char *button) {
        auto *b = page->findChild<TGlowButton *>(button);
        return b ? b->OfficeHint().Notes : QStringList{"(no button)"};
    };
    // Every button of the page that stands for a command with a rule.
    auto checkAll = [&](const char *when) {
        SCOPED_TRACE(when);
        TActionUpdater::Instance()->UpdateActionsNow();
        int checked = 0;
        for (TGlowButton *b : page->findChildren<TGlowButton *>()) {
            QAction *action = b->Action();
            if (!action || !JavaRuleActions().contains(action->objectName()))
                continue;
            const QString name = action->objectName();
            const QStringList lines = b->OfficeHint().Notes;
            ++checked;
            if (action->isEnabled()) {
                EXPECT_EQ(lines.size(), 1) << name.toStdString() << ": " << lines.join("|").toStdString();
                EXPECT_TRUE(action->statusTip().isEmpty()) << name.toStdString();
                continue;
            }
            const QStringList reasons = frame->GreyedReasons(name);
            EXPECT_FALSE(reasons.isEmpty()) << name.toStdString();
            EXPECT_EQ(lines.value(1), "") << name.toStdString();
            EXPECT_EQ(lines.mid(2), reasons) << name.toStdString();
            EXPECT_EQ(action->statusTip(), reasons.join(' ')) << name.toStdString();
        }
        EXPECT_GE(checked, 15);
    };
    // The drop-down menus' items carry their command's reason.
    auto menuTip = [&](const char *menuName, const QString &caption) {
        auto *menu = page->findChild<QMenu *>(menuName);
        EXPECT_NE(menu, nullptr) << menuName;
        if (!menu)
            return QString("(no menu)");
        EXPECT_TRUE(menu->toolTipsVisible()) << menuName;
        for (QAction *item : menu->actions())
            if (item->text() == caption)
                return item->isEnabled() ? QString("(enabled)") : item->toolTip();
        return QString("(no item)");
    };

    // No App, no session.
    checkAll("no App");
    EXPECT_TRUE(notes("RunAGB").contains(noApp)) << notes("RunAGB").join("|").toStdString();
    EXPECT_TRUE(notes("BuildAGB").contains(noApp));
    for (const char *button : {"StepOverAGB", "StepOutAGB", "CloseProjectAGB", "PauseProgramAGB", "AddWatchAGB",
                               "MemoryStatusAGB"})
        EXPECT_TRUE(notes(button).contains(noSession)) << button << ": " << notes(button).join("|").toStdString();
    EXPECT_EQ(menuTip("WatchAPM", "Memory Status"), noSession);
    EXPECT_EQ(menuTip("WatchAPM", "&Edit"), noApp + " " + noSession);
    EXPECT_EQ(menuTip("JavaAppAPM", "&Remove"), noApp);

    // With an App, Build may run and says nothing more; Run waits at most
    // for the panel.
    ASSERT_TRUE(App().CreateJavaApp("Hints", true));
    checkAll("an App");
    EXPECT_EQ(notes("BuildAGB").size(), 1) << notes("BuildAGB").join("|").toStdString();
    EXPECT_FALSE(notes("RunAGB").contains(noApp));
    EXPECT_EQ(menuTip("JavaAppAPM", "&Remove"), "(enabled)");

    // The project write holds Run, Deploy and Start: their hints say so.
    const TJavaIdeHooks &hooks = form->JavaIdeHooks();
    hooks.DisableActions({"RunA", "DeployA", "StartA"}, form->Actions());
    checkAll("during the project write");
    EXPECT_EQ(notes("RunAGB").value(2), "The project is being written to the panel.");
    EXPECT_TRUE(menuTip("StartAPM", "&Deploy").startsWith("The project is being written to the panel."))
        << menuTip("StartAPM", "&Deploy").toStdString();
    hooks.EnableActions();
    checkAll("after the project write");
    EXPECT_NE(notes("RunAGB").value(2), "The project is being written to the panel.");
}
