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
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/SizeMenu.h"
#include "graphics/table/MyGraphics.h"
#include "graphics/draw/Draw.h"
#include "foundation/widgets/WindowHelpers.h"
#include "graphics/preview/PreviewFrame.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/filepage/FileFrame.h"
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
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>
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

// An animated picture of 8 x 6 whose second frame covers only (2, 2)-(5, 5),
// in three colours.
QString MakeAnimatedGif(const QString &folder, const QString &name)
{
    giftest::TGifSpec spec;
    spec.width = 8;
    spec.height = 6;
    spec.globalColours = {0xFFC02020u, 0xFF20C020u, 0xFF2020C0u, 0xFFFFFFFFu};
    spec.frames = {giftest::TFrameSpec(0, 0, 8, 6, std::vector<uint8_t>(48, 1)),
                   giftest::TFrameSpec(2, 2, 3, 3, {0, 2, 0, 2, 0, 2, 0, 2, 0})};
    spec.frames[0].delay = 10;
    spec.frames[1].delay = 10;
    const QString path = folder + "/" + name;
    EXPECT_TRUE(giftest::WriteGif(path, spec));
    return path;
}

// The paint-box point of a picture pixel in the preview.
QPoint ViewPoint(const TPreviewFrame &frame, int x, int y)
{
    const TPreviewLayout &layout = frame.Layout();
    return layout.pictureViewRect.topLeft() + QPoint(x * layout.zoom / 100, y * layout.zoom / 100);
}

// The mouse over the preview's paint box, as the window system moves it.
void MoveMouse(QWidget *paintBox, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(paintBox->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(paintBox, &move);
}

// The panel as the device session reports it, keeping what is sent.
class TScriptedPanel : public IPreviewPanel {
public:
    int family = 1;
    int width = 320, height = 240;
    std::vector<std::pair<QImage, uint32_t>> sent;
    bool IsIdle() const override { return true; }
    bool ReadPanelSettings(int &model, int &w, int &h) override
    {
        model = 1;
        w = width;
        h = height;
        return true;
    }
    int ModelFamily(int) const override { return family; }
    bool SendPreviewToPanel(const QImage &picture, int, int, int, int, uint32_t background) override
    {
        sent.emplace_back(picture, background);
        return true;
    }
};

// Typing into a field and pressing Enter, which commits it.
void Type(TKitSpinEdit *field, const QString &text)
{
    field->SetText(text);
    QTest::keyClick(field->LineEdit(), Qt::Key_Return);
}

// Typing key by key over the field's text, Enter, and leaving the field:
// a value out of range is corrected on Enter and handed on when leaving.
void TypeKeys(TKitSpinEdit *field, const QString &text)
{
    field->LineEdit()->selectAll();
    QTest::keyClicks(field->LineEdit(), text);
    QTest::keyClick(field->LineEdit(), Qt::Key_Return);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field->LineEdit(), &leave);
}

// The Center button down or up, as a click leaves it.
void SetCentred(TGlowButton *center, bool on)
{
    if (center->isChecked() != on)
        center->click();
}

class GraphicsPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("gp") + QByteArray::number(::getpid())); }
    void SetUp() override
    {
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        TMForm::ClearRegisteredSteps();
        RegisterFontPageSteps();
        RegisterGraphicsPageSteps();
        RegisterMoreSteps();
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
    virtual void RegisterMoreSteps() {}
    void TearDown() override
    {
        TGraphicSaveDialog::OnExecute = nullptr;
        TMultipleExportForm::OnExecute = nullptr;
        user.reset();
        form.reset();
        TMForm::InstallDeviceParts(false);
        catalogue_.reset();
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
    // The size the font page's preview shows.
    QSize FontPreviewSize() const
    {
        const auto *fonts = FontPageActionsOf(*form)->FontPreviewFrame;
        return QSize(fonts->GetPreviewWidth(), fonts->GetPreviewHeight());
    }
    QString PreviewCaption() const { return form->DockPanel("PreviewLDP")->windowTitle(); }
    // The colour of a picture pixel as the preview shows it.
    QRgb Shown(int x, int y) const
    {
        return page->PreviewFrame->WorkImage().pixel(ViewPoint(*page->PreviewFrame, x, y)) & 0xFFFFFF;
    }

    QStringList arguments;
    QTemporaryDir dir;
    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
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

TEST_F(GraphicsPageTest, TheImportConvertsThePictureTheDialogShowedNotASecondRead)
{
    TGraphicFileForm dialog(*form->EEProm(), form.get());
    dialog.DisplaySize = [this] { return QSize(form->Graphics()->DisplayWidth, form->Graphics()->DisplayHeight); };
    const QString path = MakePng(dir.path(), "changing.png", 60, 40, 0xFF2040C0);
    // The file changes while the dialog is open: the graphic is still the
    // picture the user saw and confirmed.
    int shown = 0;
    dialog.ExecuteModal = [&](TGraphicFileForm &) {
        ++shown;
        MakePng(dir.path(), "changing.png", 80, 50, 0xFFC04020);
        return IDOK;
    };
    ASSERT_EQ(page->AddGraphics(true, amDropped, {path}), 1);
    EXPECT_EQ(shown, 1);
    const graphic_qkt52xx_t &g = form->EEProm()->graphics.at(0);
    EXPECT_EQ(g.entry.width(), 60);
    EXPECT_EQ(g.entry.height(), 40);
    const auto colourAt = [this](int x, int y) {
        const graphic_qkt52xx_t &graphic = form->EEProm()->graphics.at(0);
        const frame_qkt52xx_t &f = graphic.frames.at(0);
        return TDraw::WriteBitmap(graphic, 0, f.width(), f.height()).bitmap.pixel(x, y) & 0xF8FCF8;
    };
    EXPECT_EQ(colourAt(1, 0), 0x2040C0u & 0xF8FCF8);
    EXPECT_EQ(form->EEProm()->graphic_file_infos.at(0).source_width(), 60);

    // The offer is used once: a refresh reads the file as it is now.
    page->RefreshGraphics();
    EXPECT_EQ(form->EEProm()->graphic_file_infos.at(0).source_width(), 80);
    EXPECT_EQ(colourAt(1, 0), 0xC04020u & 0xF8FCF8);
}

TEST_F(GraphicsPageTest, ALargePictureIsReadAndFittedWhileTheWindowKeepsPainting)
{
    // The road of a user adding a 2000 x 1500 photo: read and scaled down
    // away from the GUI thread, which keeps handling the window.
    QImage photo(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    const QString path = dir.filePath("photo.png");
    ASSERT_TRUE(photo.save(path));
    TGraphicFileForm dialog(*form->EEProm(), form.get());
    dialog.DisplaySize = [this] { return QSize(form->Graphics()->DisplayWidth, form->Graphics()->DisplayHeight); };
    dialog.ExecuteModal = [](TGraphicFileForm &f) {
        f.StretchClick();
        f.SetScaleDown(true);
        f.SetSelectionRect(0, 0, 2000, 1500);
        return IDOK;
    };
    int ticks = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    ASSERT_EQ(page->AddGraphics(true, amDropped, {path}), 1);
    tick.stop();
    EXPECT_GT(ticks, 0);
    const graphic_qkt52xx_t &g = form->EEProm()->graphics.at(0);
    const int dw = form->Graphics()->DisplayWidth, dh = form->Graphics()->DisplayHeight;
    EXPECT_TRUE(g.entry.width() == dw || g.entry.height() == dh) << g.entry.width() << " x " << g.entry.height();
    EXPECT_LE(g.entry.width(), dw);
    EXPECT_LE(g.entry.height(), dh);
    EXPECT_EQ(form->EEProm()->graphic_file_infos.at(0).scale_down(), 1);
    EXPECT_TRUE(user->texts.isEmpty()) << user->texts.join("\n").toStdString();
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
    // A folder named like a picture is no picture.
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.png"));
    const QString folder = dir.filePath("folder.png");
    TFileDropTarget *target = form->DropTarget(QStringLiteral("GraphicListAPMDrop"));
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->Drop({folder, png, txt}));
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

// In the whole window the picture dialogs start in the File view's most
// recent graphics place, and the folder pictures came from becomes it.
class GraphicsPageWithFileViewTest : public GraphicsPageTest {
protected:
    void RegisterMoreSteps() override { RegisterFilePageSteps(); }
};

TEST_F(GraphicsPageWithFileViewTest, PicturesFoldersAreTheFileViewsGraphicsPlaces)
{
    TFileFrame *frame = FileFrameOf(*form);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(QDir(dir.path()).mkpath("first") && QDir(dir.path()).mkpath("second"));
    const QString first = dir.filePath("first"), second = dir.filePath("second");
    QStringList asked;
    QStringList answer;
    page->ChooseImageFiles = [&](const QString &folder, const QString &, bool) {
        asked << QDir::cleanPath(folder);
        return answer;
    };

    answer = {MakePng(first, "a.png", 20, 10), MakePng(first, "b.png", 20, 10)};
    ASSERT_EQ(page->AddGraphics(false, amFileDialog), 2);
    EXPECT_EQ(frame->GetGraphicsFolder(), first + "/");
    // Dropped files are added where they lie: the place stays.
    ASSERT_EQ(page->AddGraphics(false, amDropped, {MakePng(second, "c.png", 20, 10)}), 1);
    EXPECT_EQ(frame->GetGraphicsFolder(), first + "/");
    // A cancelled dialog adds nothing and keeps it too.
    answer.clear();
    EXPECT_EQ(page->AddGraphics(false, amFileDialog), 0);
    EXPECT_EQ(frame->GetGraphicsFolder(), first + "/");
    // Reloading from another folder moves the place there.
    answer = {MakePng(second, "d.png", 30, 10)};
    ASSERT_TRUE(page->ReloadGraphic(false));
    EXPECT_EQ(frame->GetGraphicsFolder(), second + "/");
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.mid(1), (QStringList{first, first}));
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

TEST_F(GraphicsPageTest, ThePreviewPanelShowsTheCurrentGraphicInTheGraphicPreviewFrame)
{
    TPreviewFrame *frame = page->PreviewFrame;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), form->DockPanel("PreviewLDP")->findChild<QWidget *>("PreviewFramePlace"));
    EXPECT_EQ(frame->Mode(), 0);
    EXPECT_TRUE(frame->IsInitialised());
    EXPECT_TRUE(frame->IsEmpty());
    EXPECT_NE(frame->SizeMenu(), nullptr);
    // Receive and Paste run the page's actions.
    EXPECT_EQ(frame->findChild<QToolButton *>("ReceiveAGB")->defaultAction(), page->ReceiveGraphicsA);
    EXPECT_EQ(frame->findChild<QToolButton *>("PasteAGB")->defaultAction(), page->LoadGraphicFromClipBoardA);
    page->SetDisplaySize(320, 240, true);
    EXPECT_EQ(PreviewCaption(), "Graphic Preview 320 x 240 Pixel");
    form->Device()->SetFamily(2);
    page->SetDisplaySize(320, 240, true);
    EXPECT_EQ(PreviewCaption(), "Graphic Preview 320 x 240 Pixel (Monochrome)");
    form->Device()->SetFamily(3);

    // The graphic, centred, in its own pixels, with the dotted border and
    // the outline markers in the frame colour.
    SetCentred(page->CenterAGB, true);
    ASSERT_EQ(page->AddGraphics(false, amDropped, {MakePng(dir.path(), "shown.png", 40, 30, 0xFF3080C0)}), 1);
    EXPECT_FALSE(frame->IsEmpty());
    EXPECT_EQ(frame->SourceImage(), &form->Graphics()->Image);
    EXPECT_EQ(QPoint(frame->XPos(), frame->YPos()), QPoint(140, 105));
    EXPECT_EQ(frame->Layout().pictureViewRect.size(), QSize(40, 30));
    EXPECT_EQ(Shown(1, 0), form->Graphics()->Image.pixel(1, 0) & 0xFFFFFF);
    EXPECT_EQ(Shown(1, 0) & 0xF8FCF8, 0x3080C0u & 0xF8FCF8);
    EXPECT_EQ(Shown(0, 0), 0xFFFFFFu); // (x + y) % 7 == 0 is white
    EXPECT_EQ(PreviewCaption(), "Graphic Preview 320 x 240 Pixel");
    const QPoint corner = ViewPoint(*frame, 0, 0) - QPoint(1, 1);
    EXPECT_EQ(frame->WorkImage().pixel(corner) & 0xFFFFFF, 0xFF0000u); // frame colour 0x0000FF (BGR)

    // Outline off: neither border nor markers.
    page->OutlineAGB->click();
    EXPECT_NE(frame->WorkImage().pixel(corner) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(GetMyRegistry()->ReadInteger("Outline", 1, "GraphicsRibbon"), 0);
    page->OutlineAGB->click();

    // A background chosen in the preview's tool bar: the graphic table draws
    // in it and the display shows it.
    frame->SelectBackgroundColor(0x00FFFF); // yellow
    EXPECT_EQ(form->Graphics()->BackgroundColor, 0x00FFFFu);
    EXPECT_EQ(frame->WorkImage().pixel(ViewPoint(*frame, -5, -5)) & 0xFFFFFF, 0xFFFF00u);
    frame->SelectBackgroundColor(0xFFFFFF);

    // Disabling shows the frame's disabled label; enabling hides it. The
    // button follows its action, which the update pass enables once a
    // graphic is there: on a loaded machine that pass may not have come yet.
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_TRUE(page->DisableAGB->isEnabled());
    page->DisableAGB->click();
    QLabel *disabledLabel = frame->findChild<QLabel *>("DisabledASL");
    ASSERT_NE(disabledLabel, nullptr);
    EXPECT_FALSE(disabledLabel->isHidden());
    page->DisableAGB->click();
    EXPECT_TRUE(disabledLabel->isHidden());

    // The pixel under the mouse in panel 2, emptied when it leaves.
    MoveMouse(frame->PaintBox(), ViewPoint(*frame, 7, 3));
    EXPECT_EQ(form->StatusBar()->Panel(2)->PanelText(), " 7/3 px");
    EXPECT_EQ(form->StatusBar()->Panel(2)->PictureIndex(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame->PaintBox(), &leave);
    EXPECT_EQ(form->StatusBar()->Panel(2)->PanelText(), "");

    // The last graphic removed: an empty preview.
    user->answers = {IDYES};
    page->RemoveGraphics();
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(frame->IsEmpty());
}

TEST_F(GraphicsPageTest, AMonochromeGraphicGoesToAMonochromePanelBlackOnWhite)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1, 40, 30)), 1);
    page->SelectColorTag(0);
    ASSERT_EQ(form->EEProm()->graphics[0].entry.colour_mode(), 0);
    TPreviewFrame *frame = page->PreviewFrame;
    page->SetDisplaySize(320, 240, true);
    frame->SelectBackgroundColor(0x00FFFF); // yellow on the screen
    TMyGraphics &g = *form->Graphics();
    ASSERT_EQ(g.BackgroundColor, 0x00FFFFu);
    EXPECT_FALSE(frame->color_graphic);
    TScriptedPanel panel;
    frame->SetPanel(&panel);
    frame->Send();
    ASSERT_EQ(panel.sent.size(), 1u);
    const QImage sent = panel.sent[0].first.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(sent.size(), QSize(40, 30));
    EXPECT_EQ(panel.sent[0].second, 0xFFFFFFu);
    int black = 0, white = 0, other = 0;
    for (int y = 0; y < sent.height(); ++y)
        for (int x = 0; x < sent.width(); ++x) {
            const QRgb p = sent.pixel(x, y) & 0xFFFFFF;
            (p == 0 ? black : p == 0xFFFFFF ? white : other)++;
        }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(other, 0);
    // The screen shows the graphic in its own colours again.
    EXPECT_EQ(frame->SourceImage(), &g.Image);
    EXPECT_EQ(g.BackgroundColor, 0x00FFFFu);
    frame->SetPanel(nullptr);
    frame->SelectBackgroundColor(0xFFFFFF);
}

