// The Graphics page on the real main window, offscreen: adding real PNG
// files (questions, progress, Skip and Cancel, failures, drops, the loader's
// hand-over), the list and its fields, colour and preview options, the
// start-up picture menu, saving one graphic and the bulk export dialog.
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "graphics/files/ExportNames.h"
#include "graphics/files/widgets/GraphicSaveDialog.h"
#include "graphics/files/widgets/MultipleExportForm.h"
#include "graphics/import/GraphicExport.h"
#include "graphics/import/dialog/GraphicFileForm.h"
#include "graphics/table/MyGraphics.h"
#include "graphics/preview/PreviewFrame.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/FontPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/ProjectActions.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/graphics_page/StartupPictureForm.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "tests/graphics/GifKit.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/SpinEdit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vylatest::WaitUntil;

// A still PNG of w x h in one colour, or with a pattern for colour pictures.
QString MakePng(const QString &folder, const QString &name, int w = 40, int h = 30, QRgb colour = 0xFF3080C0)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 7 == 0 ? 0xFFFFFFFF : colour);
    const QString path = folder + "/" + name;
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Typing into a field and pressing Enter, which commits it.
void Type(TKitSpinEdit *field, const QString &text)
{
    field->SetText(text);
    QTest::keyClick(field->LineEdit(), Qt::Key_Return);
}

class GraphicsPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("gp") + QByteArray::number(::getpid())); }
    void SetUp() override
    {
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<TPanelsAndControllers>(vylatest::ProgramDir() +
                                                             "/Data/Projects/Info/PanelsAndControllers.vylp-cinfo");
        previousCatalogue_ = PanelsAndControllers;
        PanelsAndControllers = catalogue_.get();
        TMForm::ClearRegisteredSteps();
        RegisterFontPageSteps();
        RegisterGraphicsPageSteps();
        form = std::make_unique<TMForm>(arguments);
        TMForm::ClearRegisteredSteps();
        form->show();
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }));
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        page = GraphicsPageActionsOf(*form);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->List(), nullptr);
        form->Device()->SetFamily(3);
        form->Project()->is_open = true;
        // Settings of earlier tests in this run.
        for (const char *section : {"GraphicExport", "FontExport", "GraphicsRibbon", "FilePath"})
            GetMyRegistry()->ReplaceSection(QString::fromLatin1(section), {});
        page->Exporter().AskRemember = [this](const QString &text, unsigned flags, const QString &check,
                                              const QString &b1, const QString &b2) {
            return user->MsgBox(text, flags, QString(), check, b1, b2, QString());
        };
    }
    void TearDown() override
    {
        TGraphicSaveDialog::OnExecute = nullptr;
        TMultipleExportForm::OnExecute = nullptr;
        user.reset();
        form.reset();
        TMForm::InstallDeviceParts(false);
        PanelsAndControllers = previousCatalogue_;
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }

    QStringList MakeFiles(int count, int w = 40, int h = 30)
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << MakePng(dir.path(), QStringLiteral("pic%1.png").arg(i), w, h, 0xFF000000u | uint32_t(0x203040 * (i + 1)));
        return files;
    }
    int Count() const { return form->EEProm()->GraphicCount; }
    QString Caption() const { return form->DockPanel("GraphicListLDP")->windowTitle(); }
    QColor CaptionColour(int i) const { return page->List()->GetItem(i)->CaptionColor; }
    QAction *Item(QMenu *menu, const char *name) const { return menu->findChild<QAction *>(QString::fromLatin1(name)); }

    QStringList arguments;
    QTemporaryDir dir;
    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<TPanelsAndControllers> catalogue_;
    TPanelsAndControllers *previousCatalogue_ = nullptr;
    std::unique_ptr<TMForm> form;
    TGraphicsPageActions *page = nullptr;
};

