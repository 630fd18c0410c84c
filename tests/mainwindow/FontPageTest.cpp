// The Fonts page of the main window: its fields follow the selected font,
// the role buttons, the first-character box, the name through the ANSI
// page, the number base setting and the character readout in the status
// bar; the font list follows project loads; the font preview and the
// character editor are the shared preview frame, driven by mouse and
// buttons, with bitmap drops on the editor.
#include "document/Project.h"
#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "foundation/Characters.h"
#include "foundation/MyRegistry.h"
#include "foundation/ProgramOptions.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/SizeMenu.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "project/SetupRecord.h"
#include "tests/fonts/FontTestKit.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QToolTip>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vylatest::WaitUntil;

class FontPageActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Sets the mailslot scope to "fp" plus the process id, a value different from the "ff"
        // prefix the font file tests use in their own process.
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("fp") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        // The same order as the font file fixture: device parts, updater only if none exists,
        // catalogue, then the font page steps registered just around the form's construction.
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        TMForm::ClearRegisteredSteps();
        RegisterFontPageSteps();
        // The program's shared preview size menu, as main() makes it.
        sizeMenu_ = std::make_unique<TSizeMenuF>();
        form = std::make_unique<TMForm>(QStringList{});
        TMForm::ClearRegisteredSteps();
        form->show();
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }));
        // After the window, which installs the program's own.
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        page = FontPageActionsOf(*form);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->Items(), nullptr);
    }
    void TearDown() override
    {
        // The user interaction goes first and then the form. The size menu was made before the
        // form and goes after it, and the group table is removed last.
        user.reset();
        form.reset();
        sizeMenu_.reset();
        TMForm::InstallDeviceParts(false);
        catalogue_.reset();
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }

    // A project of three fonts, as a load leaves it.
    void LoadFonts(uint32_t codePage = 1252, std::initializer_list<const char *> names = {"Small", "Large", "Third"})
    {
        TEEProm &p = *form->EEProm();
        p.fonts.clear();
        for (const char *name : names) {
            // Each font starts at 32 and holds 96 characters in 8 by 12 cells, as the tests read
            // it back: First 32, Last 32 + 96 - 1 = 127, width 8 and an editor cell of 8 x 12.
            unifont_t f = imagetest::MakePlainFont(name, 32, 96, 8, 12);
            // The code page is OR-ed into bits 16 and up of the properties; for 1252 that adds
            // 1252 << 16.
            f.header.set_properties(f.header.properties() | (codePage << 16));
            p.fonts.push_back(f);
        }
        // FontCount is kept equal to the number of fonts pushed.
        p.FontCount = int32_t(p.fonts.size());
        // Neither role names a font until a test sets one, so tests can set the startup role by
        // hand.
        SetStartupFontIndex(p.setup, 0xFFFF);
        SetSystemFontIndex(p.setup, 0xFFFF);
        form->Project()->is_open = true;
        // RebuildItemLists is checked to be set before it is called.
        ASSERT_TRUE(form->ProjectActions()->RebuildItemLists);
        form->ProjectActions()->RebuildItemLists();
    }

    QString Readout(uint16_t code)
    {
        // The page writes the readout for code into the status bar, and its panel 2 text is
        // returned as shown.
        page->ShowCharReadout(code);
        return form->StatusBar()->Panel(2)->PanelText();
    }

    QList<int> Tagged() const
    {
        // Indices of the tagged list entries in ascending order, so comparisons can use plain
        // lists.
        QList<int> tagged;
        for (int i = 0; i < page->List()->GetCount(); ++i)
            if (page->List()->IsTagged(i))
                tagged << i;
        return tagged;
    }
    QStringList FontNames() const
    {
        QStringList names;
        // The stored names are read as Latin-1 bytes, which is enough for the ASCII names
        // LoadFonts gives.
        for (const unifont_t &f : form->EEProm()->fonts)
            names << QString::fromLatin1(f.header.font_name());
        return names;
    }
    QAction *MenuItem(const char *name) const
    {
        // Finds the drop-down menu by name under the Select button and then the action by object
        // name. Returns nullptr when either is missing.
        QMenu *menu = page->SelectFontsAGB->findChild<QMenu *>(QStringLiteral("SelectFontsAPM"));
        return menu ? menu->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
    std::unique_ptr<TSizeMenuF> sizeMenu_;
    std::unique_ptr<TMForm> form;
    TFontPageActions *page = nullptr;
};

} // namespace