TEST_F(GraphicsPageTest, ChangingTheDisplaySizeInOnePreviewChangesBoth)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1, 40, 30)), 1);
    TPreviewFrame *frame = page->PreviewFrame;
    page->SetDisplaySize(640, 480, true);
    SetCentred(page->CenterAGB, true);
    int passes = 0;
    const auto toFonts = page->PassDisplaySizeToFonts;
    ASSERT_TRUE(toFonts);
    page->PassDisplaySizeToFonts = [&](int width, int height) {
        ++passes;
        toFonts(width, height);
    };

    // 320 x 240 chosen in the graphics preview's size menu.
    QTest::mouseClick(frame->SizeAGB(), Qt::LeftButton);
    TSizeMenuF *menu = frame->SizeMenu();
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    QTest::mouseClick(menu->Entry(320, 240), Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QSize(frame->GetPreviewWidth(), frame->GetPreviewHeight()), QSize(320, 240));
    EXPECT_EQ(QSize(form->Graphics()->DisplayWidth, form->Graphics()->DisplayHeight), QSize(320, 240));
    EXPECT_EQ(QSize(form->Project()->display_width, form->Project()->display_height), QSize(320, 240));
    EXPECT_EQ(page->XPosAOSE->MaxValue(), 319);
    EXPECT_EQ(page->YPosAOSE->MaxValue(), 239);
    EXPECT_EQ(PreviewCaption(), "Graphic Preview 320 x 240 Pixel");
    EXPECT_EQ(FontPreviewSize(), QSize(320, 240));
    EXPECT_EQ(passes, 1);
    // The centred graphic's place in the fields.
    EXPECT_EQ(page->XPosAOSE->Value(), 140);
    EXPECT_EQ(page->YPosAOSE->Value(), 105);

    // A size chosen in the font preview arrives here and is not passed back.
    FontPageActionsOf(*form)->FontPreviewFrame->SetPreviewSize(480, 272);
    EXPECT_EQ(QSize(frame->GetPreviewWidth(), frame->GetPreviewHeight()), QSize(480, 272));
    EXPECT_EQ(QSize(form->Graphics()->DisplayWidth, form->Graphics()->DisplayHeight), QSize(480, 272));
    EXPECT_EQ(PreviewCaption(), "Graphic Preview 480 x 272 Pixel");
    EXPECT_EQ(page->XPosAOSE->Value(), 220);
    EXPECT_EQ(passes, 1);

    // The shared size changed behind the page's back (the other preview's
    // menu): entering the page takes it.
    menu->target_frame = nullptr;
    menu->SetSize(800, 480);
    form->SetActiveRibbonPage(RibbonPage::Fonts);
    form->SetActiveRibbonPage(RibbonPage::Graphics);
    EXPECT_EQ(QSize(form->Graphics()->DisplayWidth, form->Graphics()->DisplayHeight), QSize(800, 480));
    EXPECT_EQ(PreviewCaption(), "Graphic Preview 800 x 480 Pixel");
}

