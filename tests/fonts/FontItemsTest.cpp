// The font page controller on real widgets (offscreen): the list and its
// index field, moving and deleting fonts with an answering user, the
// preview pages, the properties with their processing bracket, the
// character editor driven by mouse events, the clipboard and bitmap
// files, and fonts converted from DejaVu faces.
#include "FontTestKit.h"

#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/core/CharEditing.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/SizeMenu.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/SetupRecord.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <QAction>
#include <QToolBar>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fonttest;

namespace {

// Builds a font of codes first to last with MakeFont, names it and sets both spacings to 1. It
// then draws into each character one pixel at full level on row 2, at x = code % character width.
// For code 65 at width 8 that is x 1, and at width 12 it is x 5. With 2 bits the level is (1 << 2)
// - 1 = 3. The tests find each character by this mark.
unifont_t Marked(uint16_t first, uint16_t last, const char *name, int width = 8, int height = 8, int bpp = 1,
                 uint32_t extra = 0)
{
    unifont_t f = MakeFont(first, last, width, height, bpp, true, extra);
    f.header.set_font_name(name);
    f.header.set_horz_spacing(1);
    f.header.set_vert_spacing(1);
    for (unichar_data_t &ch : f.chars) {
        // A blank bitmap, the character's width by the font's height. Pack then replaces the
        // character with it, mark included.
        Pixels p(ch.width, height, bpp);
        p.at(ch.code % ch.width, 2) = (1 << bpp) - 1;
        ch = Pack(p, ch.code);
    }
    return f;
}

// Runs the event loop until the condition holds (false after a minute).
template <class Condition>
bool WaitFor(Condition condition)
{
    // Polls the condition. Each turn lets pending events run for up to 10 ms and then sleeps 2 ms,
    // so timers and queued events fire while it waits. The limit is 60000 ms of wall time.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Builds the font page with all its widgets as children of one window, and creates the controller
// last, after everything it is given exists. Members are destroyed in reverse order of
// declaration: items goes first, then list, then the window, which owns the docks and frames.
class FontPage : public ::testing::Test {
protected:
    // eeprom is built from device, and device is declared before eeprom, so device is constructed
    // first.
    FontPage()
        : eeprom(device)
    {
        // Each dock is a child of the window, which deletes it.
        for (auto **dock : {&editDock, &previewDock, &listDock})
            *dock = new QDockWidget(&window);
        // The list draws into this content widget, laid out vertically, inside the list dock.
        auto *listContent = new QWidget(listDock);
        new QVBoxLayout(listContent);
        listDock->setWidget(listContent);
        list = std::make_unique<TCommonAdvPolyMenu>(listContent, nullptr, 3);
        indexEdit = new TKitSpinEdit(&window);
        // The shared preview frames in their font modes, over a size menu
        // of their own.
        editView = new TPreviewFrame(&window);
        editView->SetMode(2);
        previewView = new TPreviewFrame(&window);
        previewView->SetMode(1);
        previewView->SetSizeMenu(sizeMenu.get());
        previewView->resize(240, 240);
        editView->resize(200, 200);
        // The editor controls are plain widgets that the controller reads and writes. The tests
        // set their text or value and then call the controller's change handlers.
        controls.CurrCharAOE = new TKitEdit(&window);
        controls.CurrCharAOSE = new TKitSpinEdit(&window);
        controls.CharWidthAOSE = new TKitSpinEdit(&window);
        controls.EraseCurrCharAGB = new QToolButton(&window);
        controls.CharAllAGB = new QToolButton(&window);
        // Checkable, so a test can switch the All button on and off around a whole-font operation.
        controls.CharAllAGB->setCheckable(true);
        controls.EditorToolBar = new QWidget(&window);
        controls.PreviewToolBar = new QWidget(&window);
        // Both roles start as none, so no font is the system or startup font until a test sets
        // one.
        SetStartupFontIndex(eeprom.setup, NO_FONT_ROLE);
        SetSystemFontIndex(eeprom.setup, NO_FONT_ROLE);
        items = std::make_unique<TFontItems>(editDock, previewDock, listDock, editView, previewView, list.get(),
                                             indexEdit, eeprom, draw, controls);
        // The callbacks only record: the number of item changes, each hovered code, and each
        // opening and closing of the processing bracket.
        items->OnItemChange = [this](int) { ++itemChanges; };
        items->OnHoverChar = [this](uint16_t code) { hovers.push_back(code); };
        items->OnProcessing = [this](bool on) { processing.push_back(on); };
        previewView->LoadSettings();
        editView->LoadSettings();
        previewView->SetPreviewSize(110, 100);
        // Shown so that the widgets get their geometry and receive the mouse and key events the
        // tests send.
        window.show();
    }

    // Clear runs before the fonts are replaced, and Reload then rebuilds the page from the new
    // set. The modified flag and the change count are reset last, so a test sees only its own
    // changes and not those of loading.
    void Load(std::vector<unifont_t> fonts)
    {
        items->Clear();
        eeprom.fonts = std::move(fonts);
        items->Reload();
        eeprom.modified = false;
        itemChanges = 0;
    }

    QStringList Names() const
    {
        QStringList names;
        for (const unifont_t &f : eeprom.fonts)
            names << QString::fromLatin1(f.header.font_name());
        return names;
    }

    // The backup set, the project fonts and the list must agree: the same count, and the backup
    // and project names in the same order.
    void ExpectAligned()
    {
        ASSERT_EQ(items->BackupFonts().size(), eeprom.fonts.size());
        for (size_t i = 0; i < eeprom.fonts.size(); ++i)
            EXPECT_EQ(items->BackupFonts()[i].header.font_name(), eeprom.fonts[i].header.font_name()) << i;
        EXPECT_EQ(list->GetCount(), int(eeprom.fonts.size()));
    }

    // The level at (x, y) of a character in the font now shown, unpacked at that font's height and
    // depth. It returns -1 when the font has no such code.
    int Level(uint16_t code, int x, int y)
    {
        const unifont_t &f = eeprom.fonts[size_t(items->GetItemIndex())];
        for (const unichar_data_t &ch : f.chars)
            if (ch.code == code)
                return Unpack(ch, f.header.height(), f.header.BitsPerPixel()).at(x, y);
        return -1;
    }

    // The paint-box point of a pixel of a frame's picture (its middle).
    static QPoint ViewPoint(const TPreviewFrame *frame, int x, int y)
    {
        // Zoom is in percent, and the point is the middle of the pixel's square. At zoom 800,
        // pixel x 2 lies 2 * 800 / 100 + 800 / 200 = 16 + 4 = 20 points right of the picture's
        // left edge.
        const TPreviewLayout &l = frame->Layout();
        return l.pictureViewRect.topLeft() + QPoint(x * l.zoom / 100 + l.zoom / 200, y * l.zoom / 100 + l.zoom / 200);
    }
    // Points of pixels in the character editor's frame.
    QPoint Cell(int x, int y) const { return ViewPoint(editView, x, y); }
    QWidget *EditBox() const { return editView->PaintBox(); }
    QWidget *PreviewBox() const { return previewView->PaintBox(); }

    // Gives the controller the answers the tests set, and records the texts it asks and the busy
    // texts it shows.
    vylatest::AnsweringUserInteraction user;
    // Outlives the frames, which let go of it when they are freed.
    std::unique_ptr<TSizeMenuF> sizeMenu = std::make_unique<TSizeMenuF>();
    QWidget window;
    TDevice device;
    TEEProm eeprom;
    TDraw draw;
    QDockWidget *editDock = nullptr, *previewDock = nullptr, *listDock = nullptr;
    std::unique_ptr<TCommonAdvPolyMenu> list;
    TKitSpinEdit *indexEdit = nullptr;
    TPreviewFrame *editView = nullptr, *previewView = nullptr;
    TCharEditorControls controls;
    std::unique_ptr<TFontItems> items;
    int itemChanges = 0;
    std::vector<uint16_t> hovers;
    std::vector<bool> processing;
};

} // namespace

// ---------------------------------------------------------------- list

TEST_F(FontPage, CaptionAndIndexFieldFollowTheList)
{
    // An empty project: a plain caption, an index field disabled with maximum and value 0, and an
    // empty preview.
    Load({});
    EXPECT_EQ(listDock->windowTitle(), QStringLiteral("Font Items"));
    EXPECT_FALSE(indexEdit->isEnabled());
    EXPECT_EQ(indexEdit->MaxValue(), 0);
    EXPECT_EQ(indexEdit->Value(), 0);
    EXPECT_TRUE(previewView->IsEmpty());

    // The caption counts the entries, in the singular for one.
    Load({Marked(32, 90, "A")});
    EXPECT_EQ(listDock->windowTitle(), QStringLiteral("Font Items (1 Entry)"));
    Load({Marked(32, 90, "A"), Marked(32, 90, "")});
    EXPECT_EQ(listDock->windowTitle(), QStringLiteral("Font Items (2 Entries)"));
    EXPECT_TRUE(indexEdit->isEnabled());
    // An empty name shows as "(No Name)" in the list, while the header's name stays empty.
    EXPECT_EQ(list->GetItemCaption(1), QStringLiteral("(No Name)"));
    EXPECT_TRUE(eeprom.fonts[1].header.font_name().isEmpty());
    // The first font shown starts at code 65.
    EXPECT_EQ(items->GetCurrChar(), 65);
}

TEST_F(FontPage, IndexFieldValues)
{
    Load({Marked(32, 90, "A"), Marked(32, 90, "B"), Marked(32, 90, "C")});
    // Each row holds the typed text, the index shown afterwards and the text written back. 7 is
    // past the last index and is clamped to 2; -3 becomes 0; empty text keeps the font of the row
    // before (1) and leaves the field empty.
    const struct {
        QString text;
        int shown;
        QString written;
    } cases[] = {{QStringLiteral("7"), 2, QStringLiteral("2")},
                 {QStringLiteral("-3"), 0, QStringLiteral("0")},
                 {QStringLiteral("1"), 1, QStringLiteral("1")},
                 {QString(), 1, QString()}};
    for (const auto &c : cases) {
        indexEdit->SetText(c.text);
        items->IndexSpinEditChange(indexEdit);
        EXPECT_EQ(items->GetItemIndex(), c.shown) << c.text.toStdString();
        EXPECT_EQ(indexEdit->Text(), c.written) << c.text.toStdString();
    }
    // With no fonts, any typed index leaves the value at 0.
    Load({});
    indexEdit->SetText(QStringLiteral("4"));
    items->IndexSpinEditChange(indexEdit);
    EXPECT_EQ(indexEdit->Value(), 0);
}

TEST_F(FontPage, CurrentCodeIsClampedIntoTheShownFont)
{
    // The current code carries over between fonts and is clamped into each one. 65 lies in 32 to
    // 90. In 100 to 120 it rises to the first code, 100. Then 100 is above 33 to 40, so it falls
    // to the last code, 40.
    Load({Marked(32, 90, "A"), Marked(100, 120, "B"), Marked(33, 40, "C")});
    EXPECT_EQ(items->GetCurrChar(), 65);
    items->ShowFont(1);
    EXPECT_EQ(items->GetCurrChar(), 100);
    items->ShowFont(2);
    EXPECT_EQ(items->GetCurrChar(), 40);
}

// ---------------------------------------------------------------- reordering and deleting

TEST_F(FontPage, DraggingMovesFontsBackupAndRoles)
{
    // The roles sit on C (system, index 2) and A (startup, index 0) before C is dragged to the
    // front.
    Load({Marked(32, 90, "A"), Marked(32, 90, "B"), Marked(32, 90, "C")});
    SetSystemFontIndex(eeprom.setup, 2);
    SetStartupFontIndex(eeprom.setup, 0);
    // The move asks one question, and IDYES accepts it.
    user.answers = {IDYES};
    bool accept = true;
    list->List()->MoveItem(2, 0); // the list has moved the dragged entry
    items->ReorderFonts(list.get(), 2, &accept, 0);
    EXPECT_TRUE(accept);
    // With C at 0 and A at 1, each role follows its font: system becomes 0 and startup becomes 1.
    // ExpectAligned shows the backup was reordered the same way.
    EXPECT_EQ(Names().join(QString()), QStringLiteral("CAB"));
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), 1u);
    EXPECT_TRUE(eeprom.modified);
    ExpectAligned();

    // Onto its own place: nothing asked, nothing changed.
    const int asked = int(user.texts.size());
    // asked is the count before the call; an unchanged count afterwards means no question was
    // asked.
    items->ReorderFonts(list.get(), 1, &accept, 1);
    EXPECT_EQ(int(user.texts.size()), asked);

    // Refused: everything as it was, the entry goes back.
    user.answers = {IDNO};
    list->SelectItem(0, false);
    // Moving C from 0 to 2 is refused with IDNO: the fonts, the system role and the list captions
    // stay as they were.
    items->MoveFont(0, 2);
    EXPECT_EQ(Names().join(QString()), QStringLiteral("CAB"));
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(list->GetItemCaption(0), QStringLiteral("C"));
    EXPECT_EQ(list->GetItemCaption(2), QStringLiteral("B"));
    ExpectAligned();

    // To the last position: appended.
    user.answers = {IDYES};
    list->SelectItem(0, false);
    // Accepted this time: C goes after A and B, so the order is ABC. System follows C to 2 and
    // startup follows A to 0.
    items->MoveFont(0, 2);
    EXPECT_EQ(Names().join(QString()), QStringLiteral("ABC"));
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 2u);
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(list->GetItemCaption(2), QStringLiteral("C"));
    ExpectAligned();
}

