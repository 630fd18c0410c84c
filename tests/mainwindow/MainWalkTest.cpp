// The road a new user takes through the real main window, offscreen, made
// with the parts and dialogs the program makes at its start: a new project
// from the File view, the simulator switched on, Ctrl+W, commands typed into
// the Commands editor and sent with the Device page's Send button, a photo
// larger than the panel added through the open dialog and the Select Image
// Area dialog, an installed font converted, a macro added and typed, the
// project saved with Ctrl+S, closed, and opened again from the Recent list
// with everything in it. Each leg is a step of the fixture; the second
// registration runs the road at twice the scale.
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "command_reference/lists/MsgItems.h"
#include "device/link/Commands.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "device/sim/windows/SimForm.h"
#include "document/Project.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_dialog/FontFormConvertDialog.h"
#include "foundation/MyRegistry.h"
#include "graphics/import/dialog/GraphicFileForm.h"
#include "graphics/import/widgets/ImageSources.h"
#include "ui/dialogs/OpenPictDialog.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/filepage/NewProjectChoice.h"
#include "mainwindow/filepage/ProjectFileDialog.h"
#include "mainwindow/filepage/RecentPage.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/EEProm.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/kit/ButtonedItem.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vylatest::WaitUntil;

class MainWalk : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        dir_ = vylatest::MakeScratchDir(QStringLiteral("walk"));
        TMyRegistry registry;
        registry.WriteInteger("ZoomFactor", 100, "SimulatorPreview");
        registry.WriteInteger("Panel", 1143, "Simulator");
        registry.WriteInteger("Touch", 0, "Simulator");
        // The walk starts without a project: a project an earlier test of
        // the run left in the recent list is not opened at the start.
        registry.WriteInteger("AutoLoadProject", 0, "ProgramOptions");
        simForm_ = std::make_unique<TSimForm>(nullptr, false);
        simForm_->SetCatalogue(catalogue_->Get());
        TSimulator::SetProgramWindows(simForm_.get());
        // The font page offers conversion when the program's dialog exists.
        convertDialog_ = std::make_unique<TFontFormConvertDialog>([this]() -> TFontItems * {
            TFontPageActions *fonts = form ? FontPageActionsOf(*form) : nullptr;
            return fonts ? fonts->Items() : nullptr;
        });
        TFontPageActions::RegisterConvertDialog([this](TMForm &) { return convertDialog_.get(); });
        // The pages the program registers at its start.
        StartWindow([] {
            RegisterProgramDialogSteps();
            RegisterFilePageSteps();
            RegisterCommandEditorSteps();
            RegisterGraphicsPageSteps();
            RegisterFontPageSteps();
            RegisterMsgPageSteps();
        }, {}, true);
        if (HasFatalFailure())
            return;
        form->resize(1400, 900);
        // The dialogs the program makes once the window exists.
        TMForm *main = form.get();
        fontForm_ = std::make_unique<TFontForm>(main);
        SetFontForm(fontForm_.get());
        areaDialog_ = std::make_unique<TGraphicFileForm>(*main->EEProm(), main);
        areaDialog_->DisplaySize = [main] {
            return QSize(main->Graphics()->DisplayWidth, main->Graphics()->DisplayHeight);
        };
        // After the window's own user interaction: the answers are ours.
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->defaultAnswer = IDYES;
        UseProgramFolders();
    }
    void TearDown() override
    {
        StopSimulator();
        SetProjectFileDialog(nullptr);
        user.reset();
        areaDialog_.reset();
        SetFontForm(nullptr);
        fontForm_.reset();
        MainWindowFixture::TearDown();
        TFontPageActions::RegisterConvertDialog(nullptr);
        convertDialog_.reset();
        TSimulator::SetProgramWindows(nullptr);
        simForm_.reset();
    }

    QString Said() const { return user->texts.join(QLatin1Char('|')); }
    TFileFrame *Frame() const { return FileFrameOf(*form); }
    TEEProm &EEProm() const { return *form->EEProm(); }

    // A modal dialog answered by the user once it shows.
    template <typename Dialog, typename Answer> void AnswerWhenShown(Dialog *dialog, Answer answer)
    {
        auto *timer = new QTimer(form.get());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [dialog, answer, timer] {
            if (!dialog->isVisible())
                return;
            timer->deleteLater();
            timer->stop();
            answer(*dialog);
        });
        timer->start();
    }

    // The main window itself takes the keys, not a dialog that closed
    // (which keeps the focus on the offscreen screen, and makes the main
    // window count as active through it).
    void ActivateMainWindow()
    {
        form->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form.get(); }))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    }

    // ---- the legs of the road

    // The File button, a controller of the New page, "Create New".
    void NewProject(const QString &controller)
    {
        form->Pager()->FileButton()->OnClick(form->Pager()->FileButton());
        TFileFrame *frame = Frame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return frame->isVisible(); }));
        frame->ShowPage(TFileFrame::PageNew);
        TNewPage &page = *frame->NewPage();
        page.OpenGroup(TNewPage::ControllerHeaderTag);
        TImageTextButtonItem *chosen = nullptr;
        for (int i = 0; i < page.List()->Count() && !chosen; ++i) {
            auto *item = dynamic_cast<TImageTextButtonItem *>(page.List()->Item(i));
            if (item && item->Level == TNewProjectChoice::ControllerLevel && item->ShownCaption().contains(controller))
                chosen = item;
        }
        ASSERT_NE(chosen, nullptr) << controller.toStdString();
        ASSERT_TRUE(page.SelectTag(chosen->Tag));
        page.NewItemClick(chosen);
        ASSERT_TRUE(frame->CreateNewProject(false)) << Said().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open && !frame->isVisible(); })) << Said().toStdString();
        EXPECT_TRUE(QString::fromLatin1(EEProm().GetTargetName()).contains(controller))
            << EEProm().GetTargetName().toStdString();
    }

    // The Device page's Run.
    void RunSimulator()
    {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
        ASSERT_TRUE(WaitUntil([&] { return Enabled("RunSimulatorA"); }));
        form->DevicePageObject()->SimulatorAGB->click();
        ASSERT_TRUE(TDevicePage::LastSimulatorState()) << Said().toStdString();
    }

    // Ctrl+W, and the box that says it is written.
    void WriteWithCtrlW()
    {
        ASSERT_TRUE(WaitUntil([&] { return Enabled("WriteProjectQAMAction"); }));
        user->texts.clear();
        ActivateMainWindow();
        QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return !user->texts.isEmpty(); })) << "Ctrl+W wrote nothing";
        EXPECT_TRUE(user->texts.last().startsWith("Project successfully written\f")) << Said().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return form->DeviceComm()->IsIdle(); }));
        // The write restarted the firmware, which drops what comes before
        // its start-up step, as a panel does while it boots (on a busy
        // machine that can take a while). The user goes on once it answers;
        // the project has no start-up macro that the probe could cut short.
        ASSERT_TRUE(WaitUntil([&] { return form->DeviceComm()->Commands().SendNop() == go_ack; }));
    }

    // Typed into the Commands editor, sent with the Send button.
    void TypeAndSend(const QString &commands)
    {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
        TEditFrame *editor = form->CommandEditors()->Frame(em_commands);
        ASSERT_TRUE(WaitUntil([&] { return editor->isVisible() && editor->IsPageActive(); }));
        TSyntaxMemo *entry = editor->EntryAM();
        entry->setFocus();
        entry->ExecuteCommand(mc_SelectAll);
        QTest::keyClick(entry, Qt::Key_Delete);
        ASSERT_TRUE(entry->IsEmpty());
        QTest::keyClicks(entry, commands);
        ASSERT_EQ(entry->Text(), commands);
        TGlowButton *send = form->DevicePageObject()->SendCommandAGB;
        ASSERT_NE(send, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Enabled("SendCommandA") && send->isVisible(); }));
        user->texts.clear();
        QTest::mouseClick(send, Qt::LeftButton);
        EXPECT_TRUE(user->texts.isEmpty()) << Said().toStdString();
    }

    // The Graphics page's Add: the open dialog, then the Select Image Area
    // dialog, where the user keeps the whole picture scaled down to the
    // display.
    void AddPicture(const QString &path)
    {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
        TGraphicsPageActions *page = GraphicsPageActionsOf(*form);
        ASSERT_NE(page, nullptr);
        TImageSources *sources = form->ImageSources();
        ASSERT_NE(sources, nullptr);
        int opened = 0, areas = 0;
        sources->ExecuteDialog = [&](TOpenPictDialog &dialog) {
            ++opened;
            dialog.Files = {path};
            return true;
        };
        areaDialog_->ExecuteModal = [&](TGraphicFileForm &dialog) {
            ++areas;
            dialog.StretchClick();
            dialog.SetScaleDown(true);
            dialog.SetSelectionRect(0, 0, 2000, 1500);
            return IDOK;
        };
        const int before = EEProm().GraphicCount;
        ASSERT_TRUE(WaitUntil([&] { return Enabled("AddGraphicsA") && page->AddAGB->isVisible(); }));
        user->texts.clear();
        page->AddAGB->click();
        sources->ExecuteDialog = nullptr;
        areaDialog_->ExecuteModal = nullptr;
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(areas, 1);
        ASSERT_EQ(EEProm().GraphicCount, before + 1) << Said().toStdString();
        const graphic_qkt52xx_t &g = EEProm().graphics.back();
        const int dw = form->Graphics()->DisplayWidth, dh = form->Graphics()->DisplayHeight;
        EXPECT_TRUE(g.entry.width() == dw || g.entry.height() == dh) << g.entry.width() << " x " << g.entry.height();
        EXPECT_LE(g.entry.width(), dw);
        EXPECT_LE(g.entry.height(), dh);
        EXPECT_EQ(page->GraphicCount(), before + 1);
        EXPECT_TRUE(user->texts.isEmpty()) << Said().toStdString();
    }

    // The Fonts page's Add: the conversion dialog, answered with an
    // installed face.
    void ConvertFont(const QString &face, int size)
    {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
        TFontPageActions *page = FontPageActionsOf(*form);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->AddFontAGB, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Enabled("AddFontByConvertA") && page->AddFontAGB->isVisible(); }));
        bool answered = false;
        AnswerWhenShown(fontForm_.get(), [&answered, face, size](TFontForm &dialog) {
            dialog.SetFont(TFontSpec{face, size});
            dialog.SetCodePage(1252);
            dialog.SetStartChar(0x20);
            dialog.SetEndChar(0x7E);
            answered = true;
            dialog.accept();
        });
        const size_t before = EEProm().fonts.size();
        user->texts.clear();
        page->AddFontAGB->click();
        ASSERT_TRUE(WaitUntil([&] { return EEProm().fonts.size() == before + 1; })) << Said().toStdString();
        EXPECT_TRUE(answered);
        EXPECT_EQ(EEProm().fonts.back().header.font_name(), QStringLiteral("%1 %2pt").arg(face).arg(size));
        EXPECT_GE(EEProm().fonts.back().header.height(), size);
        EXPECT_EQ(page->List()->GetCount(), int(before) + 1);
    }

    // The Macros page's Add, and a command typed into the new macro's body.
    void AddMacro(const QString &body)
    {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Macros));
        TMsgPageActions *pages = MsgPageActionsOf(*form);
        ASSERT_NE(pages, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Enabled("AddMacroA") && pages->Macros().AddAGB->isVisible(); }));
        const size_t before = EEProm().macros.size();
        pages->Macros().AddAGB->click();
        ASSERT_EQ(EEProm().macros.size(), before + 1);
        TEditFrame *frame = pages->Frame(0);
        const int index = int(before);
        ASSERT_EQ(int(frame->Items().size()), index + 1);
        frame->EntryAM()->setFocus();
        frame->EntryAM()->SetCaretPos(frame->GetItemBodyStart(index));
        QTest::keyClicks(frame->EntryAM(), body);
        ASSERT_EQ(frame->GetItemText(index), body);
    }

    // Ctrl+S on a project without a file: the save dialog names it.
    void SaveWithCtrlS(const QString &path)
    {
        int asked = 0;
        SetProjectFileDialog([&](QWidget *, const TProjectFileDialogRequest &request) {
            ++asked;
            return request.save ? path : QString();
        });
        user->texts.clear();
        ActivateMainWindow();
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(path) && !form->Project()->IsModified(); }))
            << Said().toStdString();
        SetProjectFileDialog(nullptr);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(user->texts.isEmpty()) << Said().toStdString();
        EXPECT_EQ(form->Project()->file_name, path);
    }

    // The File view's Close.
    void CloseProject()
    {
        ShowFilePage(*form);
        ASSERT_TRUE(WaitUntil([&] { return Frame()->isVisible(); }));
        user->texts.clear();
        Frame()->ActivateMenuEntry(TFileFrame::meClose);
        ASSERT_TRUE(WaitUntil([&] { return !form->Project()->is_open; })) << Said().toStdString();
        EXPECT_TRUE(user->texts.isEmpty()) << Said().toStdString();
        EXPECT_EQ(GraphicsPageActionsOf(*form)->GraphicCount(), 0);
        EXPECT_EQ(FontPageActionsOf(*form)->List()->GetCount(), 0);
        EXPECT_EQ(MsgPageActionsOf(*form)->Items(0)->GetCount(), 0);
    }

    // The File view's Recent page, the project's entry.
    void ReopenFromRecent(const QString &path)
    {
        ShowFilePage(*form);
        TFileFrame *frame = Frame();
        ASSERT_TRUE(WaitUntil([&] { return frame->isVisible(); }));
        EXPECT_EQ(frame->CurrentPage(), TFileFrame::PageRecent);
        TRecentFileObject *entry = frame->Recent()->List(0).Find(TRecentList::KindProject, path, false);
        ASSERT_NE(entry, nullptr);
        user->texts.clear();
        frame->Recent()->OpenEntry(0, entry);
        ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open && !frame->isVisible(); })) << Said().toStdString();
        EXPECT_EQ(form->Project()->file_name, path);
        EXPECT_FALSE(form->Project()->IsModified());
        EXPECT_TRUE(form->StatusBar()->Panel(1)->PanelText().isEmpty());
    }

    QString dir_;
    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TSimForm> simForm_;
    std::unique_ptr<TFontFormConvertDialog> convertDialog_;
    std::unique_ptr<TFontForm> fontForm_;
    std::unique_ptr<TGraphicFileForm> areaDialog_;
};

