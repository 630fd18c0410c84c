// The project's road through the real main window offscreen: a first start
// offers the New page, a new project is made, saved, closed and opened
// again from the recent list and at the next start; files that cannot be
// opened leave the open project alone; the File view sits below the ribbon
// tabs and a tab leaves it; the project guard shows the New page.
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/filepage/ProjectFileDialog.h"
#include "mainwindow/filepage/RecentPage.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vylatest::WaitUntil;

QString SampleProject() { return vylatest::CopyOfSample("Sample-QKM75xx.vylp-flash"); }

class ProjectRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("pr") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        dir_ = vylatest::MakeScratchDir(QStringLiteral("projectroad"));
        // A settings file of the test's own: no recent project of an earlier test.
        registry_ = std::make_unique<TMyRegistry>(dir_ + QStringLiteral("/Config.ini"), true);
        SetMyRegistry(registry_.get());
        registry_->WriteInteger("PortType", 2, "Preferences");
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        TMForm::ClearRegisteredSteps();
        RegisterFilePageSteps();
        RegisterGraphicsPageSteps();
        RegisterMsgPageSteps();
    }
    void TearDown() override
    {
        user.reset();
        form.reset();
        TMForm::ClearRegisteredSteps();
        TMForm::InstallDeviceParts(false);
        SetProjectFileDialog(nullptr);
        catalogue_.reset();
        SetMyRegistry(nullptr);
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }
    void Start()
    {
        form = std::make_unique<TMForm>(QStringList{});
        form->CreateQuickAccessMenu();
        form->resize(1280, 800);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }, 10000));
        // After the window put in its own.
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        form->Project()->defaults_folder = vylatest::ProgramDir() + "/Data/Projects/Defaults";
    }
    TFileFrame *Frame() const { return FileFrameOf(*form); }
    QString StatusText() const { return form->StatusBar()->Panel(1)->PanelText(); }
    // The pager shows the page the window says is active.
    void ExpectPagerInStep(int page)
    {
        EXPECT_EQ(form->GetRibbonPageIndex(), page);
        EXPECT_EQ(form->Pager()->ActivePageIndex(), form->PagerIndexOf(page));
    }
    // Alt pressed and released alone, then the letter, where the focus is.
    void HintKeys(const QString &letter)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyPress(target, Qt::Key_Alt);
        QTest::keyRelease(target, Qt::Key_Alt, Qt::AltModifier);
        target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, letter.at(0).toLower().toLatin1());
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    QString dir_;
    std::unique_ptr<TMyRegistry> registry_;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
    std::unique_ptr<TMForm> form;
};