TEST_F(GraphicsPageTest, PositionFieldsPlaceTheGraphicInThePreview)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1, 40, 30)), 1);
    TPreviewFrame *frame = page->PreviewFrame;
    page->SetDisplaySize(320, 240, true);
    SetCentred(page->CenterAGB, true);
    page->CenterAGB->click();
    ASSERT_FALSE(page->CenterAGB->isChecked());
    EXPECT_EQ(GetMyRegistry()->ReadInteger("Center", 1, "GraphicsRibbon"), 0);

    const struct {
        const char *x, *y;
        int expectX, expectY;
    } typed[] = {
        {"500", "7", 319, 7},  // beyond the 320-wide display
        {"12", "900", 12, 239}, // beyond the 240-high display
        {"12", "7", 12, 7},
    };
    for (const auto &t : typed) {
        TypeKeys(page->XPosAOSE, t.x);
        TypeKeys(page->YPosAOSE, t.y);
        EXPECT_EQ(page->XPosAOSE->Value(), t.expectX) << t.x;
        EXPECT_EQ(page->YPosAOSE->Value(), t.expectY) << t.y;
        EXPECT_EQ(QPoint(frame->XPos(), frame->YPos()), QPoint(t.expectX, t.expectY)) << t.x << "," << t.y;
        // The preview draws the graphic there, cut at the display's edge.
        EXPECT_EQ(frame->Layout().pictureViewRect.topLeft(), QPoint(8 + t.expectX, 8 + t.expectY));
        EXPECT_EQ(frame->Layout().pictureViewRect.width(), std::min(40, 320 - t.expectX));
    }

    // Centre on: the fields show the centred place; off again: the place
    // typed last, not the centred one.
    SetCentred(page->CenterAGB, true);
    EXPECT_EQ(QPoint(page->XPosAOSE->Value(), page->YPosAOSE->Value()), QPoint(140, 105));
    EXPECT_EQ(QPoint(frame->XPos(), frame->YPos()), QPoint(140, 105));
    EXPECT_FALSE(page->XPosAOSE->isEnabled());
    SetCentred(page->CenterAGB, false);
    EXPECT_EQ(QPoint(page->XPosAOSE->Value(), page->YPosAOSE->Value()), QPoint(12, 7));
    EXPECT_EQ(QPoint(frame->XPos(), frame->YPos()), QPoint(12, 7));
    EXPECT_EQ(frame->Layout().pictureViewRect.topLeft(), QPoint(8 + 12, 8 + 7));

    // A smaller display pulls a place beyond it in.
    TypeKeys(page->XPosAOSE, "300");
    page->SetDisplaySize(128, 64, true);
    EXPECT_EQ(page->XPosAOSE->Value(), 127);
    EXPECT_EQ(frame->XPos(), 127);
}

TEST_F(GraphicsPageTest, PickClicksOutsideTheOutlineKeepPickMode)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, {MakeAnimatedGif(dir.path(), "pick.gif")}), 1);
    TPreviewFrame *frame = page->PreviewFrame;
    page->SetDisplaySize(320, 240, true);
    TMyGraphics &g = *form->Graphics();
    ASSERT_TRUE(g.IsAnimated());
    ASSERT_FALSE(page->AnimateAGB->isChecked());
    Type(page->FrameNumberAOSE, "1");
    ASSERT_EQ(g.CurrentFrame, 1);
    ASSERT_EQ(g.FrameRect, (TFrameRect{2, 2, 5, 5}));

    Item(page->TransparencyAPM, "TransparencyPickCurrentFrameMI")->trigger();
    EXPECT_EQ(page->PickKind(), 1);
    EXPECT_TRUE(frame->PickColorMode());
    EXPECT_TRUE(page->TransparencyAGB->Down());

    QWidget *box = frame->PaintBox();
    // Beside the picture, and on the picture but outside the frame's outline.
    for (const QPoint at : {ViewPoint(*frame, -3, 2), ViewPoint(*frame, 0, 0), ViewPoint(*frame, 6, 4)}) {
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(page->PickKind(), 1) << at.x() << "," << at.y();
        EXPECT_TRUE(frame->PickColorMode());
        EXPECT_FALSE(g.CurrentFrameHasTransparency());
    }
    // A right click inside picks nothing.
    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, ViewPoint(*frame, 3, 3));
    EXPECT_EQ(page->PickKind(), 1);

    // Inside the outline: the frame gets its transparent colour, the pick ends.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, ViewPoint(*frame, 3, 3));
    EXPECT_EQ(page->PickKind(), 0);
    EXPECT_FALSE(frame->PickColorMode());
    EXPECT_FALSE(page->TransparencyAGB->Down());
    EXPECT_TRUE(g.CurrentFrameHasTransparency());
    EXPECT_FALSE(g.FrameHasTransparency(0));
    EXPECT_EQ(page->TransparencyAGB->property("transparencyActive").toBool(), true);

    // Leaving the page ends a pick as well.
    Item(page->TransparencyAPM, "TransparencyPickAllFramesMI")->trigger();
    EXPECT_EQ(page->PickKind(), 2);
    form->SetActiveRibbonPage(RibbonPage::Fonts);
    EXPECT_EQ(page->PickKind(), 0);
    EXPECT_FALSE(frame->PickColorMode());
}