// A photo larger than any panel, in many colours.
QString MakePhoto(const QString &folder)
{
    QImage photo(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    const QString path = folder + QStringLiteral("/photo.png");
    EXPECT_TRUE(photo.save(path));
    return path;
}

} // namespace

TEST_F(MainWalk, FromANewProjectThroughTheSimulatorCommandsPictureFontAndMacroToReopeningFromRecent)
{
    NewProject(QStringLiteral("QKM7550"));
    RunSimulator();
    WriteWithCtrlW();

    // The background colour and an erased display: the simulated panel
    // takes both commands and answers.
    TypeAndSend(QStringLiteral("\\iACB\\x20\\x80\\xE0\\iDE"));
    TEditFrame *editor = form->CommandEditors()->Frame(em_commands);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(editor->EntryBytes().data()), int(editor->EntryBytes().size())),
              QByteArray("\xAA" "ACB\x20\x80\xE0\xAA" "DE"));
    EXPECT_TRUE(WaitUntil([&] { return editor->ResponseAM()->Text().contains(QStringLiteral("[ACK]")); }))
        << editor->ResponseAM()->Text().toStdString() << " | " << Said().toStdString();
    EXPECT_TRUE(editor->IsResponseVisible());

    AddPicture(MakePhoto(dir_));
    ConvertFont(QStringLiteral("DejaVu Sans"), 24);
    AddMacro(QStringLiteral("\\iDE\\iDTwalk\\0"));

    // What the reopened project must hold.
    const graphic_qkt52xx_t graphic = EEProm().graphics.at(0);
    const auto font = EEProm().fonts.at(0);
    const QString path = dir_ + QStringLiteral("/walk.vylp-flash");
    SaveWithCtrlS(path);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("walk -- Panelsmith"));
    CloseProject();
    ReopenFromRecent(path);

    ASSERT_EQ(EEProm().GraphicCount, 1);
    // The picture as converted (its addresses are given at each compile).
    EXPECT_EQ(EEProm().graphics.at(0).entry.width(), graphic.entry.width());
    EXPECT_EQ(EEProm().graphics.at(0).entry.height(), graphic.entry.height());
    EXPECT_TRUE(EEProm().graphics.at(0).bitmaps == graphic.bitmaps);
    EXPECT_TRUE(EEProm().graphics.at(0).palettes == graphic.palettes);
    EXPECT_EQ(GraphicsPageActionsOf(*form)->GraphicCount(), 1);
    ASSERT_EQ(EEProm().fonts.size(), 1u);
    EXPECT_EQ(EEProm().fonts[0].header.font_name(), font.header.font_name());
    EXPECT_TRUE(EEProm().fonts[0].chars == font.chars);
    EXPECT_EQ(FontPageActionsOf(*form)->List()->GetCount(), 1);
    ASSERT_EQ(EEProm().macros.size(), 1u);
    EXPECT_EQ(EEProm().macros[0].text, QStringLiteral("\\iDE\\iDTwalk\\0"));
    EXPECT_EQ(MsgPageActionsOf(*form)->Items(0)->GetCount(), 1);
    EXPECT_TRUE(QString::fromLatin1(EEProm().GetTargetName()).contains(QStringLiteral("QKM7550")));
}