TEST_F(FontPageActionsTest, ThePageItsPanelsAndEmptyFields)
{
    ASSERT_TRUE(form->HasRibbonPage(RibbonPage::Fonts));
    // Each of the font list, font preview and character editor must have its dock panel.
    for (const char *dock : {"FontListLDP", "FontPreviewLDP", "FontEditLDP"})
        EXPECT_NE(form->DockPanel(QString::fromLatin1(dock)), nullptr) << dock;
    // With no font loaded, UpdateFontFields disables the fields and shows defaults: start and end
    // 1, a space in the start character box, width 4 and spacings 0.
    page->UpdateFontFields();
    for (QWidget *w : std::initializer_list<QWidget *>{page->FontNameAOE, page->FontStartAOSE, page->FontEndAOSE,
                                                       page->FontWidthAOSE, page->FontXSpacingAOSE,
                                                       page->FontFixedAGB, page->FontSystemAGB})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(page->FontStartAOSE->Value(), 1);
    EXPECT_EQ(page->FontEndAOSE->Value(), 1);
    EXPECT_EQ(page->FontStartAOE->Text(), QStringLiteral(" "));
    EXPECT_EQ(page->FontWidthAOSE->Value(), 4);
    EXPECT_EQ(page->FontXSpacingAOSE->Value(), 0);
    EXPECT_EQ(page->FontYSpacingAOSE->Value(), 0);
}

TEST_F(FontPageActionsTest, LoadedFontsFillTheListAndTheFields)
{
    LoadFonts();
    EXPECT_EQ(page->List()->GetCount(), 3);
    // The dock title counts the entries. The first font, "Small", is shown with width 8 and end 32
    // + 96 - 1 = 127.
    EXPECT_EQ(form->DockPanel(QStringLiteral("FontListLDP"))->windowTitle(), QStringLiteral("Font Items (3 Entries)"));
    EXPECT_TRUE(page->FontNameAOE->isEnabled());
    EXPECT_EQ(page->FontNameAOE->Text(), QStringLiteral("Small"));
    EXPECT_EQ(page->FontWidthAOSE->Value(), 8);
    EXPECT_EQ(page->FontEndAOSE->Value(), 32 + 96 - 1);

    // Startup: the button stays down and disabled until another font is shown.
    page->FontStartupAGB->click();
    EXPECT_EQ(GetStartupFontIndex(form->EEProm()->setup), 0u);
    EXPECT_TRUE(page->FontStartupAGB->isChecked());
    EXPECT_FALSE(page->FontStartupAGB->isEnabled());
    // Showing font 1 raises the startup button and enables it again, because the startup role
    // stays with font 0.
    page->Items()->SelectFontItem(page->List(), 1);
    EXPECT_FALSE(page->FontStartupAGB->isChecked());
    EXPECT_TRUE(page->FontStartupAGB->isEnabled());

    // Removing through the ribbon's action.
    user->answers = {6};
    // The queued answer 6 goes to the removal question; one font goes from the project and the
    // list.
    form->FindAction(QStringLiteral("DeleteFontA"))->trigger();
    EXPECT_EQ(form->EEProm()->fonts.size(), 2u);
    EXPECT_EQ(page->List()->GetCount(), 2);

    // Closing the project empties the page.
    form->ProjectActions()->ClearItemLists();
    EXPECT_EQ(page->List()->GetCount(), 0);
}

TEST_F(FontPageActionsTest, ItemHintsComeFromTheFontList)
{
    LoadFonts();
    TPolyList *list = page->List()->List();
    QWidget *viewport = list->viewport();
    // Hints are read at the center of item 1's rectangle in the list.
    const QPoint second = list->ItemRect(1).center();
    EXPECT_EQ(page->List()->ItemHintAt(second), page->Items()->GetItemText(1));
    EXPECT_FALSE(page->List()->ItemHintAt(second).isEmpty());
    // The form asks the list for its hint text, so the form gives the same text as the list.
    EXPECT_EQ(form->ItemListHintText(page->List(), 1), page->Items()->GetItemText(1));
    // Outside the items, and for a list nobody handed over, no hint.
    EXPECT_EQ(page->List()->ItemHintAt(QPoint(-5, -5)), QString());
    EXPECT_EQ(form->ItemListHintText(nullptr, 0), QString());
    EXPECT_EQ(form->ItemListHintText(page->List(), 7), QString());

    // The tool-tip request over an item is taken by the list.
    QHelpEvent help(QEvent::ToolTip, second, viewport->mapToGlobal(second));
    QCoreApplication::sendEvent(viewport, &help);
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }, 60000));
    EXPECT_EQ(QToolTip::text(), page->Items()->GetItemText(1));
    // The tip is hidden again so that it does not carry into later tests.
    QToolTip::hideText();
}