TEST_F(GraphicsPageTest, TransparencyMenuFollowsStillAnimatedMonochromeAndColour)
{
    const QStringList files = {MakePng(dir.path(), "still.png", 8, 6), MakeAnimatedGif(dir.path(), "moving.gif")};
    ASSERT_EQ(page->AddGraphics(false, amDropped, files), 2);
    const char *const names[] = {"TransparencyGraphicRemoveMI", "TransparencyFrameRemoveMI",
                                 "TransparencyAllFrameRemoveMI", "TransparencyPickGraphicMI",
                                 "TransparencyPickCurrentFrameMI", "TransparencyPickAllFramesMI",
                                 "SetImageTransparentMI", "SetFrameTransparentMI", "SetAllFramesTransparentMI"};
    const struct {
        int graphic;
        bool monochrome;
        const char *visible; // one letter per item above
    } cases[] = {
        {0, false, "100100000"},
        {0, true, "100000100"},
        {1, false, "011011000"},
        {1, true, "011000011"},
    };
    for (const auto &c : cases) {
        page->ShowGraphic(c.graphic);
        page->SelectColorTag(c.monochrome ? 0 : 2);
        ASSERT_EQ(form->EEProm()->graphics[size_t(c.graphic)].entry.colour_mode() == 0, c.monochrome);
        page->TransparencyAPM->popup(QPoint(0, 0));
        page->TransparencyAPM->close();
        for (int i = 0; i < 9; ++i) {
            QAction *item = Item(page->TransparencyAPM, names[i]);
            EXPECT_EQ(item->isVisible(), c.visible[i] == '1') << c.graphic << c.monochrome << " " << names[i];
            // Nothing transparent yet: only removing is disabled.
            if (item->isVisible()) {
                EXPECT_EQ(item->isEnabled(), !QByteArray(names[i]).contains("Remove")) << names[i];
            }
        }
    }

    // One frame of the animated graphic transparent: removing it and from
    // all frames, picking for all frames, but not for the current frame.
    page->ShowGraphic(1);
    page->SelectColorTag(2);
    Item(page->TransparencyAPM, "TransparencyPickCurrentFrameMI")->trigger();
    page->PreviewClick(1, 1);
    ASSERT_TRUE(form->Graphics()->CurrentFrameHasTransparency());
    page->TransparencyAPM->popup(QPoint(0, 0));
    page->TransparencyAPM->close();
    for (const auto &[name, enabled] : std::initializer_list<std::pair<const char *, bool>>{
             {"TransparencyFrameRemoveMI", true},
             {"TransparencyAllFrameRemoveMI", true},
             {"TransparencyPickCurrentFrameMI", false},
             {"TransparencyPickAllFramesMI", true}})
        EXPECT_EQ(Item(page->TransparencyAPM, name)->isEnabled(), enabled) << name;
    // Removing from all frames leaves none.
    Item(page->TransparencyAPM, "TransparencyAllFrameRemoveMI")->trigger();
    EXPECT_FALSE(form->Graphics()->AnyFrameHasTransparency());
}

// "Set All Frames to Transparent" lasts through another dithering of the
// animated graphic; a change to colours in which it cannot last is told.
TEST_F(GraphicsPageTest, AllFramesTransparencyLastsThroughAnotherDithering)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, {MakeAnimatedGif(dir.path(), "moving.gif")}), 1);
    Item(page->ColorAPM, "ColorMonoMI")->trigger();
    ASSERT_EQ(form->EEProm()->graphics[0].entry.colour_mode(), 0);
    const auto offered = [&](const char *name) {
        page->TransparencyAPM->popup(QPoint(0, 0));
        page->TransparencyAPM->close();
        QAction *item = Item(page->TransparencyAPM, name);
        return item->isVisible() && item->isEnabled();
    };
    ASSERT_TRUE(offered("SetAllFramesTransparentMI"));
    Item(page->TransparencyAPM, "SetAllFramesTransparentMI")->trigger();
    ASSERT_TRUE(form->Graphics()->AllFramesHaveTransparency());
    ASSERT_FALSE(offered("SetAllFramesTransparentMI"));

    ASSERT_TRUE(page->DitherAGB->isEnabled());
    Item(page->DitherAPM, "MenuItem3")->trigger(); // Stucki
    EXPECT_EQ(form->EEProm()->graphic_file_infos[0].dither(), 2);
    EXPECT_TRUE(form->Graphics()->AllFramesHaveTransparency());
    EXPECT_FALSE(offered("SetAllFramesTransparentMI"));
    EXPECT_FALSE(offered("SetFrameTransparentMI"));
    EXPECT_TRUE(offered("TransparencyAllFrameRemoveMI"));
    EXPECT_TRUE(user->texts.isEmpty()) << user->texts.join('\n').toStdString();

    // 8-bit colours: the transparent value would name a palette entry now.
    Item(page->ColorAPM, "Color8BitMI")->trigger();
    ASSERT_EQ(form->EEProm()->graphics[0].entry.colour_mode(), 1);
    ASSERT_EQ(user->texts.size(), 1);
    EXPECT_TRUE(user->texts[0].startsWith("Transparency removed\f")) << user->texts[0].toStdString();
    EXPECT_FALSE(form->Graphics()->AnyFrameHasTransparency());
    EXPECT_TRUE(offered("TransparencyPickAllFramesMI"));
}

TEST_F(GraphicsPageTest, TransparencyButtonPicturesFollowTheGraphicAndTheScreen)
{
    TGlowButton *button = page->TransparencyAGB;
    ASSERT_FALSE(button->Picture().isNull());
    const int side = button->LayoutStyle() == glLarge ? 32 : 16;
    const qreal ratio = button->devicePixelRatioF();
    const auto check = [&](const QPixmap &picture) {
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_EQ(picture.size(), QSize(qRound(side * ratio), qRound(side * ratio)));
    };
    check(button->Picture());
    check(button->DisabledPicture());
    const QImage inactive = button->Picture().toImage();

    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1, 8, 6)), 1);
    EXPECT_EQ(button->Picture().toImage(), inactive);
    Item(page->TransparencyAPM, "TransparencyPickGraphicMI")->trigger();
    page->PreviewClick(0, 1);
    ASSERT_TRUE(form->Graphics()->AnyFrameHasTransparency());
    const QImage active = button->Picture().toImage();
    EXPECT_NE(active, inactive);
    check(button->Picture());
    // The disabled look is grey.
    const QImage disabled = button->DisabledPicture().toImage().convertToFormat(QImage::Format_ARGB32);
    int coloured = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x) {
            const QRgb p = disabled.pixel(x, y);
            if (qAlpha(p) == 255 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)))
                ++coloured;
        }
    EXPECT_EQ(coloured, 0);
    // Removed again: the inactive picture.
    Item(page->TransparencyAPM, "TransparencyGraphicRemoveMI")->trigger();
    EXPECT_EQ(button->Picture().toImage(), inactive);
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