TEST_F(FontPage, DeletingFontsKeepsRolesOnTheirFonts)
{
    // A, B, C with system on C (2) and startup on B (1). A is selected and deleted.
    Load({Marked(32, 90, "A"), Marked(32, 90, "B"), Marked(32, 90, "C")});
    SetSystemFontIndex(eeprom.setup, 2);
    SetStartupFontIndex(eeprom.setup, 1);
    list->SelectItem(0, false);
    user.answers = {IDYES};
    items->DeleteFonts(list.get());
    // With A gone, C moves from 2 to 1, and the system role moves with it.
    EXPECT_EQ(Names().join(QString()), QStringLiteral("BC"));
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 1u);
    ExpectAligned();

    // Deleting the system font gives the role to the font shown after.
    list->SelectItem(1, false);
    user.answers = {IDYES};
    items->DeleteFonts(list.get());
    EXPECT_EQ(Names().join(QString()), QStringLiteral("B"));
    EXPECT_EQ(items->GetItemIndex(), 0);
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(list->GetItemCaption(0), QStringLiteral("B"));

    // The only font: the page is emptied and both roles are none.
    user.answers = {IDYES};
    items->DeleteFonts(list.get());
    EXPECT_TRUE(eeprom.fonts.empty());
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), NO_FONT_ROLE);
    EXPECT_EQ(GetStartupFontIndex(eeprom.setup), NO_FONT_ROLE);
    EXPECT_EQ(listDock->windowTitle(), QStringLiteral("Font Items"));
    EXPECT_FALSE(indexEdit->isEnabled());
    ExpectAligned();
}