// New project -> graphics -> Save As -> Close -> open again from Recent ->
// the next start opens it by itself.
TEST_F(ProjectRoadTest, ANewProjectIsSavedClosedAndOpenedAgainFromTheRecentList)
{
    Start();
    TFileFrame *frame = Frame();
    ASSERT_NE(frame, nullptr);
    // A first start without a file: the New page, nothing loaded.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->CurrentPage(), TFileFrame::PageNew);
    ExpectPagerInStep(RibbonPage::File);
    EXPECT_FALSE(form->Project()->is_open);

    ASSERT_TRUE(frame->NewPage()->SelectTag(1143));
    ASSERT_TRUE(frame->NewPage()->CreateNewProject(false)) << user->texts.join('|').toStdString();
    EXPECT_TRUE(form->Project()->is_open);
    EXPECT_EQ(form->Project()->short_name, "New file");
    EXPECT_FALSE(frame->isVisible());
    ExpectPagerInStep(RibbonPage::Graphics);

    // Enough graphics for the thumbnails' busy pop-up when it opens again.
    TEEProm &p = *form->EEProm();
    for (int i = 0; i < 31; ++i)
        p.graphics.push_back(imagetest::MakeGraphic("g" + QByteArray::number(i), 2, 24, 16));
    p.GraphicCount = int32_t(p.graphics.size());
    p.ResizeGraphicFileInfos(p.graphics.size());
    p.DataChanged();
    p.SetModified(true);

    const QString path = dir_ + "/road.vylp-flash";
    SetProjectFileDialog([&](QWidget *, const TProjectFileDialogRequest &request) { return request.save ? path : QString(); });
    ShowFilePage(*form);
    ASSERT_TRUE(frame->isVisible());
    frame->ActivateMenuEntry(TFileFrame::meSaveAs);
    ASSERT_TRUE(QFile::exists(path)) << user->texts.join('|').toStdString();
    EXPECT_EQ(form->windowTitle(), "road -- Panelsmith");
    EXPECT_EQ(frame->GetMostRecentProject(), path);

    ShowFilePage(*form);
    EXPECT_EQ(frame->CurrentPage(), frame->StartPage(true));
    user->busyTexts.clear();
    frame->ActivateMenuEntry(TFileFrame::meClose);
    EXPECT_FALSE(form->Project()->is_open);
    EXPECT_EQ(form->windowTitle(), "Panelsmith");
    EXPECT_EQ(GraphicsPageActionsOf(*form)->GraphicCount(), 0);
    EXPECT_EQ(GraphicsPageActionsOf(*form)->XPosAOSE->Value(), 0);
    EXPECT_FALSE(GraphicsPageActionsOf(*form)->StartupGraphicAGB->Down());
    EXPECT_TRUE(StatusText().isEmpty()) << StatusText().toStdString();
    EXPECT_TRUE(user->busyTexts.contains("Cleaning up...")) << user->busyTexts.join('|').toStdString();

    // From the Recent page.
    ShowFilePage(*form);
    EXPECT_EQ(frame->CurrentPage(), TFileFrame::PageRecent);
    TRecentFileObject *entry = frame->Recent()->List(0).Find(TRecentList::KindProject, path, false);
    ASSERT_NE(entry, nullptr);
    user->busyTexts.clear();
    frame->Recent()->OpenEntry(0, entry);
    ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open; }, 10000)) << user->texts.join('|').toStdString();
    EXPECT_EQ(form->Project()->short_name, "road");
    EXPECT_EQ(form->EEProm()->GraphicCount, 31);
    EXPECT_EQ(GraphicsPageActionsOf(*form)->GraphicCount(), 31);
    EXPECT_FALSE(form->Project()->IsModified());
    EXPECT_FALSE(frame->isVisible());
    ExpectPagerInStep(RibbonPage::Graphics);
    EXPECT_TRUE(user->busyTexts.contains("Creating thumbnails...")) << user->busyTexts.join('|').toStdString();
    EXPECT_TRUE(StatusText().isEmpty()) << StatusText().toStdString();

    // The next start opens the newest project by itself ("AutoLoadProject"
    // is on unless the user turned it off) and shows no File view.
    ASSERT_TRUE(form->close());
    user.reset();
    form.reset();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open; }, 10000))
        << Frame()->GetMostRecentProject().toStdString() << " " << Frame()->RecentProjectCount() << " "
        << registry_->ReadInteger("AutoLoadProject", -1, "ProgramOptions");
    EXPECT_EQ(form->Project()->file_name, path);
    EXPECT_FALSE(Frame()->isVisible());
    ExpectPagerInStep(RibbonPage::Graphics);
    // The File view's page never wrote a layout.
    EXPECT_FALSE(QFile::exists(registry_->Folder() + "Files_Docks.xml"));
}