TEST_F(GraphicsPageTest, ThePageItsPanelsAndActions)
{
    ASSERT_TRUE(form->HasRibbonPage(RibbonPage::Graphics));
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Graphics);
    EXPECT_TRUE(form->DockPanel("GraphicListLDP")->isVisible());
    EXPECT_TRUE(form->DockPanel("PreviewLDP")->isVisible());
    EXPECT_NE(form->DockPanel("PreviewLDP")->findChild<QWidget *>("PreviewFramePlace"), nullptr);
    for (const char *name : {"AddGraphicsA", "RemoveGraphicA", "SaveGraphicAsA", "ReloadGraphicA", "RefreshGraphicA",
                             "SelectGraphicsA", "DisableGraphicA", "MoveGraphicA", "AnimateA", "StartupPictureA"})
        EXPECT_NE(form->FindAction(name), nullptr) << name;
    EXPECT_EQ(Caption(), "Graphic Items");
    EXPECT_TRUE(form->HasFileOpener(1));
    EXPECT_EQ(page->StartupGraphicLabel->html(), "<font color=\"#808080\">No startup graphic<br>No graphic loaded</font>");
}

TEST_F(GraphicsPageTest, AddingWithSelectionGoesThroughTheProgramsSelectImageAreaDialog)
{
    TGraphicFileForm dialog(*form->EEProm(), form.get());
    dialog.DisplaySize = [this] { return QSize(form->Graphics()->DisplayWidth, form->Graphics()->DisplayHeight); };
    ASSERT_EQ(TGraphicFileForm::Instance(), &dialog);
    // The dialog is modal: the user answers it once it shows.
    int shown = 0;
    int answer = IDOK;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!dialog.isVisible())
            return;
        ++shown;
        dialog.SetModalResult(answer);
    });
    user.start();
    const QString picture = MakePng(dir.path(), "wide.png", 900, 200);
    EXPECT_EQ(page->AddGraphics(true, amDropped, {picture}), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Count(), 1);

    answer = IDCANCEL;
    EXPECT_EQ(page->AddGraphics(true, amDropped, {picture}), 0);
    user.stop();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Count(), 1);
}

TEST_F(GraphicsPageTest, AddingFilesAsksProgressesSkipsCancelsAndStopsOnFailure)
{
    // Exactly five ask nothing; the list and the caption follow.
    EXPECT_EQ(page->AddGraphics(false, amDropped, MakeFiles(5)), 5);
    EXPECT_TRUE(user->texts.isEmpty());
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(page->List()->GetCount(), 5);
    EXPECT_EQ(Caption(), "Graphic Items (5 Entries)");
    EXPECT_EQ(form->Graphics()->CurrentGraphic, 4);

    // Six ask; Cancel adds nothing.
    user->answers = {IDCANCEL};
    EXPECT_EQ(page->AddGraphics(false, amDropped, MakeFiles(6)), 0);
    ASSERT_EQ(user->texts.size(), 1);
    EXPECT_EQ(user->texts[0], "You are about to add 6 graphic items\fNote, that adding items can be aborted by "
                              "pressing the Escape key.");
    EXPECT_EQ(user->keys[0], "AddMultipleGraphics");
    EXPECT_EQ(Count(), 5);

    // Progress only for two files or more; the dialog's No skips, Cancel stops.
    QStringList progress;
    QList<bool> forced;
    std::deque<int> answers;
    page->OpenImageDialog = [&](const QString &, bool force, TSelectionRect &, bool &) {
        QProgressBar *bar = form->StatusBar()->ProgressBar();
        progress << (bar->isVisible() ? bar->format() : QString());
        forced << force;
        const int a = answers.empty() ? IDOK : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    };
    EXPECT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1)), 1);
    EXPECT_EQ(progress, QStringList{QString()});
    progress.clear();
    answers = {IDNO, IDOK, IDCANCEL};
    EXPECT_EQ(page->AddGraphics(false, amDropped, MakeFiles(3)), 1); // skip, add, cancel
    EXPECT_EQ(progress, (QStringList{"%p% of 3 files processed", "%p% of 3 files processed", "%p% of 3 files processed"}));
    EXPECT_FALSE(form->StatusBar()->ProgressBar()->isVisible());
    EXPECT_EQ(Count(), 7);

    // The clipboard forces the dialog's selection.
    const QString clip = MakePng(dir.path(), "clip.png");
    page->ClipboardImageFile = [&] { return clip; };
    forced.clear();
    EXPECT_EQ(page->AddGraphics(false, amClipboard), 1);
    EXPECT_EQ(forced, QList<bool>{true});
    page->OpenImageDialog = nullptr;

    // A panel screenshot of a family-2 controller arrives in black and white.
    const QString screen = MakePng(dir.path(), "screen.png", 32, 16);
    page->ReceiveScreenshot = [&](int &family) {
        family = 2;
        return screen;
    };
    EXPECT_EQ(page->AddGraphics(false, amScreen), 1);
    EXPECT_EQ(form->EEProm()->graphics.back().entry.colour_mode(), 0);

    // A broken file stops the loop; what was added before stays.
    QStringList files = MakeFiles(3);
    QFile broken(files[1]);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const int before = Count();
    user->texts.clear();
    EXPECT_EQ(page->AddGraphics(false, amDropped, files), 1);
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(page->List()->GetCount(), before + 1);
    EXPECT_EQ(user->texts.size(), 1); // the import's own message
}