// The Startup group's label on the user's road: no graphic, a graphic not
// chosen, the Startup button pressed, an animation with many repetitions.
// Each text stays inside its group above the caption, breaks between whole
// words, and the label keeps one width whatever it showed before.
TEST_F(GraphicsPageTest, TheStartupLabelKeepsItsTextInsideItsGroupInWholeWords)
{
    form->resize(1500, 900);
    THtmlLabel *label = page->StartupGraphicLabel;
    auto *bar = qobject_cast<TRibbonToolBar *>(label->parentWidget());
    ASSERT_NE(bar, nullptr) << "the group is shown full, not folded";
    ASSERT_TRUE(WaitUntil([&] { return label->isVisible() && !bar->IsCompact(); }));
    ASSERT_TRUE(page->CenterAGB->isChecked());

    const auto checkLabel = [&](const QString &step, const QString &text) {
        SCOPED_TRACE(step.toStdString());
        ASSERT_TRUE(label->html().contains(text)) << label->html().toStdString();
        // The bar places the label at its next layout, which the new text asked for.
        QCoreApplication::sendPostedEvents(bar, QEvent::LayoutRequest);
        const QRect shown = label->geometry();
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), bar->width() - 1);
        // Three rows of controls, then the caption: the text ends above it.
        EXPECT_LE(label->layout().PixelSize().height(), bar->ColumnHeight());
        EXPECT_LE(label->layout().PixelSize().width(), shown.width());
        // Every line holds whole words: put together line by line, the
        // words are those of the text.
        std::map<int, QString> lines;
        for (const THtmlRun &run : label->layout().Runs())
            lines[run.line] += run.text;
        QStringList shownWords;
        for (const auto &[index, line] : lines)
            shownWords += line.split(u' ', Qt::SkipEmptyParts);
        const QString plain = QString(text).replace(QStringLiteral("<br>"), QStringLiteral(" "));
        EXPECT_EQ(shownWords.join(u' ').toStdString(), plain.split(u' ', Qt::SkipEmptyParts).join(u' ').toStdString());
    };
    // A click on the Startup button's own part (not its drop-down arrow).
    const auto clickStartup = [&] {
        TActionUpdater::Instance()->UpdateActionsNow();
        QTest::mouseClick(page->StartupGraphicAGB, Qt::LeftButton, {}, QPoint(8, page->StartupGraphicAGB->height() / 2));
    };

    checkLabel("no graphic", "No startup graphic<br>No graphic loaded");
    const int width = label->width();
    ASSERT_EQ(page->AddGraphics(false, amDropped, {MakePng(dir.path(), "boot.png", 40, 30)}), 1);
    if (page->StartupGraphicAGB->isChecked()) {
        // This window's project named graphic 0 already: the user releases it.
        clickStartup();
        ASSERT_TRUE(WaitUntil([&] { return form->Graphics()->GetStartupPicture().index == -1; }));
    }
    checkLabel("a graphic", "Current graphic is not set as a startup graphic");
    EXPECT_EQ(label->width(), width) << "the label kept its width";
    clickStartup();
    ASSERT_TRUE(WaitUntil([&] { return form->Graphics()->GetStartupPicture().index == 0; }));
    checkLabel("Startup pressed", QStringLiteral("The graphic is shown as a static picture at X:%1, Y:%2")
                                      .arg(page->XPosAOSE->Value())
                                      .arg(page->YPosAOSE->Value()));
    EXPECT_EQ(label->width(), width);
    // The longest text the label has: an animation at the far corner of the
    // largest display, with the most repetitions the menu takes.
    form->Graphics()->SetStartupPicture({0, 1279, 1279, 1, 65535});
    page->StartupForm()->SetChoice(TStartupPictureForm::scAnimated);
    page->UpdateStartupLabel();
    checkLabel("animated", "The graphic is shown as an animation at X:1279, Y:1279 with 65535 repetitions");
    EXPECT_EQ(label->width(), width);
}

TEST_F(GraphicsPageTest, TheStartupMenusAnimatedItemHoldsItsRepetitionField)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1, 8, 8)), 1);
    TActionUpdater::Instance()->UpdateActionsNow();
    page->StartupGraphicAGB->ShowDropDown();
    ASSERT_TRUE(WaitUntil([&] { return page->StartupGraphicAGB->IsDroppedDown(); }));
    TStartupPictureForm *menu = page->StartupForm();
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    const int animated = menu->AnimatedItem->Index();
    const QRect item = menu->ItemRect(animated);
    EXPECT_EQ(menu->AnimatedItem->Height, ScaleToFormDpi(menu, 64));
    EXPECT_EQ(menu->StaticItem->Height, ScaleToFormDpi(menu, 50));
    EXPECT_EQ(menu->NoneItem->Height, ScaleToFormDpi(menu, 38));
    // Three items, the field inside the middle one, all within the list.
    EXPECT_EQ(menu->Count(), 3);
    EXPECT_TRUE(item.contains(menu->RepetitionsEdit->geometry())) << item.height();
    EXPECT_TRUE(menu->RepetitionsEdit->isVisible());
    EXPECT_LE(menu->ItemRect(menu->NoneItem->Index()).bottom(), menu->viewport()->height());
    // The field takes its clicks itself: the item's choice stays as it was.
    const TStartupPictureForm::TChoice before = menu->Choice();
    QTest::mouseClick(menu->RepetitionsEdit->LineEdit(), Qt::LeftButton);
    EXPECT_EQ(menu->Choice(), before);
    menu->OnCloseRequest();
    EXPECT_TRUE(WaitUntil([&] { return !page->StartupGraphicAGB->IsDroppedDown(); }));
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