TEST_F(FontPageActionsTest, FirstCharacterBoxAndName)
{
    LoadFonts();
    // A character above the last one makes the first character the last.
    page->FontStartAOE->SetText(QStringLiteral("\u00FF"));
    uint16_t first = 0, last = 0;
    // The character ÿ (0xFF) lies above the last character 127, so first and last both become 127.
    ASSERT_TRUE(page->Items()->GetCurrCharRange(first, last));
    EXPECT_EQ(first, last);
    EXPECT_EQ(first, 32 + 96 - 1);

    // The name goes through the ANSI page, 31 bytes at most.
    page->FontNameAOE->SetText(QStringLiteral("\u0416ames of a font longer than thirty-one"));
    // The Cyrillic first letter has no byte in code page 1252 and becomes '?', and the rest is cut
    // to 31 bytes. The field then shows the stored name back.
    EXPECT_EQ(form->EEProm()->fonts[0].header.font_name(), QByteArray("?ames of a font longer than thi"));
    EXPECT_EQ(page->FontNameAOE->Text(), QStringLiteral("?ames of a font longer than thi"));
}

TEST_F(FontPageActionsTest, NumberBaseIsStoredAndRewritesTheCodeFields)
{
    LoadFonts();
    EXPECT_TRUE(page->FontHexNumberBaseAGB->isChecked()); // default 1
    EXPECT_EQ(page->FontStartAOSE->Text(), QStringLiteral("20"));
    // Clicking writes 0 under FontHexNumberBase in section FontRibbon and rewrites the codes in
    // decimal: 32 and 127. Each read uses a default that differs from the expected value, so it
    // proves a stored value.
    page->FontHexNumberBaseAGB->click();
    EXPECT_EQ(GetMyRegistry()->ReadInteger(QStringLiteral("FontHexNumberBase"), 1, QStringLiteral("FontRibbon")), 0);
    EXPECT_EQ(page->FontStartAOSE->Text(), QStringLiteral("32"));
    EXPECT_EQ(page->FontEndAOSE->Text(), QStringLiteral("127"));
    page->FontHexNumberBaseAGB->click();
    EXPECT_EQ(GetMyRegistry()->ReadInteger(QStringLiteral("FontHexNumberBase"), 0, QStringLiteral("FontRibbon")), 1);
    EXPECT_EQ(page->FontEndAOSE->Text(), QStringLiteral("7F"));
}

TEST_F(FontPageActionsTest, CharacterReadout)
{
    LoadFonts(1252);
    page->SetNumberBase(true);
    EXPECT_EQ(Readout(0x80), QStringLiteral(" \u20AC (0x80/0x20AC)"));
    EXPECT_EQ(Readout(0x81), QStringLiteral(" \uFFFD (0x81/\?\?\?)"));
    EXPECT_EQ(Readout('<'), QStringLiteral(" &lt; (0x3C/0x003C)"));
    EXPECT_EQ(Readout(0), QString());
    LoadFonts(65001);
    page->SetNumberBase(false);
    // A Unicode font shows a single number, which is decimal or hex as the number base says.
    EXPECT_EQ(Readout(0x20AC), QStringLiteral(" \u20AC (8364)"));
    page->SetNumberBase(true);
    EXPECT_EQ(Readout(0x20AC), QStringLiteral(" \u20AC (0x20AC)"));
}