TEST_F(GraphicsPageTest, DropsAndTheLoadersHandOverAddImagesOnly)
{
    const QString png = MakePng(dir.path(), "drop.png");
    const QString txt = dir.filePath("notes.txt");
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("text");
    f.close();
    TFileDropTarget *target = form->DropTarget(QStringLiteral("GraphicListAPMDrop"));
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->Drop({png, txt}));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(form->Graphics()->GetGraphicName(0), "drop");

    // The loader hands over an animated GIF.
    giftest::TGifSpec spec;
    spec.width = 4;
    spec.height = 4;
    spec.globalColours = {0xFF000000u, 0xFFFFFFFFu};
    spec.frames = {giftest::TFrameSpec(0, 0, 4, 4), giftest::TFrameSpec(0, 0, 4, 4, std::vector<uint8_t>(16, 1))};
    const QString gif = dir.filePath("hand.gif");
    ASSERT_TRUE(giftest::WriteGif(gif, spec));
    slot_message_t message{};
    message.type = sm_open_file;
    for (int i = 0; i < gif.size() && i < kSlotTextMax; ++i)
        message.text[i] = gif[i].unicode();
    form->HandleSlotMessage(message);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(form->Graphics()->GetGraphicName(1), "hand");
    EXPECT_TRUE(form->EEProm()->graphics[1].entry.animated());
}

TEST_F(GraphicsPageTest, RemovingTaggedItemsKeepsTheCurrentGraphic)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(5)), 5);
    page->ShowGraphic(4);
    page->MultiSelect()->SelectButtonClick();
    page->List()->SetTag(1, true);
    page->List()->SetTag(3, true);
    user->answers = {IDYES};
    page->RemoveGraphics();
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(form->Graphics()->CurrentGraphic, 2);
    EXPECT_EQ(form->Graphics()->GetGraphicName(2), "pic4");
    EXPECT_EQ(page->List()->GetSelectedIndex(), 2);
    EXPECT_FALSE(page->MultiSelect()->IsMultiSelect());
    EXPECT_EQ(Caption(), "Graphic Items (3 Entries)");

    // The start-up graphic removed leaves none; one before it moves it down.
    page->ShowGraphic(2);
    page->StartupForm()->SetChoice(TStartupPictureForm::scStatic);
    page->ApplyStartupChoice();
    page->ShowGraphic(0);
    user->answers = {IDYES};
    page->RemoveGraphics();
    EXPECT_EQ(form->Graphics()->GetStartupPicture().index, 1);
    page->ShowGraphic(1);
    user->answers = {IDYES};
    page->RemoveGraphics();
    EXPECT_EQ(form->Graphics()->GetStartupPicture().index, -1);
    EXPECT_EQ(Caption(), "Graphic Items (1 Entry)");
}