TEST_F(FontPage, TaggedDeletionAlwaysAsksAndKeepsTheSelectedSurvivor)
{
    // C is selected, and B and D are tagged.
    Load({Marked(32, 90, "A"), Marked(32, 90, "B"), Marked(32, 90, "C"), Marked(32, 90, "D")});
    list->SelectItem(2, false);
    list->TagMode = true;
    list->SetTag(1, true);
    list->SetTag(3, true);
    user.answers = {IDYES};
    items->DeleteFonts(list.get());
    // One question covers both tagged fonts, and its text starts with their count.
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith(QStringLiteral("Remove 2 selected font items?")))
        << user.texts[0].toStdString();
    EXPECT_EQ(Names().join(QString()), QStringLiteral("AC"));
    // C, the selected font, is now at index 1 because B before it was removed. Tag mode ends once
    // the tagged fonts are gone.
    EXPECT_EQ(items->GetItemIndex(), 1);
    EXPECT_FALSE(list->TagMode);
    ExpectAligned();

    // A box switched off for single removals still asks for tagged ones.
    user.defaultAnswer = ID_NOTSHOWN;
    list->TagMode = true;
    list->SetTag(0, true);
    // With ID_NOTSHOWN as the answer, the tagged deletion is not carried out, and A and C stay.
    items->DeleteFonts(list.get());
    EXPECT_EQ(Names().join(QString()), QStringLiteral("AC"));
}

TEST_F(FontPage, TaggedDeletionGoesThroughTheGivenBatchWalk)
{
    // A walk that visits front to back and stops after its first entry, as
    // the window's batch does when Escape is pressed.
    Load({Marked(32, 90, "A"), Marked(32, 90, "B"), Marked(32, 90, "C"), Marked(32, 90, "D")});
    QList<int> visited;
    // Replaces the walk the controller uses over tagged entries. This one visits only the first
    // tagged index and returns how many it visited.
    items->VisitTagged = [&](const TFontItems::TTaggedVisit &visit) {
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->IsTagged(i)) {
                visited << i;
                visit(i);
                return 1;
            }
        return 0;
    };
    // D is selected; B and C are tagged. Only B is reached, so C stays.
    list->SelectItem(3, false);
    list->TagMode = true;
    list->SetTag(1, true);
    list->SetTag(2, true);
    user.answers = {IDYES};
    items->DeleteFonts(list.get());
    // The walk saw only index 1 before it stopped.
    EXPECT_EQ(visited, QList<int>{1});
    EXPECT_EQ(Names().join(QString()), QStringLiteral("ACD"));
    // The selected font stays selected; the one not reached stays tagged.
    EXPECT_EQ(items->GetItemIndex(), 2);
    EXPECT_TRUE(list->IsTagged(1));
    EXPECT_TRUE(list->TagMode);
    ExpectAligned();
}

// ---------------------------------------------------------------- preview

TEST_F(FontPage, PagesOfALargeFont)
{
    // Codes 32 to 331 make 300 characters, which the layout splits into three pages.
    Load({Marked(32, 331, "Big")}); // 300 characters
    ASSERT_EQ(items->Pages().size(), 3u);
    // The page bar runs from 0 to the page count minus 1.
    EXPECT_EQ(previewView->PageBar()->maximum(), 2);
    EXPECT_TRUE(previewView->PageBar()->isEnabled());
    EXPECT_EQ(items->GetCurrChar(), 65);
    EXPECT_TRUE(previewView->Caption().contains(QStringLiteral("Page 1 of 3")));
    // The page bar to 1: page 2 is drawn and its first character is current.
    previewView->PageBar()->setValue(1);
    EXPECT_EQ(items->PreviewPageIndex(), 1);
    EXPECT_EQ(items->GetCurrChar(), items->Pages()[1].from);
    EXPECT_EQ(items->CharRects().front().code, items->Pages()[1].from);
    EXPECT_TRUE(previewView->Caption().contains(QStringLiteral("Page 2 of 3")));

    // Setting the page from the program turns no page of its own.
    const int renders = items->PreviewPageIndex();
    // Despite its name, renders holds the page index, not a count. RenderPreviewPage redraws the
    // page already chosen and leaves both the index and the frame's page as they were.
    items->RenderPreviewPage();
    EXPECT_EQ(items->PreviewPageIndex(), renders);
    EXPECT_EQ(previewView->Page(), 1);

    // 19 characters make one page, so the bar's maximum is 0, the bar is disabled and the caption
    // names no page.
    Load({Marked(32, 50, "Small")});
    EXPECT_EQ(previewView->PageBar()->maximum(), 0);
    EXPECT_FALSE(previewView->PageBar()->isEnabled());
    EXPECT_FALSE(previewView->Caption().contains(QStringLiteral("Page")));
}