// The zoom keys act on the shown page's preview when released, and are
// swallowed only when they acted.
TEST_F(GraphicsPageTest, ZoomKeysActOnTheShownPagesPreview)
{
    TPreviewFrame *graphics = page->PreviewFrame;
    TPreviewFrame *fonts = FontPageActionsOf(*form)->FontPreviewFrame;
    ASSERT_NE(graphics, nullptr);
    ASSERT_NE(fonts, nullptr);
    auto release = [&](int key) {
        return form->HotKeys().HandleHotKey(key, Qt::ControlModifier, false);
    };

    form->SetActiveRibbonPage(RibbonPage::Graphics);
    graphics->ZoomTo(100);
    EXPECT_TRUE(release(Qt::Key_Plus));
    const int zoomedIn = graphics->GetZoom();
    EXPECT_GT(zoomedIn, 100);
    EXPECT_TRUE(release(Qt::Key_Minus));
    EXPECT_EQ(graphics->GetZoom(), 100);
    EXPECT_TRUE(release(Qt::Key_Minus));
    EXPECT_LT(graphics->GetZoom(), 100);
    EXPECT_TRUE(release(Qt::Key_0));
    EXPECT_EQ(graphics->GetZoom(), 100);
    // Ctrl+F is not a zoom key outside the simulator window.
    EXPECT_FALSE(release(Qt::Key_F));
    // The press goes on to the focused control.
    EXPECT_FALSE(form->HotKeys().HandleHotKey(Qt::Key_Plus, Qt::ControlModifier, true));

    // On the Fonts page the font preview zooms; the graphic preview stays.
    form->SetActiveRibbonPage(RibbonPage::Fonts);
    fonts->ZoomTo(100);
    EXPECT_TRUE(release(Qt::Key_Plus));
    EXPECT_GT(fonts->GetZoom(), 100);
    EXPECT_EQ(graphics->GetZoom(), 100);

    // Other pages have no target without an active simulator window.
    bool changed = false;
    for (int other : {RibbonPage::Macros, RibbonPage::Settings, RibbonPage::Device})
        if (!changed && form->SetActiveRibbonPage(other))
            changed = form->GetRibbonPageIndex() == other;
    ASSERT_TRUE(changed);
    EXPECT_FALSE(release(Qt::Key_0));
    EXPECT_EQ(ZoomKeyTarget(*form), nullptr);
    form->SetActiveRibbonPage(RibbonPage::Graphics);
}

// ------------------------------------------------ the preview in the window

// The preview frame frees its images only once closing is allowed, after the
// animation stopped (a tick on its way would otherwise draw again).
TEST_F(GraphicsPageTest, ClosingFreesThePreviewImagesOnlyWhenTheWindowMayClose)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, {MakeAnimatedGif(dir.path(), "moving.gif")}), 1);
    TPreviewFrame *frame = page->PreviewFrame;
    page->AnimateAGB->click();
    ASSERT_TRUE(form->Graphics()->Animate);
    ASSERT_TRUE(form->Project()->IsModified());
    ASSERT_FALSE(frame->WorkImage().isNull());

    const struct {
        int answer;
        bool closes;
    } cases[] = {{IDCANCEL, false}, {IDNO, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        user->answers = {c.answer};
        EXPECT_EQ(form->close(), c.closes);
        EXPECT_EQ(user->texts.last(), TProjectActions::SaveQuestion(form->Project()->short_name));
        EXPECT_TRUE(user->texts.last().startsWith("Save modified project file?\f"));
        EXPECT_EQ(form->Graphics()->Animate, !c.closes);
        EXPECT_EQ(frame->WorkImage().isNull(), c.closes);
    }
    // The graphic table keeps its picture for whatever still reads it.
    EXPECT_FALSE(form->Graphics()->Image.isNull());
}

// Showing the Preview panel reads the frame's settings again; the caption
// keeps what the target's family says.
TEST_F(GraphicsPageTest, ThePreviewPanelReadsItsSettingsWhenShown)
{
    TPreviewFrame *frame = page->PreviewFrame;
    form->Device()->SetFamily(2);
    page->SetDisplaySize(320, 240, true);
    ASSERT_EQ(PreviewCaption(), "Graphic Preview 320 x 240 Pixel (Monochrome)");
    const uint32_t background = frame->BackgroundColor();

    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    EXPECT_TRUE(form->DockPanel("PreviewLDP")->isHidden());
    // Another window of the program chose colours meanwhile.
    GetMyRegistry()->WriteInteger("BackGroundColor", 0x00FFFF, frame->GetSettingsSection());
    GetMyRegistry()->WriteInteger("FrameColor", 0x00FF00, frame->GetSettingsSection());
    EXPECT_EQ(frame->BackgroundColor(), background);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    EXPECT_EQ(frame->BackgroundColor(), 0x00FFFFu);
    EXPECT_EQ(frame->FrameColor(), 0x00FF00u);
    EXPECT_EQ(PreviewCaption(), "Graphic Preview 320 x 240 Pixel (Monochrome)");
    // The same size: the project is not changed by reading it back.
    EXPECT_EQ(QSize(form->Graphics()->DisplayWidth, form->Graphics()->DisplayHeight), QSize(320, 240));

    // Asked to show the panel it already shows (a layout did), outside a
    // page change: read all the same, and the caption still monochrome.
    GetMyRegistry()->WriteInteger("BackGroundColor", 0xFF00FF, frame->GetSettingsSection());
    ASSERT_FALSE(form->DockPanel("PreviewLDP")->isHidden());
    form->SetDockPanelVisible("PreviewLDP", true);
    EXPECT_EQ(frame->BackgroundColor(), 0xFF00FFu);
    EXPECT_FALSE(frame->ColorDisplay());
    EXPECT_EQ(frame->Caption().toStdString(), "Graphic Preview 320 x 240 Pixel (Monochrome)");
    EXPECT_EQ(PreviewCaption().toStdString(), frame->Caption().toStdString());

    frame->SelectBackgroundColor(0xFFFFFF);
    frame->SelectFrameColor(0x0000FF);
    form->Device()->SetFamily(3);
}