TEST_F(GraphicsPageTest, IndexNameAndDisableFields)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(12, 8, 8)), 12);
    Type(page->GraphicListIndexASE, "900");
    EXPECT_EQ(form->Graphics()->CurrentGraphic, 11);
    EXPECT_EQ(page->GraphicListIndexASE->Value(), 11);
    Type(page->GraphicListIndexASE, "3");
    EXPECT_EQ(form->Graphics()->CurrentGraphic, 3);

    // Outside the code page: stored and shown converted; empty: "(No Name)".
    page->GraphNameAOE->SetText(QStringLiteral("Logo \u4E2D"));
    EXPECT_EQ(form->Graphics()->GetGraphicName(3), "Logo ?");
    EXPECT_EQ(page->GraphNameAOE->Text(), "Logo ?");
    EXPECT_EQ(page->List()->GetItemCaption(3), "Logo ?");
    page->GraphNameAOE->SetText(QString());
    EXPECT_EQ(form->Graphics()->GetGraphicName(3), "");
    EXPECT_EQ(page->List()->GetItemCaption(3), "(No Name)");
    EXPECT_EQ(page->DefaultGraphicExportName(), "Graphic_00003");

    // Disabling greys the item, releases the start-up role and frees memory.
    page->StartupForm()->SetChoice(TStartupPictureForm::scStatic);
    page->ApplyStartupChoice();
    ASSERT_EQ(form->Graphics()->GetStartupPicture().index, 3);
    form->EEProm()->UpdateMemoryUsage(false, false);
    const uint32_t used = form->EEProm()->GraphicsSize;
    page->DisableAGB->setChecked(true);
    page->DisableClick();
    EXPECT_TRUE(form->EEProm()->graphics[3].entry.disabled());
    EXPECT_EQ(CaptionColour(3), QColor(0xAA, 0xAA, 0xAA));
    EXPECT_EQ(form->Graphics()->GetStartupPicture().index, -1);
    EXPECT_LT(form->EEProm()->GraphicsSize, used);
}

TEST_F(GraphicsPageTest, RefreshAsksForTheGraphicsWithSourcesAndStopsOnFailure)
{
    QStringList files = MakeFiles(3);
    ASSERT_EQ(page->AddGraphics(false, amDropped, files), 3);
    form->EEProm()->graphic_file_infos[1].set_has_source_file(0);
    page->MultiSelect()->SelectAll();
    user->answers = {IDYES};
    page->RefreshGraphics();
    ASSERT_GE(user->texts.size(), 1);
    EXPECT_EQ(user->texts[0], "Refresh 2 of 3 selected graphic items?\fNote: Refreshing can be aborted by pressing "
                              "the Esc key.");
    EXPECT_FALSE(page->List()->IsTagged(0));
    EXPECT_TRUE(page->List()->IsTagged(1));
    EXPECT_FALSE(page->List()->IsTagged(2));

    // The first one's source went away: the run stops there.
    page->MultiSelect()->SelectAll();
    ASSERT_TRUE(QFile::remove(files[0]));
    user->texts.clear();
    user->answers = {IDYES};
    page->RefreshGraphics();
    EXPECT_TRUE(page->List()->IsTagged(0));
    EXPECT_TRUE(page->List()->IsTagged(2));
    EXPECT_EQ(user->texts.size(), 2); // the question and the import's message
}

TEST_F(GraphicsPageTest, ReloadingTheStartupGraphicAndCancellingKeepsTheSetting)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(2)), 2);
    page->ShowGraphic(1);
    page->StartupForm()->SetChoice(TStartupPictureForm::scStatic);
    page->ApplyStartupChoice();
    page->ChooseImageFiles = [](const QString &, const QString &, bool) { return QStringList(); };
    EXPECT_FALSE(page->ReloadGraphic(false));
    EXPECT_EQ(form->Graphics()->GetStartupPicture().index, 1);
    // A failed load keeps it as well; a successful one clears it.
    page->ChooseImageFiles = [this](const QString &, const QString &, bool) {
        return QStringList{dir.filePath("missing.png")};
    };
    EXPECT_FALSE(page->ReloadGraphic(false));
    EXPECT_EQ(form->Graphics()->GetStartupPicture().index, 1);
    const QString other = MakePng(dir.path(), "other.png", 20, 10);
    page->ChooseImageFiles = [&](const QString &, const QString &, bool) { return QStringList{other}; };
    EXPECT_TRUE(page->ReloadGraphic(false));
    EXPECT_EQ(form->Graphics()->GetStartupPicture().index, -1);
    EXPECT_EQ(form->EEProm()->graphics[1].entry.width(), 20);
}