TEST_F(ProjectRoadTest, AFileThatCannotBeOpenedLeavesTheOpenProjectAndTheRecentList)
{
    Start();
    ASSERT_TRUE(form->LoadProject(SampleProject())) << user->texts.join('|').toStdString();
    TFileFrame *frame = Frame();
    const QString title = form->windowTitle();
    const std::vector<graphic_qkt52xx_t> graphics = form->EEProm()->graphics;
    const int model = form->Device()->project_model;
    QFile sample(SampleProject());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray good = sample.readAll();
    QByteArray noise(3000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 253);
    const struct {
        const char *name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"cut.vylp-flash", good.left(1000), QStringLiteral("The file ends early at byte 1000.")},
        {"noise.vylp-flash", noise, QStringLiteral("This is not a project file.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir_ + "/" + c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // It was opened once before: it leaves the recent list now.
        frame->AddRecentProject(path);
        ASSERT_NE(frame->Recent()->List(0).Find(TRecentList::KindProject, path, false), nullptr);
        user->texts.clear();
        form->OpenProject(path);
        ASSERT_EQ(user->texts.size(), 1) << user->texts.join('|').toStdString();
        EXPECT_EQ(user->texts[0], TProject::ReadFailureText(path, c.reason));
        EXPECT_TRUE(user->texts[0].contains(path));
        EXPECT_TRUE(form->Project()->is_open);
        EXPECT_EQ(form->windowTitle(), title);
        EXPECT_TRUE(form->EEProm()->graphics == graphics);
        EXPECT_EQ(form->Device()->project_model, model);
        EXPECT_TRUE(StatusText().isEmpty()) << StatusText().toStdString();
        EXPECT_EQ(frame->Recent()->List(0).Find(TRecentList::KindProject, path, false), nullptr);
        EXPECT_NE(frame->GetMostRecentProject(), path);
        EXPECT_TRUE(form->ControlsEnabled());
        EXPECT_EQ(form->BusyDepth(), 0);
    }
}

TEST_F(ProjectRoadTest, TheFileViewSitsBelowTheTabsAndATabLeavesIt)
{
    Start();
    TFileFrame *frame = Frame();
    TRibbonPager *pager = form->Pager();
    ASSERT_TRUE(frame->isVisible());
    ExpectPagerInStep(RibbonPage::File);
    // Below the tabs, down over the status bar.
    const int pageAreaTop = pager->mapTo(form.get(), pager->PageAreaRect().topLeft()).y();
    const int tabsBottom = pager->mapTo(form.get(), pager->TabRow()->geometry().bottomLeft()).y();
    EXPECT_EQ(frame->geometry().top(), pageAreaTop);
    EXPECT_GT(frame->geometry().top(), tabsBottom);
    EXPECT_EQ(frame->geometry().bottom(), form->height() - 1);
    EXPECT_GE(frame->geometry().bottom(), form->StatusBar()->mapTo(form.get(), QPoint(0, 0)).y());
    // The placeholder has no tab and no letter.
    EXPECT_TRUE(pager->TabRect(form->PagerIndexOf(RibbonPage::File)).isEmpty());

    // A click on a tab leaves the view for that page.
    const int device = form->PagerIndexOf(RibbonPage::Device);
    ASSERT_GE(device, 0);
    const QRect tab = pager->TabRect(device).translated(-pager->TabRow()->pos());
    QTest::mouseClick(pager->TabRow(), Qt::LeftButton, {}, tab.center());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(form->IsRibbonShown());
    ExpectPagerInStep(RibbonPage::Device);

    // The File button's letter opens it, a tab's letter leaves it, and the
    // pager follows each time, the page that was active before included.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    HintKeys(pager->FileShortCutHint());
    ASSERT_TRUE(frame->isVisible());
    ExpectPagerInStep(RibbonPage::File);
    EXPECT_FALSE(pager->ShownShortCutHints().contains(" "));
    HintKeys(QString::fromLatin1(RibbonPageInfo(RibbonPage::Device).shortCutHint));
    EXPECT_FALSE(frame->isVisible());
    ExpectPagerInStep(RibbonPage::Device);
    HintKeys(pager->FileShortCutHint());
    ASSERT_TRUE(frame->isVisible());
    HintKeys(QString::fromLatin1(RibbonPageInfo(RibbonPage::Graphics).shortCutHint));
    EXPECT_FALSE(frame->isVisible());
    ExpectPagerInStep(RibbonPage::Graphics);

    // Escape returns to the page the view covered.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Messages));
    ShowFilePage(*form);
    ASSERT_TRUE(frame->isVisible());
    QTest::keyClick(frame->Menu(), Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
    ExpectPagerInStep(RibbonPage::Messages);

    // The view follows the window's size.
    ShowFilePage(*form);
    form->resize(1400, 900);
    WaitUntil([&] { return frame->geometry().bottom() == form->height() - 1; }, 3000);
    EXPECT_EQ(frame->geometry().bottom(), form->height() - 1);
    EXPECT_EQ(frame->width(), form->centralWidget()->width());
}

// The project guard shows the New page, and a new project returns to the
// page that asked for it.
TEST_F(ProjectRoadTest, TheProjectGuardShowsTheNewPageAndReturnsToTheAskingPage)
{
    Start();
    TFileFrame *frame = Frame();
    HideFilePage(*form, true);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
    TProjectActions *actions = form->ProjectActions();
    ASSERT_NE(actions, nullptr);

    user->answers = {IDCANCEL};
    EXPECT_FALSE(actions->AskAutoCreateProject("Adding a macro item needs to create a new project first."));
    ASSERT_FALSE(user->texts.isEmpty());
    EXPECT_TRUE(user->texts.last().startsWith("Create a new empty project\fAdding a macro item"));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->CurrentPage(), TFileFrame::PageNew);
    EXPECT_FALSE(form->Project()->is_open);

    HideFilePage(*form, true);
    ExpectPagerInStep(RibbonPage::Macros);
    user->answers = {IDNO}; // Use Last
    EXPECT_TRUE(actions->AskAutoCreateProject("Adding a macro item needs to create a new project first."));
    EXPECT_TRUE(form->Project()->is_open);
    EXPECT_FALSE(frame->isVisible());
    ExpectPagerInStep(RibbonPage::Macros);
    EXPECT_EQ(actions->ReturnPage, int(RibbonPage::Graphics));
}

} // namespace