// A preview's panel resized: the character editor lays its tool bars out in
// two columns when the panel is low, in one when it is high again.
TEST_F(GraphicsPageTest, APreviewPanelsSizeArrangesItsFramesToolBars)
{
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    QDockWidget *dock = form->DockPanel("FontEditLDP");
    TPreviewFrame *editor = FontPageActionsOf(*form)->FontEditFrame;
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(editor->isAncestorOf(editor->VertMenu()));
    ASSERT_FALSE(dock->isHidden());
    dock->setFloating(true);
    dock->resize(500, 900);
    ASSERT_TRUE(WaitUntil([&] { return dock->widget()->height() > 800; }));
    EXPECT_FALSE(editor->CharToolBarsInTwoColumns());
    dock->resize(500, 300);
    ASSERT_TRUE(WaitUntil([&] { return dock->widget()->height() < 320; }));
    EXPECT_TRUE(editor->CharToolBarsInTwoColumns());
    dock->resize(500, 900);
    ASSERT_TRUE(WaitUntil([&] { return dock->widget()->height() > 800; }));
    EXPECT_FALSE(editor->CharToolBarsInTwoColumns());
    dock->setFloating(false);
    form->SetActiveRibbonPage(RibbonPage::Graphics);
}

// The preview's pop-ups hold the ribbon while they are open, like the
// ribbon's own drop-downs; the ribbon is given back once the choice made in
// the pop-up has been handled.
TEST_F(GraphicsPageTest, ThePreviewsPopupsHoldTheRibbonWhileOpen)
{
    ASSERT_EQ(page->AddGraphics(false, amDropped, MakeFiles(1, 40, 30)), 1);
    TPreviewFrame *frame = page->PreviewFrame;
    QMenu *colours = frame->findChild<QToolButton *>("BackgroundAOCS")->menu();
    ASSERT_NE(colours, nullptr);
    TSizeMenuF *sizes = frame->SizeMenu();
    ASSERT_TRUE(form->Pager()->isEnabled());

    const struct {
        const char *name;
        std::function<void()> open;
        std::function<bool()> isOpen;
        std::function<void()> choose;
        std::function<bool()> chosen;
    } cases[] = {
        {"colour menu", [&] { colours->popup(frame->mapToGlobal(QPoint(10, 10))); },
         [&] { return colours->isVisible(); },
         [&] {
             // A yellow entry, clicked as the user does.
             QAction *yellow = nullptr;
             for (QAction *a : colours->actions())
                 if (a->text() == "#00ffff")
                     yellow = a;
             ASSERT_NE(yellow, nullptr);
             QTest::mouseClick(colours, Qt::LeftButton, {}, colours->actionGeometry(yellow).center());
         },
         [&] { return frame->BackgroundColor() == 0x00FFFFu && form->Graphics()->BackgroundColor == 0x00FFFFu; }},
        {"size menu", [&] { QTest::mouseClick(frame->SizeAGB(), Qt::LeftButton); },
         [&] { return sizes->isVisible(); },
         [&] { QTest::mouseClick(sizes->Entry(480, 272), Qt::LeftButton); },
         [&] { return form->Graphics()->DisplayWidth == 480 && form->Graphics()->DisplayHeight == 272; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(WaitUntil(c.isOpen));
        EXPECT_FALSE(form->Pager()->isEnabled());
        EXPECT_EQ(form->OpenDropDowns(), 1);
        c.choose();
        EXPECT_FALSE(c.isOpen());
        EXPECT_TRUE(c.chosen());
        // Handed back by a posted call, not at once.
        EXPECT_FALSE(form->Pager()->isEnabled());
        EXPECT_TRUE(WaitUntil([&] { return form->Pager()->isEnabled(); }));
        EXPECT_EQ(form->OpenDropDowns(), 0);
    }

    // A colour chosen in the menu reports the close twice; a drop-down of
    // the window that is open meanwhile keeps the ribbon held.
    form->DropDownOpened(true);
    colours->popup(frame->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(WaitUntil([&] { return colours->isVisible(); }));
    QTest::mouseClick(colours, Qt::LeftButton, {}, colours->actionGeometry(colours->actions().front()).center());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->OpenDropDowns(), 1);
    EXPECT_FALSE(form->Pager()->isEnabled());
    form->DropDownClosed();
    EXPECT_TRUE(form->Pager()->isEnabled());
    frame->SelectBackgroundColor(0xFFFFFF);
}

// The window's Transparency picture is drawn again for a screen of another
// pixel ratio, without any change of the graphic. Runs in the two-screen
// set-up (see CMakeLists.txt).
TEST_F(GraphicsPageTest, TransparencyPicturesFollowTheWindowToAScreenOfAnotherPixelRatio)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        GTEST_SKIP() << "needs the two-screen set-up";
    TGlowButton *button = page->TransparencyAGB;
    const int side = button->LayoutStyle() == glLarge ? 32 : 16;
    const auto drawnFor = [&](qreal ratio) {
        const QPixmap picture = button->Picture();
        return picture.devicePixelRatio() == ratio &&
               picture.size() == QSize(qRound(side * ratio), qRound(side * ratio)) &&
               button->DisabledPicture().devicePixelRatio() == ratio;
    };
    QScreen *home = form->screen();
    QScreen *other = nullptr;
    for (QScreen *s : screens)
        if (s->devicePixelRatio() != home->devicePixelRatio())
            other = s;
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(drawnFor(home->devicePixelRatio()));

    for (QScreen *target : {other, home}) {
        SCOPED_TRACE(target->name().toStdString());
        form->move(target->geometry().topLeft() + QPoint(20, 20));
        ASSERT_TRUE(WaitUntil([&] { return form->screen() == target; }));
        EXPECT_EQ(button->devicePixelRatioF(), target->devicePixelRatio());
        EXPECT_TRUE(WaitUntil([&] { return drawnFor(target->devicePixelRatio()); }));
    }
}