TEST_F(GraphicsPageTest, ColourAndDitherMenusFollowFamilyAndMode)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1)), 1);
    form->Device()->SetFamily(2);
    page->ColorMenuAboutToShow();
    EXPECT_TRUE(Item(page->ColorAPM, "ColorMonoMI")->isEnabled());
    EXPECT_FALSE(Item(page->ColorAPM, "Color8BitMI")->isEnabled());
    EXPECT_FALSE(Item(page->ColorAPM, "Color16BitMI")->isEnabled());
    form->Device()->SetFamily(3);
    page->ColorMenuAboutToShow();
    EXPECT_TRUE(Item(page->ColorAPM, "Color16BitMI")->isEnabled());

    ASSERT_TRUE(page->ColorAGB->isEnabled());
    page->SelectColorTag(2);
    EXPECT_FALSE(page->DitherAGB->isEnabled());
    page->SelectColorTag(1);
    EXPECT_EQ(form->EEProm()->graphics[0].entry.colour_mode(), 1);
    EXPECT_TRUE(page->DitherAGB->isEnabled());
    page->SelectDitherTag(3);
    EXPECT_EQ(form->EEProm()->graphic_file_infos[0].dither(), 3);
    EXPECT_EQ(Item(page->DitherAPM, "DitheringMethod3JarvisJudiceNinke1")->text(), "Dithering Method &3: Sierra");
    EXPECT_EQ(Item(page->DitherAPM, "DitheringMethod4StevensonArche1")->text(),
              "Dithering Method &4: Jarvis, Judice + Ninke");
}

TEST_F(GraphicsPageTest, TransparencyMenuPickAndPosition)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1, 40, 30)), 1);
    page->TransparencyMenuAboutToShow();
    EXPECT_TRUE(Item(page->TransparencyAPM, "TransparencyGraphicRemoveMI")->isVisible());
    EXPECT_TRUE(Item(page->TransparencyAPM, "TransparencyPickGraphicMI")->isVisible());
    EXPECT_FALSE(Item(page->TransparencyAPM, "TransparencyPickCurrentFrameMI")->isVisible());
    EXPECT_FALSE(Item(page->TransparencyAPM, "SetImageTransparentMI")->isVisible());
    EXPECT_FALSE(Item(page->TransparencyAPM, "TransparencyGraphicRemoveMI")->isEnabled());
    page->SelectColorTag(0); // monochrome
    page->TransparencyMenuAboutToShow();
    EXPECT_TRUE(Item(page->TransparencyAPM, "SetImageTransparentMI")->isVisible());
    EXPECT_FALSE(Item(page->TransparencyAPM, "TransparencyPickGraphicMI")->isVisible());
    page->SelectColorTag(2);

    Item(page->TransparencyAPM, "TransparencyPickGraphicMI")->trigger();
    EXPECT_EQ(page->PickKind(), 1);
    page->PreviewClick(45, 10); // outside the picture
    EXPECT_EQ(page->PickKind(), 1);
    page->PreviewClick(1, 1);
    EXPECT_EQ(page->PickKind(), 0);
    EXPECT_TRUE(form->Graphics()->CurrentFrameHasTransparency());

    // X beyond a 320-wide display; Center off restores the last typed place.
    page->SetDisplaySize(320, 240, true);
    // The font preview takes the same size.
    EXPECT_EQ(FontPageActionsOf(*form)->FontPreviewFrame->GetPreviewWidth(), 320);
    EXPECT_EQ(FontPageActionsOf(*form)->FontPreviewFrame->GetPreviewHeight(), 240);
    page->CenterAGB->setChecked(false);
    page->CenterClick();
    Type(page->XPosAOSE, "500");
    EXPECT_EQ(page->XPosAOSE->Value(), 319);
    Type(page->XPosAOSE, "12");
    Type(page->YPosAOSE, "7");
    EXPECT_EQ(page->PreviewX(), 12);
    page->CenterAGB->setChecked(true);
    page->CenterClick();
    EXPECT_EQ(page->PreviewX(), (320 - 40) / 2);
    page->CenterAGB->setChecked(false);
    page->CenterClick();
    EXPECT_EQ(page->PreviewX(), 12);
    EXPECT_EQ(page->PreviewY(), 7);
    EXPECT_EQ(GetMyRegistry()->ReadInteger("Center", 1, "GraphicsRibbon"), 0);
}