TEST_F(FontPage, HoverAndClickOnThePreview)
{
    // Codes 60 to 70, 8 pixels wide: the mark of 65 is at x 65 % 8 = 1, row 2.
    Load({Marked(60, 70, "A")});
    // The frame shows the page: the mark of 'A' is ink in its work image.
    ASSERT_FALSE(previewView->IsEmpty());
    EXPECT_EQ(previewView->SourceImage(), &items->PreviewImage());
    const TCharRect current = *items->FindCharRect(65);
    // Colours are compared without the alpha byte: black (0) on the mark's row, white on the row
    // below it.
    EXPECT_EQ(previewView->WorkImage().pixel(ViewPoint(previewView, current.left + 65 % 8, current.top + 2)) & 0xFFFFFF,
              0u);
    EXPECT_EQ(previewView->WorkImage().pixel(ViewPoint(previewView, current.left + 65 % 8, current.top + 3)) & 0xFFFFFF,
              0xFFFFFFu);

    const TCharRect a = *items->FindCharRect(66);
    const QPoint at = ViewPoint(previewView, a.left, a.top);
    // Two moves inside the rectangle of B give one hover report, code 66, so a move that stays on
    // the same character reports nothing new.
    for (QPoint p : {at, ViewPoint(previewView, a.left + 2, a.top + 2)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(PreviewBox()->mapToGlobal(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(PreviewBox(), &move);
    }
    EXPECT_EQ(hovers, std::vector<uint16_t>({66}));
    // A hand over B, which is not the current character.
    EXPECT_EQ(PreviewBox()->cursor().shape(), Qt::PointingHandCursor);
    // The click makes B current and writes its letter into the code field.
    QTest::mouseClick(PreviewBox(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(items->GetCurrChar(), 66);
    EXPECT_EQ(controls.CurrCharAOE->Text(), QStringLiteral("B"));
    // The editor frame shows the new current character, one cell large.
    EXPECT_EQ(editView->CurrentChar(), 66);
    EXPECT_EQ(editView->GetPreviewWidth(), items->GetCharWidth(0, 66));
    EXPECT_EQ(editView->GetPreviewHeight(), 8);
    // From here 66 is current: over 65 the cursor is a hand, and over B itself it is an arrow.
    items->PreviewMouseMove(current.left, current.top);
    EXPECT_EQ(PreviewBox()->cursor().shape(), Qt::PointingHandCursor);
    items->PreviewMouseMove(a.left, a.top);
    EXPECT_EQ(PreviewBox()->cursor().shape(), Qt::ArrowCursor);
    // Leaving the page: the frame reports (-1, -1).
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(PreviewBox(), &leave);
    // The leave reaches OnHoverChar as code 0.
    EXPECT_EQ(hovers.back(), 0);
    // A press outside the page is not reported.
    QTest::mouseClick(PreviewBox(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(items->GetCurrChar(), 66);
}

TEST_F(FontPage, TypedCodesSnapToExistingCharacters)
{
    // 60 to 70 is marked as non-contiguous, then 65, 66 and 67 (indices 5 to 7) are removed,
    // leaving a gap.
    unifont_t gaps = Marked(60, 70, "Gaps", 8, 8, 1, FONT_NONCONTIGUOUS);
    gaps.chars.erase(gaps.chars.begin() + 5, gaps.chars.begin() + 8); // no 65, 66, 67
    Load({gaps});
    // Decimal, so the typed texts are read as 66 and 67.
    items->SetHexNumberBase(false);
    controls.CurrCharAOSE->SetText(QStringLiteral("66"));
    items->CharSpinChange(controls.CurrCharAOSE);
    // 66 falls in the gap, and the next existing code upward is 68.
    EXPECT_EQ(items->GetCurrChar(), 68);
    // After a down click the same gap resolves the other way: 67 snaps to 64.
    items->CharSpinDownClick(controls.CurrCharAOSE);
    controls.CurrCharAOSE->SetText(QStringLiteral("67"));
    items->CharSpinChange(controls.CurrCharAOSE);
    EXPECT_EQ(items->GetCurrChar(), 64);
}

// ---------------------------------------------------------------- properties

TEST_F(FontPage, PropertiesWithoutASelection)
{
    // With no font, the getters return -1 for sizes and spacings and 0 for the code page. The
    // setters do nothing and leave the project unmodified.
    Load({});
    EXPECT_EQ(items->GetCurrWidth(), -1);
    EXPECT_EQ(items->GetCurrHeight(), -1);
    EXPECT_EQ(items->GetCurrHorzSpacing(), -1);
    EXPECT_EQ(items->GetCurrVertSpacing(), -1);
    EXPECT_EQ(items->GetCurrCodePage(), 0);
    EXPECT_TRUE(items->IsCurrSymbol());
    EXPECT_FALSE(items->IsCurrFixed());
    EXPECT_FALSE(items->IsCurrSystemFont());
    EXPECT_FALSE(items->IsCurrStartupFont());
    items->SetCurrWidth(9);
    items->SetCurrHorzSpacing(3);
    items->SetCurrSymbol(true);
    items->SetCurrSystemFont(true);
    EXPECT_FALSE(eeprom.modified);
    // The getters for the font itself and its depth throw std::out_of_range instead of returning a
    // value.
    EXPECT_THROW(items->GetCurrFont(), std::out_of_range);
    EXPECT_THROW(items->GetCurrBitsPerPixel(), std::out_of_range);
}

TEST_F(FontPage, SettersRunTheChangeNotification)
{
    Load({Marked(32, 200, "A"), Marked(32, 90, "B")});
    // One setter gives one change notification and marks the project modified.
    items->SetCurrHorzSpacing(5);
    EXPECT_EQ(itemChanges, 1);
    EXPECT_TRUE(eeprom.modified);
    EXPECT_EQ(items->GetCurrHorzSpacing(), 5);
    EXPECT_EQ(items->GetCurrChar(), 65);
    EXPECT_TRUE(items->FindCharRect(65).has_value()); // laid out again, still current

    // Set on the font shown, index 0.
    items->SetCurrSystemFont(true);
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    EXPECT_EQ(list->GetItem(0) != nullptr, true);
    eeprom.modified = false;
    // Setting the role again on the font that already has it still marks the project modified.
    items->SetCurrSystemFont(true);
    EXPECT_TRUE(eeprom.modified);
    // Clearing does not move the role away: the index stays 0.
    items->SetCurrSystemFont(false);
    EXPECT_EQ(GetSystemFontIndex(eeprom.setup), 0u);
    items->SetCurrStartupFont(true);
    EXPECT_TRUE(items->IsCurrStartupFont());
    EXPECT_TRUE(items->IsCurrSystemFont());

    // Of these setters, only SetCurrFixed ran the processing bracket: one opening and one closing.
    items->SetCurrFixed(true);
    EXPECT_TRUE(items->IsCurrFixed());
    EXPECT_EQ(processing, std::vector<bool>({true, false}));
}

TEST_F(FontPage, BracketIsUndoneWhenTheEngineRaises)
{
    // A width of 70000 makes the controller throw, and the bracket is closed anyway.
    Load({Marked(32, 90, "A")});
    const QCursor *before = QApplication::overrideCursor();
    EXPECT_ANY_THROW(items->SetCurrWidth(70000));
    // Everything the bracket changed is back: not busy, both tool bars enabled, its timer stopped,
    // a closing reported after the opening, and the override cursor as it was.
    EXPECT_FALSE(items->IsBusy());
    EXPECT_TRUE(controls.EditorToolBar->isEnabled());
    EXPECT_TRUE(controls.PreviewToolBar->isEnabled());
    EXPECT_FALSE(items->ProcessingTimerObject()->isActive());
    EXPECT_EQ(processing, std::vector<bool>({true, false}));
    EXPECT_EQ(QApplication::overrideCursor(), before);
}

TEST_F(FontPage, BusyPopUpOnlyForSlowWork)
{
    Load({Marked(32, 90, "A")});
    {
        // A bracket closed after one event turn shows no busy text.
        TFontItems::TProcessingScope bracket(*items);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(user.busyTexts.isEmpty());
    {
        // While this bracket is open, the test turns events until the busy text appears, so the
        // bracket's delay runs out.
        TFontItems::TProcessingScope bracket(*items);
        // Work that keeps the queue going for longer than the delay.
        ASSERT_TRUE(WaitFor([&] { return !user.busyTexts.isEmpty(); }));
        QCoreApplication::processEvents();
    }
    // Exactly one busy text is shown, and closing the bracket hides it at least once.
    EXPECT_EQ(user.busyTexts, QStringList{QStringLiteral("Processing font data...")});
    EXPECT_GE(user.busyHidden, 1);
}

// ---------------------------------------------------------------- editor

TEST_F(FontPage, PaintingWithTheMouse)
{
    // Codes 65 and 66, 12 by 10 pixels at 2 bits: four levels, with the left button on 3 and the
    // right on 0. The mark of 65 is at x 65 % 12 = 5, row 2, level 3.
    Load({Marked(65, 66, "A", 12, 10, 2)});
    ASSERT_EQ(editView->AlphaCount(), 4);
    ASSERT_EQ(editView->LeftAlphaStep(), 3);
    ASSERT_EQ(editView->RightAlphaStep(), 0);
    ASSERT_EQ(items->GetCurrChar(), 65);
    // Sends a move with the given buttons held; the button that causes the event is none, as in a
    // drag.
    const auto move = [this](QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(EditBox()->mapToGlobal(at)), Qt::NoButton, buttons,
                          mods);
        QApplication::sendEvent(EditBox(), &event);
    };
    // A fast left drag: press at (1, 1), one move to (7, 4): a whole line.
    QTest::mousePress(EditBox(), Qt::LeftButton, Qt::NoModifier, Cell(1, 1));
    // One move far from the press paints every point on the line from (1, 1) to (7, 4), not only
    // its end.
    move(Cell(7, 4), Qt::LeftButton);
    for (const QPoint &p : LinePoints({1, 1}, {7, 4}))
        EXPECT_EQ(Level(65, p.x(), p.y()), 3) << p.x() << "," << p.y();
    QTest::mouseRelease(EditBox(), Qt::LeftButton, Qt::NoModifier, Cell(7, 4));
    EXPECT_TRUE(eeprom.modified);
    // The frame shows the painted pixels in its ink.
    EXPECT_EQ(editView->WorkImage().pixel(Cell(7, 4)) & 0xFFFFFF, editView->ForegroundColor());

    // Release, move, press again: no joining line.
    move(Cell(1, 8), Qt::NoButton);
    QTest::mousePress(EditBox(), Qt::LeftButton, Qt::NoModifier, Cell(1, 8));
    // A joining line from (7, 4) to (1, 8) would cross (4, 6). It stays 0, so only the pressed
    // pixel is painted.
    EXPECT_EQ(Level(65, 4, 6), 0);
    EXPECT_EQ(Level(65, 1, 8), 3);
    QTest::mouseRelease(EditBox(), Qt::LeftButton, Qt::NoModifier, Cell(1, 8));

    // Right drag paints the right-button level (background).
    QTest::mousePress(EditBox(), Qt::RightButton, Qt::NoModifier, Cell(1, 1));
    move(Cell(4, 1), Qt::RightButton);
    // (1, 1) and (2, 1) now read 0. (5, 2) is the mark, beyond the drag's end at x 4, and keeps
    // level 3.
    EXPECT_EQ(Level(65, 1, 1), 0);
    EXPECT_EQ(Level(65, 2, 1), 0);
    EXPECT_EQ(Level(65, 5, 2), 3);
    QTest::mouseRelease(EditBox(), Qt::RightButton, Qt::NoModifier, Cell(4, 1));

    // Through the frame with Ctrl: no paint (the frame picks the level under
    // the mouse instead), and the next move starts a new stroke.
    QTest::mousePress(EditBox(), Qt::LeftButton, Qt::NoModifier, Cell(0, 9));
    // The press alone paints (0, 9).
    EXPECT_EQ(Level(65, 0, 9), 3);
    move(Cell(5, 9), Qt::LeftButton, Qt::ControlModifier);
    // The Ctrl move paints neither its end (5, 9) nor the line to it.
    EXPECT_EQ(Level(65, 3, 9), 0);
    EXPECT_EQ(Level(65, 5, 9), 0);
    EXPECT_EQ(editView->LeftAlphaStep(), 0); // picked from the background
    editView->SetLeftAlphaStep(2);
    // The next move without Ctrl paints only its own point, (8, 9) at the new level 2. (6, 9) lies
    // between and stays 0, so no line was drawn from (5, 9).
    move(Cell(8, 9), Qt::LeftButton);
    EXPECT_EQ(Level(65, 8, 9), 2);
    EXPECT_EQ(Level(65, 6, 9), 0);
    QTest::mouseRelease(EditBox(), Qt::LeftButton, Qt::NoModifier, Cell(8, 9));
    // Restores the left level to 3 and clears row 9 for the direct calls below.
    editView->SetLeftAlphaStep(3);
    for (int x = 0; x < 10; ++x) // back to the background for the direct cases
        items->SetEditPixel(x, 9, 0);

    // With Ctrl nothing is painted and the next move starts a new stroke.
    items->EditMouseDown(Qt::LeftButton, 0, 9);
    // The same rules through the controller's handlers, with no frame in between.
    items->EditMouseMove(Qt::LeftButton, Qt::ControlModifier, 5, 9);
    EXPECT_EQ(Level(65, 3, 9), 0);
    items->EditMouseMove(Qt::LeftButton, Qt::NoModifier, 8, 9);
    EXPECT_EQ(Level(65, 8, 9), 3);
    EXPECT_EQ(Level(65, 6, 9), 0);

    // A pixel painted with its own level leaves the project unmodified.
    eeprom.modified = false;
    items->SetEditPixel(8, 9, 3);
    EXPECT_FALSE(eeprom.modified);
}

TEST_F(FontPage, EditsRenderThePreviewOnceAfterTheLast)
{
    // Codes 65 to 70, 8 by 8 pixels at 1 bit.
    Load({Marked(65, 70, "A")});
    int renders = 0;
    list->GetItem(0); // the entry exists
    QImage before = items->PreviewImage();
    // Twenty pixels over rows 0 to 2 (x = i % 8, y = i / 8), each edit restarting the preview
    // timer.
    for (int i = 0; i < 20; ++i)
        items->SetEditPixel(i % 8, i / 8, 1);
    QTimer *timer = items->PreviewRefreshTimerObject();
    // A single shot of 150 ms, restarted by each edit, so the preview renders once after the last
    // edit.
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 150);
    EXPECT_TRUE(timer->isSingleShot());
    // Connected after the edits, so it counts only the timeout still pending.
    QObject::connect(timer, &QTimer::timeout, [&] { ++renders; });
    ASSERT_TRUE(WaitFor([&] { return !timer->isActive(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 1);
    EXPECT_NE(items->PreviewImage(), before);
}

TEST_F(FontPage, EditBoxAndWidth)
{
    // Codes 48 to 57, with 1252 shifted into the upper 16 bits of the extra flags.
    Load({Marked(48, 57, "Digits", 8, 8, 1, 1252u << 16)});
    controls.CurrCharAOE->SetText(QStringLiteral("B"));
    items->CharEditChange(controls.CurrCharAOE);
    // B (66) is past the last code, 57, and is clamped to it.
    EXPECT_EQ(items->GetCurrChar(), 57);
    controls.CurrCharAOE->SetText(QStringLiteral("\u0416")); // no byte in 1252
    items->CharEditChange(controls.CurrCharAOE);
    // A letter that page cannot encode gives 48, the first code.
    EXPECT_EQ(items->GetCurrChar(), 48);
    controls.CurrCharAOE->SetText(QString());
    items->CharEditExit(controls.CurrCharAOE);
    // Leaving an empty field writes back the current character, 48, as its letter "0".
    EXPECT_EQ(controls.CurrCharAOE->Text(), QStringLiteral("0"));

    // A width above the cell width changes nothing.
    const auto before = eeprom.fonts[0].chars;
    // The characters were copied just before, to compare all of them afterwards.
    controls.CharWidthAOSE->SetRange(1, 100);
    controls.CharWidthAOSE->SetValue(20);
    items->CharWidthChange(controls.CharWidthAOSE);
    EXPECT_EQ(eeprom.fonts[0].chars, before);
    // 5 lies within the 8-pixel cell, so the width is set.
    controls.CharWidthAOSE->SetValue(5);
    items->CharWidthChange(controls.CharWidthAOSE);
    EXPECT_EQ(items->GetCharWidth(0, 48), 5);
}

TEST_F(FontPage, ClipboardAndRestore)
{
    // Codes 8 to 14, so the current code 10 is a control code. Its mark is at x 10 % 8 = 2, row 2.
    Load({Marked(8, 14, "Ctl"), Marked(65, 66, "Other")});
    items->SetCurrChar(10);
    items->SelectChar(10);
    ASSERT_EQ(items->GetCurrChar(), 10);
    // Cut of code 10 with ink copies the ink, then erases it.
    items->CutChar();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    // With its alpha forced opaque, the clipboard image is black at the mark, and the character is
    // erased.
    EXPECT_EQ(copied.pixel(10 % 8, 2) | 0xFF000000u, 0xFF000000u);
    EXPECT_EQ(Level(10, 10 % 8, 2), 0);
    // Pasting redraws the editor inside the bitmap's bracket; the shared
    // drawing surface is left on what it drew before, not on the bracket's
    // picture, which is gone afterwards.
    QImage surface(4, 4, QImage::Format_RGB32);
    draw.Image = &surface;
    // The paste puts the mark back at level 1.
    items->PasteChar();
    EXPECT_EQ(Level(10, 10 % 8, 2), 1);
    EXPECT_EQ(draw.Image, &surface);
    draw.Image = nullptr;

    // Restore from the backup set, and its two failures.
    items->EraseCurrChar();
    // Erasing and then restoring brings back the backup's character: one pixel of ink on row 2.
    items->RestoreCurrChar();
    int ink = 0;
    for (int x = 0; x < 8; ++x)
        ink += Level(10, x, 2);
    EXPECT_EQ(ink, 1);
    // Index 2 of the backup is code 10, because its codes start at 8, so the restore finds no such
    // character.
    items->BackupFonts()[0].chars.erase(items->BackupFonts()[0].chars.begin() + 2);
    items->RestoreCurrChar();
    // A backup of height 9 against the font's height of 8 fails on the height.
    items->BackupFonts()[0] = Marked(8, 14, "Ctl", 8, 9);
    items->RestoreCurrChar();
    ASSERT_GE(user.texts.size(), 2);
    // The title and the detail of each message are separated by a form feed.
    EXPECT_EQ(user.texts[user.texts.size() - 2],
              QStringLiteral("Unable to restore character\fCharacter does not exist in the backup set."));
    EXPECT_EQ(user.texts.back(), QStringLiteral("Unable to restore character\fBackup character set has different height."));
}

TEST_F(FontPage, BitmapFilesAndDrops)
{
    QTemporaryDir dir;
    // 8 by 6 pixels at 2 bits: the mark of 65 is at x 1, row 2, level 3.
    Load({Marked(65, 66, "A", 8, 6, 2)});
    const QString bmp = dir.filePath(QStringLiteral("a.bmp"));
    // Saved before the erase, so the file still holds the mark.
    ASSERT_TRUE(items->SaveCharToFile(bmp));
    items->EraseCurrChar();
    EXPECT_EQ(Level(65, 65 % 8, 2), 0);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("x");
    t.close();
    // Dragged onto the editor (the main window's drop target hands the
    // files over): a text file alone is refused at drag-over time; with a
    // bitmap beside it the bitmap is loaded.
    const auto drag = [&](const QStringList &files) {
        // BitmapDragOver decides whether the drop goes ahead, and only then does BitmapDrop load.
        if (!items->BitmapDragOver(files))
            return false;
        return items->BitmapDrop(files);
    };
    EXPECT_FALSE(drag({text}));
    EXPECT_EQ(Level(65, 65 % 8, 2), 0);
    // The bitmap of the pair is loaded, so the mark is back at level 3.
    EXPECT_TRUE(drag({text, bmp}));
    EXPECT_EQ(Level(65, 65 % 8, 2), 3);

    // A refused file leaves the character as it was and says why.
    const QString fifo = dir.filePath(QStringLiteral("p.bmp"));
    // A named pipe with a .bmp name. Loading it fails, the reason is shown, and the character
    // keeps level 3.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(items->LoadCharFromFile(fifo));
    EXPECT_TRUE(user.texts.back().startsWith(QStringLiteral("Unable to load character image\f")));
    EXPECT_EQ(Level(65, 65 % 8, 2), 3);
}

// ---------------------------------------------------------------- queries and sources

TEST_F(FontPage, CodeFieldsAndQueries)
{
    TKitSpinEdit spin;
    spin.SetRange(0, 0xFFFF);
    // Base 1 writes hex and base 0 writes decimal; 0x20AC is 8364. Base -1 follows the page's own
    // setting: hex until SetHexNumberBase(false), decimal after it.
    items->SetCodeSpinEdit(&spin, 0x20AC, 1);
    EXPECT_EQ(spin.Text(), QStringLiteral("20AC"));
    items->SetCodeSpinEdit(&spin, 0x20AC, 0);
    EXPECT_EQ(spin.Text(), QStringLiteral("8364"));
    items->SetCodeSpinEdit(&spin, 0x20AC, -1);
    EXPECT_EQ(spin.Text(), QStringLiteral("20AC"));
    items->SetHexNumberBase(false);
    items->SetCodeSpinEdit(&spin, 0x20AC, -1);
    EXPECT_EQ(spin.Text(), QStringLiteral("8364"));
    // Read back as 0x20AC from the decimal text.
    EXPECT_EQ(TFontItems::GetCodeSpinEdit(&spin), 0x20AC);

    // Three tagged fonts: two with a source, one of those with a text-file filter.
    std::vector<unifont_t> fonts{Marked(65, 66, "A", 8, 8, 1, FONT_UNICODE_FILTERS | (65001u << 16)),
                                 Marked(65, 66, "B"), Marked(65, 66, "C")};
    // A carries FONT_UNICODE_FILTERS with 65001 in the upper 16 bits of its flags. A and B get
    // source info (face, 10 points, page 1252); C gets none.
    for (int i : {0, 1}) {
        fonts[size_t(i)].info.set_valid(1);
        fonts[size_t(i)].info.set_face_name(QStringLiteral("DejaVu Sans"));
        fonts[size_t(i)].info.set_point_size(10);
        fonts[size_t(i)].info.set_code_page(1252);
    }
    TCharFilter textFile;
    SetCharFilterKind(textFile, cfk_text_file);
    fonts[0].filters = {textFile};
    // A stores depth 0 and anti-alias mode 5, and the getters below report them as 1 and 0.
    fonts[0].info.set_bits_per_pixel(0);
    fonts[0].info.set_aa_mode(5);
    Load(fonts);
    list->TagMode = true;
    for (int i = 0; i < 3; ++i)
        list->SetTag(i, true);
    // RefreshableCount matches the two tagged fonts with source info. Only A has a text-file
    // filter, and VariableCount is 1.
    items->CountRefreshable();
    EXPECT_EQ(items->RefreshableCount(), 2);
    EXPECT_EQ(items->VariableCount(), 1);
    EXPECT_EQ(items->GetCurrBitsPerPixel(), 1);
    EXPECT_EQ(items->GetCurrAntiAliasMode(), 0);
    ASSERT_TRUE(items->GetCurrFont().has_value());
    // The current font, A, gives its stored 10 points as the size.
    EXPECT_EQ(items->GetCurrFont()->Size, 10);
}

TEST_F(FontPage, MissingSourcesStayStoredButAreNotRefreshable)
{
    QTemporaryDir dir;
    std::vector<unifont_t> fonts{Marked(65, 66, "Face"), Marked(65, 66, "Page"), Marked(65, 66, "File"),
                                 Marked(65, 66, "NoFace")};
    const auto converted = [](unifont_t &f, const char *face, uint32_t page) {
        f.info.set_valid(1);
        f.info.set_source_kind(0);
        f.info.set_face_name(QString::fromLatin1(face));
        f.info.set_point_size(12);
        f.info.set_code_page(page);
    };
    // Sources that cannot be used: an unknown face, a code page of 4242, and a font file path that
    // does not exist.
    converted(fonts[0], "No Such Face", 1252);
    converted(fonts[1], "DejaVu Sans", 4242);
    fonts[2].info.set_valid(1);
    fonts[2].info.set_source_kind(1);
    fonts[2].info.set_source_path(QStringLiteral("\\nowhere\\x.vylp-font"));
    fonts[3].info.set_valid(1);
    fonts[3].info.set_source_kind(1); // a font file without a face
    const QString realFont = dir.filePath(QStringLiteral("f.vylp-font"));
    // Creates an empty file at the path; the temporary QFile closes it at the end of the
    // statement.
    QFile(realFont).open(QIODevice::WriteOnly);
    fonts[3].info.set_source_path(realFont);
    // Copies of the infos as set, to check that loading leaves them untouched.
    std::vector<font_file_info_t> stored;
    for (const unifont_t &f : fonts)
        stored.push_back(f.info);
    Load(fonts);
    for (int i = 0; i < 3; ++i) {
        // None of the three counts as having font info, yet each keeps its stored info.
        EXPECT_FALSE(items->HasFontInfo(i)) << i;
        EXPECT_EQ(eeprom.fonts[size_t(i)].info, stored[size_t(i)]) << i;
    }
    EXPECT_TRUE(items->HasFontInfo(3));
    list->SelectItem(3, false);
    // The file-sourced font with an existing file has font info but no face, so there is no
    // current font spec.
    EXPECT_FALSE(items->GetCurrFont().has_value());
}

TEST_F(FontPage, DejaVuFontsConvertedIntoTheProject)
{
    // Two empty slots for the converter to fill directly in the project's font vector, with a
    // separate backup vector.
    eeprom.fonts.resize(2);
    std::vector<unifont_t> backup;
    TFontConvert fc(eeprom.fonts, backup, draw);
    TFontSpec sans;
    sans.Name = QStringLiteral("DejaVu Sans");
    sans.Size = 12;
    TFontSpec mono = sans;
    mono.Name = QStringLiteral("DejaVu Sans Mono");
    int32_t mode = 0;
    uint16_t top = 0;
    // Font 0 is Sans at 4 bits over codes 0x20 to 0xFF of page 1252. Font 1 is Mono at 1 bit over
    // 0x20 to 0x7E, which is 95 codes.
    ASSERT_TRUE(fc.ConvertWindowsFont(0, sans, 1252, 0x20, 0xFF, {}, top, 4, nullptr, mode));
    ASSERT_TRUE(fc.ConvertWindowsFont(1, mono, 1252, 0x20, 0x7E, {}, top, 1, nullptr, mode));
    std::vector<unifont_t> fonts = eeprom.fonts;
    // The description counts the characters the font holds, whatever its
    // header says.
    fonts[1].header.set_no_of_chars(7);
    Load(fonts);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_TRUE(list->GetItemDescription(0).contains(QStringLiteral("4 bpp")));
    // The description gives 95 characters, although the header says 7.
    EXPECT_TRUE(list->GetItemDescription(1).contains(QStringLiteral("\n95 chars, ")))
        << list->GetItemDescription(1).toStdString();
    EXPECT_FALSE(items->CharRects().empty());
    EXPECT_EQ(items->GetCurrChar(), 65);
    EXPECT_TRUE(items->FindCharRect(65).has_value());
    items->ShowFont(1);
    // The 1-bit font gives the editor two levels.
    EXPECT_EQ(editView->AlphaCount(), 2);
    // The first laid-out rectangle is the first code of the page being shown.
    EXPECT_EQ(items->CharRects().front().code, items->Pages()[size_t(items->PreviewPageIndex())].from);
}

// ---------------------------------------------------------------- undo

namespace {

// The pixel levels of one character, row by row.
std::vector<int> Levels(const TEEProm &eeprom, int font, uint16_t code)
{
    // Levels row by row over the character's own width, so a narrowed character gives fewer
    // values. Empty when the font has no such code.
    const unifont_t &f = eeprom.fonts[size_t(font)];
    for (const unichar_data_t &ch : f.chars)
        if (ch.code == code) {
            const Pixels p = Unpack(ch, f.header.height(), f.header.BitsPerPixel());
            std::vector<int> levels;
            for (int y = 0; y < f.header.height(); ++y)
                for (int x = 0; x < ch.width; ++x)
                    levels.push_back(p.at(x, y));
            return levels;
        }
    return {};
}

} // namespace

TEST_F(FontPage, UndoAndRedoStepThroughTheEditsOfTheCharacter)
{
    Load({Marked(65, 70, "A", 12, 10, 2)});
    QUndoStack *stack = items->UndoStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_FALSE(items->UndoAction()->isEnabled());
    const auto move = [this](QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(EditBox()->mapToGlobal(at)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(EditBox(), &event);
    };
    const std::vector<int> original = Levels(eeprom, 0, 65);
    // One stroke of the mouse, pressed and dragged in three moves: one step.
    QTest::mousePress(EditBox(), Qt::LeftButton, Qt::NoModifier, Cell(1, 1));
    move(Cell(4, 1), Qt::LeftButton);
    move(Cell(4, 5), Qt::LeftButton);
    move(Cell(8, 5), Qt::LeftButton);
    QTest::mouseRelease(EditBox(), Qt::LeftButton, Qt::NoModifier, Cell(8, 5));
    // A press, three moves and a release make one step on the stack.
    const std::vector<int> stroke = Levels(eeprom, 0, 65);
    ASSERT_NE(stroke, original);
    EXPECT_EQ(stack->count(), 1);
    EXPECT_TRUE(items->UndoAction()->isEnabled());
    // The undo tooltip names the step and its shortcut.
    EXPECT_EQ(items->UndoAction()->toolTip(), QStringLiteral("Undo Paint (Ctrl+Z)"));

    // The width and a shift of the character; then another character.
    controls.CharWidthAOSE->SetRange(1, 12);
    // Steps two to four: the width goes from 12 to 6, a right shift, and centring code 67 after
    // selecting it.
    controls.CharWidthAOSE->SetValue(6);
    items->CharWidthChange(controls.CharWidthAOSE);
    ASSERT_EQ(items->GetCharWidth(0, 65), 6);
    const std::vector<int> narrow = Levels(eeprom, 0, 65);
    items->ShiftRightCurrChar();
    const std::vector<int> shifted = Levels(eeprom, 0, 65);
    ASSERT_NE(shifted, narrow);
    items->SetCurrChar(67);
    items->SelectChar(67);
    const std::vector<int> other = Levels(eeprom, 0, 67);
    items->CenterCurrChar();
    EXPECT_EQ(stack->count(), 4);

    // Back step by step: each undo shows its character again.
    eeprom.modified = false;
    // Undo shows the step's character again. Undoing the centring restores 67 and marks the
    // project modified.
    stack->undo();
    EXPECT_EQ(Levels(eeprom, 0, 67), other);
    EXPECT_TRUE(eeprom.modified);
    // Undoing the shift makes 65 current again, both in the controller and in the code field.
    stack->undo();
    EXPECT_EQ(Levels(eeprom, 0, 65), narrow);
    EXPECT_EQ(items->GetCurrChar(), 65);
    EXPECT_EQ(controls.CurrCharAOSE->Value(), 65);
    // Undoing the width change brings back width 12 and the painted stroke together.
    stack->undo();
    EXPECT_EQ(items->GetCharWidth(0, 65), 12);
    EXPECT_EQ(Levels(eeprom, 0, 65), stroke);
    // The editor shows the character at its width again.
    EXPECT_EQ(editView->GetPreviewWidth(), 12);
    stack->undo();
    EXPECT_EQ(Levels(eeprom, 0, 65), original);
    EXPECT_FALSE(stack->canUndo());
    // And forward again.
    stack->redo();
    // The first redo repainted the stroke; this second one narrows 65 to 6 again.
    stack->redo();
    EXPECT_EQ(items->GetCharWidth(0, 65), 6);
    EXPECT_EQ(Levels(eeprom, 0, 65), narrow);
    stack->redo();
    EXPECT_EQ(Levels(eeprom, 0, 65), shifted);
}

TEST_F(FontPage, CtrlZAndCtrlYInTheEditorAndTheAllButton)
{
    Load({Marked(65, 70, "A", 8, 8, 1)});
    std::vector<std::vector<int>> before;
    for (uint16_t code = 65; code <= 70; ++code)
        before.push_back(Levels(eeprom, 0, code));
    // Shifting every character is one step that undoes every character.
    controls.CharAllAGB->setChecked(true);
    // With All checked, one shift moves every character from 65 to 70 and is one step.
    items->ShiftDownCurrChar();
    controls.CharAllAGB->setChecked(false);
    for (uint16_t code = 65; code <= 70; ++code)
        ASSERT_NE(Levels(eeprom, 0, code), before[size_t(code - 65)]) << code;
    // The keys act where the user works: in the character editor.
    window.activateWindow();
    // Keys reach only the active window, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A click on the character takes the focus into the editor.
    QTest::mouseClick(EditBox(), Qt::MiddleButton, Qt::NoModifier, Cell(0, 0));
    ASSERT_TRUE(WaitFor([&] { return EditBox()->hasFocus(); }));
    QWidget *focus = EditBox();
    // Ctrl+Z in the editor undoes the whole-font shift for all six characters.
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    for (uint16_t code = 65; code <= 70; ++code)
        EXPECT_EQ(Levels(eeprom, 0, code), before[size_t(code - 65)]) << code;
    // Ctrl+Y redoes it, so character 70 is shifted again.
    QTest::keyClick(focus, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(Levels(eeprom, 0, 70), before[5]);
    // The editor's tool bar carries the two buttons.
    EXPECT_NE(editView->FontCharEditATB()->findChild<QWidget *>(QStringLiteral("UndoCurrCharAGB")), nullptr);
    EXPECT_NE(editView->FontCharEditATB()->findChild<QWidget *>(QStringLiteral("RedoCurrCharAGB")), nullptr);
}

TEST_F(FontPage, PasteUndoesAndTheHistoryEndsWhereTheFontChangesAsAWhole)
{
    // Two fonts, so that the history can be checked across a change of the shown font.
    Load({Marked(65, 70, "A", 8, 8, 1), Marked(65, 70, "B", 8, 8, 1)});
    QUndoStack *stack = items->UndoStack();
    const std::vector<int> original = Levels(eeprom, 0, 65);
    // An all-black image, 8 by 8 like the characters.
    QImage black(8, 8, QImage::Format_RGB32);
    black.fill(Qt::black);
    QGuiApplication::clipboard()->setImage(black);
    items->PasteChar();
    ASSERT_NE(Levels(eeprom, 0, 65), original);
    ASSERT_TRUE(stack->canUndo());
    EXPECT_EQ(stack->undoText(), QStringLiteral("Paste"));
    stack->undo();
    EXPECT_EQ(Levels(eeprom, 0, 65), original);
    stack->redo();
    const std::vector<int> pasted = Levels(eeprom, 0, 65);

    // Restore goes back to the backup set and ends the history.
    items->RestoreCurrChar();
    EXPECT_NE(Levels(eeprom, 0, 65), pasted);
    // After the restore both directions of the history are empty.
    EXPECT_FALSE(stack->canUndo());
    EXPECT_FALSE(stack->canRedo());

    // Another font shown: its history starts empty.
    items->EraseCurrChar();
    ASSERT_TRUE(stack->canUndo());
    // Showing font 1 clears the history that held font 0's erase.
    items->SelectFontItem(list.get(), 1);
    EXPECT_FALSE(stack->canUndo());

    // Something else changed what a step left: the step does nothing.
    items->EraseCurrChar();
    ASSERT_TRUE(stack->canUndo());
    const unifont_t changed = Marked(65, 70, "B", 8, 8, 1);
    // The characters are replaced outside the stack and one bit of a byte is flipped, so they
    // differ from what the erase left.
    eeprom.fonts[1].chars = changed.chars;
    eeprom.fonts[1].chars[0].data[0] ^= 0x80;
    const auto now = eeprom.fonts[1].chars;
    stack->undo();
    // The undo leaves that content as it is.
    EXPECT_EQ(eeprom.fonts[1].chars, now);
    // Clears the clipboard so that no image reaches later tests.
    QGuiApplication::clipboard()->clear();
}
