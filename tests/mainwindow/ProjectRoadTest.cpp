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
#include "graphics/preview/PreviewFrame.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/filepage/ExportPage.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/fonts_page/FontPageActions.h"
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
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QRadioButton>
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
        RegisterPages();
    }
    virtual void RegisterPages()
    {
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

// The previews and every place computed from the display size follow the
// panel of the open project: its graphic and font previews, their captions,
// the graphic table and a centred graphic's place, after New, Open, a recent
// project, a controller change and a restart.
class PreviewSizeRoadTest : public ProjectRoadTest {
protected:
    void RegisterPages() override
    {
        // In the program's order: the Fonts page before the Graphics page.
        RegisterFilePageSteps();
        RegisterFontPageSteps();
        RegisterGraphicsPageSteps();
        RegisterMsgPageSteps();
    }

    struct TPanel {
        const char *name;
        int tag; // the New page's panel item
        int width, height;
        QPoint centred; // a 40 x 30 graphic's place
    };
    static constexpr TPanel kPanels[] = {
        {"qkt6350", 1139, 320, 240, {140, 105}},
        {"qkt6380", 1142, 480, 272, {220, 121}},
        {"qkm7550", 1143, 800, 480, {380, 225}},
    };

    // The display a preview draws: its picture less the frame around it.
    static QString Drawn(const TPreviewFrame &frame)
    {
        const int zoom = std::max(1, frame.Layout().zoom);
        return QStringLiteral("%1x%2")
            .arg((frame.WorkImage().width() - 16) * 100 / zoom)
            .arg((frame.WorkImage().height() - 16) * 100 / zoom);
    }
    // What the window shows of the display size, in the form of the expectation.
    std::string Shown() const
    {
        TGraphicsPageActions *page = GraphicsPageActionsOf(*form);
        TPreviewFrame *fonts = FontPageActionsOf(*form)->FontPreviewFrame;
        return QStringLiteral("%1 | %2 | graphic preview %3x%4 | font preview %5x%6 | drawn %7, %8 | table %9x%10 | at %11,%12")
            .arg(form->DockPanel("PreviewLDP")->windowTitle(), form->DockPanel("FontPreviewLDP")->windowTitle())
            .arg(page->PreviewFrame->GetPreviewWidth())
            .arg(page->PreviewFrame->GetPreviewHeight())
            .arg(fonts->GetPreviewWidth())
            .arg(fonts->GetPreviewHeight())
            .arg(Drawn(*page->PreviewFrame), Drawn(*fonts))
            .arg(form->Graphics()->DisplayWidth)
            .arg(form->Graphics()->DisplayHeight)
            .arg(page->XPosAOSE->Value())
            .arg(page->YPosAOSE->Value())
            .toStdString();
    }
    static std::string Expected(const TPanel &p, bool monochrome = false)
    {
        const QString size = QStringLiteral("%1 x %2 Pixel%3")
                                 .arg(p.width)
                                 .arg(p.height)
                                 .arg(monochrome ? QStringLiteral(" (Monochrome)") : QString());
        return QStringLiteral("Graphic Preview %1 | Font Preview %1 | graphic preview %2x%3 | font preview %2x%3 | "
                              "drawn %2x%3, %2x%3 | table %2x%3 | at %4,%5")
            .arg(size)
            .arg(p.width)
            .arg(p.height)
            .arg(p.centred.x())
            .arg(p.centred.y())
            .toStdString();
    }
    // A new project for the panel from the New page (the open one not
    // saved), with one centred graphic.
    void NewProject(const TPanel &p)
    {
        ShowFilePage(*form, TFileFrame::PageNew);
        ASSERT_TRUE(Frame()->NewPage()->SelectTag(p.tag));
        user->answers = {IDNO};
        ASSERT_TRUE(Frame()->NewPage()->CreateNewProject(false)) << user->texts.join('|').toStdString();
        user->answers.clear();
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(0xFF3080C0);
        const QString png = dir_ + "/" + p.name + ".png";
        ASSERT_TRUE(picture.save(png, "PNG"));
        ASSERT_EQ(GraphicsPageActionsOf(*form)->AddGraphics(false, amDropped, {png}), 1);
    }
    // The same, saved under the panel's name.
    QString MakeProject(const TPanel &p)
    {
        NewProject(p);
        const QString path = dir_ + "/" + p.name + ".vylp-flash";
        SetProjectFileDialog(
            [path](QWidget *, const TProjectFileDialogRequest &request) { return request.save ? path : QString(); });
        ShowFilePage(*form);
        Frame()->ActivateMenuEntry(TFileFrame::meSaveAs);
        EXPECT_TRUE(QFile::exists(path)) << user->texts.join('|').toStdString();
        return path;
    }
};

TEST_F(PreviewSizeRoadTest, ThePreviewsFollowTheOpenProjectsPanel)
{
    Start();
    ASSERT_TRUE(GraphicsPageActionsOf(*form)->CenterAGB->isChecked());
    QStringList paths;
    for (const TPanel &p : kPanels) {
        SCOPED_TRACE(p.name);
        paths << MakeProject(p);
        EXPECT_EQ(Shown(), Expected(p)) << "after New";
    }

    // Each saved project opened after a new project for another panel: by
    // the File page's Open, from the Recent page, by the window's open.
    enum { kOpen, kRecent, kOpenPath };
    const struct {
        const char *road;
        int how;
        int panel;
    } opens[] = {
        {"Open", kOpen, 1},       {"Recent", kRecent, 2},       {"open path", kOpenPath, 1},
        {"Recent", kRecent, 0},   {"Open", kOpen, 2},           {"Recent", kRecent, 1},
    };
    for (const auto &o : opens) {
        const TPanel &p = kPanels[o.panel];
        SCOPED_TRACE(std::string(o.road) + " " + p.name);
        // A new project for another panel leaves its size behind.
        const TPanel &before = kPanels[o.panel == 0 ? 1 : 0];
        NewProject(before);
        EXPECT_EQ(Shown(), Expected(before)) << "the new project";
        const QString path = paths[o.panel];
        user->answers = {IDNO};
        if (o.how == kOpen) {
            SetProjectFileDialog(
                [path](QWidget *, const TProjectFileDialogRequest &request) { return request.save ? QString() : path; });
            ShowFilePage(*form);
            Frame()->ActivateMenuEntry(TFileFrame::meOpen);
        } else if (o.how == kRecent) {
            ShowFilePage(*form, TFileFrame::PageRecent);
            TRecentFileObject *entry = Frame()->Recent()->List(0).Find(TRecentList::KindProject, path, false);
            ASSERT_NE(entry, nullptr);
            Frame()->Recent()->OpenEntry(0, entry);
        } else {
            form->OpenProject(path);
        }
        ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open && form->Project()->file_name == path; }))
            << user->texts.join('|').toStdString();
        user->answers.clear();
        EXPECT_EQ(Shown(), Expected(p));
        // Taking the project's own size is no change to it.
        EXPECT_FALSE(form->Project()->IsModified());
    }

    // A controller change: the Export page tries a monochrome controller
    // and the ribbon leaves the File view, which puts the project's back;
    // then the project itself changes to a monochrome controller and back.
    ShowFilePage(*form, TFileFrame::PageExport);
    Frame()->ExportPage()->ControllerButton(10)->click();
    ASSERT_EQ(form->Device()->target_family, 2);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    ASSERT_FALSE(Frame()->isVisible());
    ASSERT_EQ(form->Device()->project_model, 38);
    EXPECT_EQ(Shown(), Expected(kPanels[1])) << "after the Export page's controller";
    form->Device()->SetProjectModel(10);
    EXPECT_EQ(Shown(), Expected(kPanels[1], true)) << "on a monochrome controller";
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    EXPECT_EQ(Shown(), Expected(kPanels[1], true)) << "on a monochrome controller, the Fonts page shown";
    form->Device()->SetProjectModel(38);
    EXPECT_EQ(Shown(), Expected(kPanels[1])) << "back on the project's controller";
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));

    // A restart after a new project for another panel: the shared preview
    // size stored is that panel's, the project opened at the start is the
    // 480 x 272 one.
    ASSERT_EQ(Frame()->GetMostRecentProject(), paths[1]);
    NewProject(kPanels[0]);
    EXPECT_EQ(Shown(), Expected(kPanels[0])) << "the new project";
    user->answers = {IDNO};
    ASSERT_TRUE(form->close());
    user.reset();
    form.reset();
    ASSERT_EQ(TMyRegistry().ReadInteger("PreviewWidth", 0, "Preview"), 320);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open; })) << Frame()->GetMostRecentProject().toStdString();
    EXPECT_EQ(form->Project()->file_name, paths[1]);
    EXPECT_EQ(Shown(), Expected(kPanels[1])) << "after a restart";
    EXPECT_FALSE(form->Project()->IsModified());
}

} // namespace