TEST_F(GraphicsPageTest, StartupMenuAppliesOnceAndColoursTheCaptions)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(6, 8, 8)), 6);
    // A still graphic: the animated item and its field are disabled.
    page->ShowGraphic(2);
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_TRUE(page->StartupGraphicAGB->isEnabled());
    page->StartupGraphicAGB->ShowDropDown();
    ASSERT_TRUE(WaitUntil([&] { return page->StartupGraphicAGB->IsDroppedDown(); }));
    EXPECT_FALSE(page->StartupForm()->AnimatedEnabled());
    EXPECT_FALSE(page->StartupForm()->RepetitionsEdit->isEnabled());
    page->StartupForm()->ClickItem(TStartupPictureForm::scStatic);
    ASSERT_TRUE(WaitUntil([&] { return form->Graphics()->GetStartupPicture().index == 2; }));
    EXPECT_FALSE(page->StartupGraphicAGB->IsDroppedDown());
    EXPECT_EQ(CaptionColour(2), QColor(255, 0, 0));

    // The same choice again does not reach the table.
    form->EEProm()->SetModified(false);
    page->StartupForm()->SetChoice(TStartupPictureForm::scStatic);
    page->ApplyStartupChoice();
    EXPECT_FALSE(form->EEProm()->modified);

    page->ShowGraphic(5);
    page->StartupForm()->SetChoice(TStartupPictureForm::scStatic);
    page->ApplyStartupChoice();
    EXPECT_EQ(form->Graphics()->GetStartupPicture().index, 5);
    EXPECT_EQ(CaptionColour(5), QColor(255, 0, 0));
    EXPECT_EQ(CaptionColour(2), QColor(0, 0, 0));
    EXPECT_TRUE(page->StartupGraphicLabel->html().contains("The graphic is shown as a static picture at X:"));

    // Escape in the repetition field restores the opening value.
    page->StartupForm()->SetRepetitions(4);
    page->StartupForm()->Opened();
    page->StartupForm()->SetRepetitions(9);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(page->StartupForm()->RepetitionsEdit->LineEdit(), &escape);
    EXPECT_EQ(page->StartupForm()->Repetitions(), 4);

    // The label's texts for animations (record values set directly).
    const struct {
        int repetitions;
        const char *text;
    } cases[] = {{0, "with endless repetitions"}, {1, "with 1 repetition"}, {2, "with 2 repetitions"}};
    for (const auto &c : cases) {
        form->Graphics()->SetStartupPicture({5, 3, 4, 1, uint16_t(c.repetitions)});
        page->StartupForm()->SetChoice(TStartupPictureForm::scAnimated);
        page->StartupGraphicAGB->SetDown(true);
        page->UpdateStartupLabel();
        EXPECT_TRUE(page->StartupGraphicLabel->html().contains(
            QStringLiteral("The graphic is shown as an animation at X:3, Y:4 ") + c.text))
            << page->StartupGraphicLabel->html().toStdString();
    }
}