TEST_F(FontPageActionsTest, SelectButtonAndItsMenuDriveTheFontListsTags)
{
    TKitAction *select = page->SelectFontsA;
    // UpdateActionsNow applies action state at once; with no fonts, Select is disabled.
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(select->isEnabled()); // no fonts
    LoadFonts();
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_TRUE(select->isEnabled());
    // The objects named MenuItem6, MenuItem7 and MenuItem8 are the all, toggle and none entries,
    // and the button's drop-down menu is their parent.
    QAction *all = MenuItem("MenuItem6"), *toggle = MenuItem("MenuItem7"), *none = MenuItem("MenuItem8");
    ASSERT_TRUE(all && toggle && none);
    EXPECT_EQ(page->SelectFontsAGB->DropDownMenu(), all->parent());

    // The button switches the list's mode; leaving it untags every font.
    select->trigger();
    EXPECT_TRUE(page->List()->TagMode);
    EXPECT_TRUE(page->SelectFontsAGB->Down());
    // The tag on entry 1 is set only to show that leaving tag mode clears it.
    page->List()->SetTag(1, true);
    select->trigger();
    EXPECT_FALSE(page->List()->TagMode);
    EXPECT_FALSE(page->SelectFontsAGB->Down());
    EXPECT_EQ(Tagged(), QList<int>{});

    // Select all tags every font and checks the action. Toggle inverts the tags, so after
    // untagging 0 from {0, 1, 2}, the set {1, 2} becomes {0}. None clears every tag and leaves tag
    // mode.
    all->trigger();
    EXPECT_EQ(Tagged(), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(select->isChecked());
    page->List()->SetTag(0, false);
    toggle->trigger();
    EXPECT_EQ(Tagged(), QList<int>{0});
    EXPECT_TRUE(page->List()->TagMode);
    none->trigger();
    EXPECT_EQ(Tagged(), QList<int>{});
    EXPECT_FALSE(page->List()->TagMode);
    EXPECT_FALSE(select->isChecked());
}

TEST_F(FontPageActionsTest, RemovingTaggedFontsRunsAsABatch)
{
    LoadFonts(1252, {"A", "B", "C", "D"});
    TCommonAdvPolyMenu *list = page->List();
    QAction *remove = form->FindAction(QStringLiteral("DeleteFontA"));
    // Entries 1 and 3 tagged, 3 selected.
    page->SelectFontsA->trigger();
    list->SetTag(0, true);
    list->SetTag(2, true);
    page->Items()->SelectFontItem(list, 2);

    // No: nothing goes, the tags stay.
    user->answers = {IDNO};
    remove->trigger();
    EXPECT_EQ(FontNames(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(Tagged(), (QList<int>{0, 2}));
    // The refused removal still asked its one question.
    ASSERT_EQ(user->texts.size(), 1);

    // Yes: both go, the old entry 2 is selected, and with no tag left the
    // list leaves multi-select mode and the Select button comes up.
    user->answers = {IDYES};
    remove->trigger();
    // The confirmed removal asks one more question, for the whole batch.
    EXPECT_EQ(user->texts.size(), 2);
    EXPECT_EQ(FontNames(), (QStringList{"B", "D"}));
    EXPECT_EQ(list->GetCount(), 2);
    // With A and C gone, index 0 holds B, which the name field shows.
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    EXPECT_EQ(page->FontNameAOE->Text(), QStringLiteral("B"));
    EXPECT_EQ(Tagged(), QList<int>{});
    EXPECT_FALSE(list->TagMode);
    EXPECT_FALSE(page->SelectFontsA->isChecked());
    EXPECT_FALSE(page->SelectFontsAGB->Down());
}

TEST_F(FontPageActionsTest, EscapeStopsARemovalBatchAfterTheCurrentFont)
{
    // Fonts 0, 1 and 3 (A, B and D) are tagged in tag mode.
    LoadFonts(1252, {"A", "B", "C", "D"});
    TCommonAdvPolyMenu *list = page->List();
    page->SelectFontsA->trigger();
    for (int i : {0, 1, 3})
        list->SetTag(i, true);
    // Delivered while the batch lets events run after its first font.
    QCoreApplication::postEvent(list->List(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    user->answers = {IDYES};
    form->FindAction(QStringLiteral("DeleteFontA"))->trigger();
    // Only A, the first tagged font, is removed before Escape stops the batch. B and D keep their
    // tags, now at indices 0 and 2.
    EXPECT_EQ(FontNames(), (QStringList{"B", "C", "D"}));
    EXPECT_EQ(list->GetCount(), 3);
    // The fonts not reached keep their tags, and the mode stays on.
    EXPECT_EQ(Tagged(), (QList<int>{0, 2}));
    EXPECT_TRUE(list->TagMode);
    EXPECT_TRUE(page->SelectFontsA->isChecked());
    // EscapeMarked is false afterwards, so the stop did not leave a mark behind for the next
    // batch.
    EXPECT_FALSE(EscapeMarked());
    // The project's role indices still name existing fonts.
    EXPECT_LT(GetStartupFontIndex(form->EEProm()->setup), 3u);
    EXPECT_LT(GetSystemFontIndex(form->EEProm()->setup), 3u);
}

// ---------------------------------------------------------------- the two frames

namespace {

// The paint-box point of a pixel of a frame's picture (its middle).
QPoint ViewPoint(const TPreviewFrame *frame, int x, int y)
{
    const TPreviewLayout &l = frame->Layout();
    // zoom is in percent. At zoom 800, pixel 3 maps to 3 * 800 / 100 + 800 / 200 = 28 from the
    // picture's top-left.
    return l.pictureViewRect.topLeft() + QPoint(x * l.zoom / 100 + l.zoom / 200, y * l.zoom / 100 + l.zoom / 200);
}

int CharLevel(const unifont_t &font, uint16_t code, int x, int y)
{
    // Looks up the character by code and unpacks it with the font's height and bits per pixel,
    // then returns the level at x, y. When the font has no such code, the result is -1.
    for (const unichar_data_t &ch : font.chars)
        if (ch.code == code)
            return fonttest::Unpack(ch, font.header.height(), font.header.BitsPerPixel()).at(x, y);
    return -1;
}

} // namespace

TEST_F(FontPageActionsTest, TheFramesAreTheSharedPreviewFrameInTheFontModes)
{
    TPreviewFrame *preview = page->FontPreviewFrame;
    TPreviewFrame *edit = page->FontEditFrame;
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(edit, nullptr);
    // Mode 1 is the preview and mode 2 the editor; each is the widget of its own dock and keeps
    // its own settings section.
    EXPECT_EQ(preview->Mode(), 1);
    EXPECT_EQ(edit->Mode(), 2);
    EXPECT_EQ(form->DockPanel(QStringLiteral("FontPreviewLDP"))->widget(), preview);
    EXPECT_EQ(form->DockPanel(QStringLiteral("FontEditLDP"))->widget(), edit);
    EXPECT_TRUE(preview->IsInitialised());
    EXPECT_TRUE(edit->IsInitialised());
    EXPECT_EQ(preview->GetSettingsSection(), QStringLiteral("FontPreview"));
    EXPECT_EQ(edit->GetSettingsSection(), QStringLiteral("FontEditPreview"));
    // The preview page can be sent to the connected device; the editor has
    // nothing to send.
    EXPECT_NE(preview->Panel(), nullptr);
    EXPECT_EQ(edit->Panel(), nullptr);
    // The page's code fields sit on the editor frame's character tool bar.
    for (const char *name : {"CurrCharAOE", "CurrCharAOSE", "CharWidthAOSE"}) {
        QWidget *field = edit->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        EXPECT_TRUE(edit->isAncestorOf(field)) << name;
    }
    // Before a load, the preview has nothing to show.
    EXPECT_TRUE(preview->IsEmpty());

    LoadFonts();
    EXPECT_FALSE(preview->IsEmpty());
    EXPECT_FALSE(edit->IsEmpty());
    // After loading, the current character is 65 in both the items and the editor.
    EXPECT_EQ(page->Items()->GetCurrChar(), 65);
    EXPECT_EQ(edit->CurrentChar(), 65);
    // One cell: 8 x 12, shown in the editor's caption.
    EXPECT_EQ(edit->GetPreviewWidth(), 8);
    EXPECT_EQ(edit->GetPreviewHeight(), 12);
    EXPECT_EQ(form->DockPanel(QStringLiteral("FontEditLDP"))->windowTitle(), QStringLiteral("Character Editing 8 x 12 Pixel"));
    EXPECT_TRUE(form->DockPanel(QStringLiteral("FontPreviewLDP"))->windowTitle().startsWith(QStringLiteral("Font Preview ")));

    // A click on a character of the page makes it current in the editor.
    const TCharRect b = *page->Items()->FindCharRect(66);
    // The click lands one pixel inside the cell of character 66, so 66 becomes current in both
    // frames. The rectangle of 66 is not changed by the click.
    QTest::mouseClick(preview->PaintBox(), Qt::LeftButton, Qt::NoModifier, ViewPoint(preview, b.left + 1, b.top + 1));
    EXPECT_EQ(page->Items()->GetCurrChar(), 66);
    EXPECT_EQ(edit->CurrentChar(), 66);
    EXPECT_EQ(page->Items()->FindCharRect(66)->Rect(), b.Rect());

    // The display size given by the other preview lays the pages out anew.
    page->DisplaySizeChanged(320, 240);
    EXPECT_EQ(preview->GetPreviewWidth(), 320);
    EXPECT_EQ(page->Items()->PreviewImage().size(), QSize(320, 240));
    // The current character survives the new layout, and its rectangle also exists at 640 x 480.
    EXPECT_EQ(page->Items()->GetCurrChar(), 66);
    const TCharRect moved = *page->Items()->FindCharRect(66);
    page->DisplaySizeChanged(640, 480);
    EXPECT_EQ(page->Items()->PreviewImage().size(), QSize(640, 480));
    EXPECT_TRUE(page->Items()->FindCharRect(66).has_value());
    EXPECT_GE(moved.left, 0);
}

TEST_F(FontPageActionsTest, EditorButtonsAndClipboardOnTheFrame)
{
    LoadFonts();
    TPreviewFrame *edit = page->FontEditFrame;
    TFontItems *items = page->Items();
    // Reads the level of pixel x, y of character 65 in font 0, the character the editor shows
    // after loading.
    const auto level = [&](int x, int y) { return CharLevel(form->EEProm()->fonts[0], 65, x, y); };
    // Painting through the frame: a left press in the cell.
    QTest::mousePress(edit->PaintBox(), Qt::LeftButton, Qt::NoModifier, ViewPoint(edit, 3, 4));
    QTest::mouseRelease(edit->PaintBox(), Qt::LeftButton, Qt::NoModifier, ViewPoint(edit, 3, 4));
    ASSERT_EQ(level(3, 4), 1);

    // Copy and Cut through the frame's own actions while the page is shown.
    form->SetActiveRibbonPage(RibbonPage::Fonts);
    page->SetFramesActive(true);
    // The clipboard is cleared so that what is read afterwards comes from this copy.
    QGuiApplication::clipboard()->clear();
    auto *copy = edit->findChild<QToolButton *>(QStringLiteral("CopyCurrCharAGB"));
    auto *cut = edit->findChild<QToolButton *>(QStringLiteral("CutCurrCharAGB"));
    auto *paste = edit->findChild<QToolButton *>(QStringLiteral("PasteCurrCharAGB"));
    auto *erase = edit->findChild<QToolButton *>(QStringLiteral("EraseCurrCharAGB"));
    ASSERT_TRUE(copy && cut && paste && erase);
    copy->click();
    // The copied image is the 8 x 12 cell, with the painted pixel black in its low 24 bits.
    QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(8, 12));
    EXPECT_EQ(copied.pixel(3, 4) & 0xFFFFFF, 0u);
    // Cut clears the pixel, paste restores it and erase clears it again. Then the items' PasteChar
    // restores it from the same clipboard image.
    cut->click();
    EXPECT_EQ(level(3, 4), 0);
    paste->click();
    EXPECT_EQ(level(3, 4), 1);
    erase->click();
    EXPECT_EQ(level(3, 4), 0);
    items->PasteChar();
    EXPECT_EQ(level(3, 4), 1);

    // While the page works on a font the frames' tool bars are off.
    {
        // TProcessingScope disables the frames' tool bars for its lifetime, and leaving the block
        // enables them again.
        TFontItems::TProcessingScope bracket(*items);
        EXPECT_FALSE(edit->VertMenu()->isEnabled());
        EXPECT_FALSE(edit->FontCharEditATB()->isEnabled());
    }
    EXPECT_TRUE(edit->VertMenu()->isEnabled());
}

TEST_F(FontPageActionsTest, CharacterBitmapsDroppedOnTheEditor)
{
    LoadFonts();
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("font-page-drop"));
    TFontItems *items = page->Items();
    // A character with pixel 2, 5 set is saved as a.bmp and then erased, so only loading that
    // bitmap can bring the pixel back.
    items->SetEditPixel(2, 5, 1);
    const QString bmp = dir + QStringLiteral("/a.bmp");
    ASSERT_TRUE(items->SaveCharToFile(bmp));
    items->EraseCurrChar();
    const QString text = dir + QStringLiteral("/notes.txt");
    {
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("x");
    }
    // Sends a drag-enter with the files' URLs to the editor frame, and a drop at the same point
    // only when the enter was accepted. Returns whether the enter was accepted.
    const auto drag = [&](const QStringList &files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page->FontEditFrame, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page->FontEditFrame, &drop);
        return true;
    };
    // A text file alone is refused while it is dragged over.
    EXPECT_FALSE(drag({text}));
    // A refused drag leaves the erased pixel at 0.
    EXPECT_EQ(CharLevel(form->EEProm()->fonts[0], 65, 2, 5), 0);
    // Beside a bitmap, the bitmap is loaded.
    EXPECT_TRUE(drag({text, bmp}));
    EXPECT_EQ(CharLevel(form->EEProm()->fonts[0], 65, 2, 5), 1);
}

TEST_F(FontPageActionsTest, NameFieldGoesThroughTheAnsiPage)
{
    LoadFonts();
    // Each case sets the program's ANSI code page, reloads it and types a name. It then checks the
    // stored bytes, the field's text and the start of the list item's text. A character without a
    // byte in the page comes back as '?'.
    struct Case {
        const char *page;
        QString typed;
        QByteArray stored;
        QString shown;
    } cases[] = {
        {"1252", QStringLiteral("Ça \u0416uk"), QByteArray("\xC7" "a ?uk"), QStringLiteral("Ça ?uk")},
        {"1251", QStringLiteral("Ça \u0416uk"), QByteArray("?a \xC6uk"), QStringLiteral("?a \u0416uk")},
        {"1250", QStringLiteral("\u0141\u00F3d\u017A"), QByteArray("\xA3\xF3" "d\x9F"), QStringLiteral("\u0141\u00F3d\u017A")},
        // At most 31 characters.
        {"1251", QString(40, QChar(0x0416)), QByteArray(31, '\xC6'), QString(31, QChar(0x0416))},
    };
    for (const Case &c : cases) {
        WriteProgramOption(QStringLiteral("AnsiCodePage"), QString::fromLatin1(c.page));
        ReloadAnsiCodePage();
        page->FontNameAOE->SetText(c.typed);
        EXPECT_EQ(form->EEProm()->fonts[0].header.font_name(), c.stored) << c.page;
        EXPECT_EQ(page->FontNameAOE->Text(), c.shown) << c.page;
        EXPECT_EQ(page->Items()->GetItemText(0).left(c.shown.size()), c.shown) << c.page;
    }
    // The code page goes back to 1252 so that later tests see it.
    WriteProgramOption(QStringLiteral("AnsiCodePage"), QStringLiteral("1252"));
    ReloadAnsiCodePage();
}

TEST_F(FontPageActionsTest, CharacterBoxOnTheEditorGoesThroughTheFontsCodePage)
{
    struct Case {
        uint32_t codePage;
        QString typed;
        uint16_t code;
    } cases[] = {
        {1252, QStringLiteral("A"), 65},
        {1251, QStringLiteral("A"), 65},
        {1251, QStringLiteral("\u0416"), 127}, // 0xC6: above the last character
        {1252, QStringLiteral("\u0416"), 32},  // no byte in 1252: the first character
        {1252, QStringLiteral("\u20AC"), 127}, // 0x80
    };
    // Each case loads three fonts holding 32 to 127 in its own code page. The box converts through
    // the font's code page, which is why the same Cyrillic letter gives 127 under 1251 and 32
    // under 1252.
    for (const Case &c : cases) {
        LoadFonts(c.codePage);
        auto *box = page->FontEditFrame->findChild<TKitEdit *>(QStringLiteral("CurrCharAOE"));
        ASSERT_NE(box, nullptr);
        // selectAll makes the typed character replace the box's text, so the box must end with
        // exactly one character.
        box->LineEdit()->selectAll();
        // Typed as the keyboard delivers it (any character, not only ASCII).
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.typed);
        QApplication::sendEvent(box->LineEdit(), &press);
        ASSERT_EQ(box->Text().size(), 1);
        EXPECT_EQ(page->Items()->GetCurrChar(), c.code) << c.codePage << " " << c.typed.toStdString();
        EXPECT_EQ(page->FontEditFrame->CurrentChar(), c.code) << c.codePage;
    }
}