TEST_F(GraphicsPageTest, SaveDialogSwitchesTypeAndAsksBeforeReplacing)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, {MakePng(dir.path(), "logo.png", 16, 8)}), 1);
    TGraphicSaveDialog &save = page->SaveDialog();
    const QString target = dir.filePath("out/logo.bmp");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    QStringList titles, names;
    int runs = 0;
    std::deque<std::function<void(QFileDialog &)>> steps;
    TGraphicSaveDialog::OnExecute = [&](QFileDialog &dialog) {
        ++runs;
        auto step = steps.empty() ? nullptr : steps.front();
        if (!steps.empty())
            steps.pop_front();
        QTimer::singleShot(0, &dialog, [&dialog, step] {
            if (step)
                step(dialog);
            else
                dialog.reject();
        });
    };
    // Switching the type renames the file in the box and retitles.
    steps.push_back([&](QFileDialog &dialog) {
        titles << dialog.windowTitle();
        dialog.selectFile(target);
        dialog.selectNameFilter("Raw Vyla Graphics Image (*.vyi)");
        emit dialog.filterSelected("Raw Vyla Graphics Image (*.vyi)");
        titles << dialog.windowTitle();
        names << save.DialogFileName();
        dialog.reject();
    });
    int answer = 0;
    EXPECT_EQ(save.SaveGraphic("logo", 0, 0, answer, false, false), geCancelled);
    EXPECT_EQ(titles, (QStringList{"Save Graphic in Bitmap Format", "Save Graphic in Raw Vyla Format"}));
    EXPECT_EQ(names, QStringList{"logo.vyi"});
    EXPECT_EQ(save.LastType, gtImageFile);

    // Onto an existing file: No reopens, Cancel writes nothing, Yes writes.
    save.LastType = gtBitmap;
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const auto accept = [&](QFileDialog &dialog) {
        dialog.selectFile(target);
        static_cast<QDialog &>(dialog).accept();
    };
    runs = 0;
    steps = {accept, accept};
    user->answers = {IDNO, IDCANCEL};
    EXPECT_EQ(save.SaveGraphic("logo", 0, 0, answer, false, false), geCancelled);
    EXPECT_EQ(runs, 2);
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "old");
    check.close();
    steps = {accept};
    answer = 0;
    user->answers = {IDYES};
    EXPECT_EQ(save.SaveGraphic("logo", 0, 0, answer, false, false), geWritten);
    EXPECT_EQ(QImage(target).size(), QSize(16, 8));
    EXPECT_EQ(GetMyRegistry()->ReadFilePath("GraphicsExport", QString()), dir.filePath("out") + "/");

    // A typed .png: the extension message, but the folder is remembered.
    const QString png = dir.filePath("png/logo.png");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("png")));
    steps = {[&](QFileDialog &dialog) {
        dialog.selectFile(png);
        static_cast<QDialog &>(dialog).accept();
    }};
    user->texts.clear();
    EXPECT_EQ(save.SaveGraphic("logo", 0, 0, answer, false, false), geCancelled);
    ASSERT_EQ(user->texts.size(), 1);
    EXPECT_EQ(user->texts[0], "Unable to export graphic\fFound unknown file extension '.png'");
    EXPECT_EQ(GetMyRegistry()->ReadFilePath("GraphicsExport", QString()), dir.filePath("png") + "/");
}

TEST_F(GraphicsPageTest, BulkExportOfTaggedGraphicsIntoAFolder)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(3, 8, 8)), 3);
    const QString folder = dir.filePath("bulk");
    page->MultiSelect()->SelectAll();
    TMultipleExportForm::OnExecute = [&](TMultipleExportForm &form) {
        QTimer::singleShot(0, &form, [&form, folder] {
            form.StoreBulkRI->setChecked(true);
            form.ExportPathEnter();
            form.ExportPathAEB->setText(folder);
            form.ExportPathExit();
            form.StaticGraphicsACB->setCurrentIndex(0);
            form.OkButton->click();
        });
    };
    user->answers = {IDOK}; // create the folder
    page->SaveGraphicsAs();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"pic0.bmp", "pic1.bmp", "pic2.bmp"}));
    EXPECT_FALSE(page->MultiSelect()->IsMultiSelect());
    EXPECT_EQ(GetMyRegistry()->ReadString("ExportPath", QString(), "GraphicExport"), folder);
}

// ------------------------------------------------------------ the bulk export dialog

TEST_F(GraphicsPageTest, BulkExportDialogRemembersAndChecksTheFolder)
{
    TMyRegistry *registry = GetMyRegistry();
    {
        TMultipleExportForm first(form.get(), 4, ekGraphic);
        EXPECT_EQ(first.ExportPath(), GetGraphicsFolder());
        EXPECT_EQ(first.StaticGraphicsACB->currentIndex(), 1);
        EXPECT_EQ(first.AnimatedGraphicsACB->currentIndex(), 1);
        EXPECT_TRUE(first.TheHTMLabel->html().contains("You have selected 4 graphic items"));
        EXPECT_FALSE(first.BottomPanel->isVisible());
        EXPECT_TRUE(first.OkButtonClick()); // single mode still stores
    }
    EXPECT_EQ(registry->ReadString("ExportPath", QString(), "GraphicExport"), GetGraphicsFolder());
    EXPECT_EQ(registry->ReadInteger("StaticFileFormat", -1, "GraphicExport"), 1);

    registry->WriteInteger("StaticFileFormat", 5, "GraphicExport");
    registry->WriteInteger("AnimatedFileFormat", -1, "GraphicExport");
    TMultipleExportForm stored(form.get(), 2, ekGraphic);
    EXPECT_EQ(stored.StaticGraphicsACB->currentIndex(), 1);
    EXPECT_EQ(stored.AnimatedGraphicsACB->currentIndex(), 1);
    EXPECT_EQ(stored.Choice().staticFormat, 1);

    // An empty path stores nothing.
    registry->WriteString("ExportPath", "keep", "GraphicExport");
    stored.StoreBulkRI->setChecked(true);
    stored.ExportPathEnter();
    stored.ExportPathAEB->setText(QString());
    stored.ExportPathExit();
    user->texts.clear();
    EXPECT_FALSE(stored.OkButtonClick());
    EXPECT_EQ(user->texts.value(0), "Export path is not defined yet\fPlease specify the export path first.");
    EXPECT_EQ(registry->ReadString("ExportPath", QString(), "GraphicExport"), "keep");

    // A missing folder: Cancel keeps the dialog and stores nothing; OK creates it.
    const QString deep = dir.filePath("a/b/c");
    stored.ExportPathEnter();
    stored.ExportPathAEB->setText(deep);
    stored.ExportPathExit();
    user->answers = {IDCANCEL};
    EXPECT_FALSE(stored.OkButtonClick());
    EXPECT_FALSE(QFileInfo::exists(deep));
    EXPECT_EQ(registry->ReadString("ExportPath", QString(), "GraphicExport"), "keep");
    user->answers = {IDOK};
    EXPECT_TRUE(stored.OkButtonClick());
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_EQ(registry->ReadString("ExportPath", QString(), "GraphicExport"), deep);

    // A folder that cannot be created: the system's reason.
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    stored.ExportPathEnter();
    stored.ExportPathAEB->setText(dir.filePath("plain/sub"));
    stored.ExportPathExit();
    user->answers = {IDOK};
    user->texts.clear();
    EXPECT_FALSE(stored.OkButtonClick());
    ASSERT_EQ(user->texts.size(), 2);
    EXPECT_TRUE(user->texts[1].startsWith("Error on creating export path for graphic files\fError: '")) << user->texts[1].toStdString();
    EXPECT_GT(user->texts[1].size(), QString("Error on creating export path for graphic files\fError: ''").size());
}

TEST_F(GraphicsPageTest, BulkExportDialogForFontsEscapeAndElidedPath)
{
    TMyRegistry *registry = GetMyRegistry();
    {
        TMultipleExportForm fonts(form.get(), 3, ekFont);
        EXPECT_EQ(fonts.ExportPath(), GetFontsFolder());
        EXPECT_TRUE(fonts.ComboBoxPanel->isHidden());
        EXPECT_EQ(fonts.Choice().staticFormat, -1);
        EXPECT_TRUE(fonts.OkButtonClick());
    }
    EXPECT_EQ(registry->ReadInteger("StaticFileFormat", -7, "FontExport"), -7);
    EXPECT_EQ(registry->ReadString("ExportPath", QString(), "FontExport"), GetFontsFolder());

    // Escape from the path edit cancels.
    TMultipleExportForm::OnExecute = [](TMultipleExportForm &dialog) {
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.StoreBulkRI->setChecked(true);
            dialog.ExportPathAEB->setFocus();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog.ExportPathAEB, &escape);
        });
    };
    TMultipleExportChoice choice;
    EXPECT_FALSE(TMultipleExportForm::Execute(ekGraphic, 2, choice));

    // A long path: elided in the middle without focus, whole with it.
    const QString longPath = "/home/user/" + QString(40, 'x') + "/middle/" + QString(40, 'y') + "/end";
    registry->WriteString("ExportPath", longPath, "GraphicExport");
    TMultipleExportForm dialog(form.get(), 2, ekGraphic);
    dialog.ExportPathAEB->resize(200, dialog.ExportPathAEB->height());
    dialog.ExportPathExit();
    EXPECT_NE(dialog.ExportPathAEB->text(), longPath);
    EXPECT_TRUE(dialog.ExportPathAEB->text().contains(QChar(0x2026)));
    EXPECT_TRUE(dialog.ExportPathAEB->text().startsWith("/home"));
    EXPECT_TRUE(dialog.ExportPathAEB->text().endsWith("end"));
    dialog.ExportPathEnter();
    EXPECT_EQ(dialog.ExportPathAEB->text(), longPath);
    dialog.ExportPathExit();
    EXPECT_EQ(dialog.ExportPath(), longPath);
}

} // namespace
