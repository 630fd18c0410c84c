// The command editor frame, offscreen, with settings in the test's own
// folder: set-up per page, layout settings, panel rules, hooks, files,
// compilation, command location and sending over a real serial line.
#include "command_editor/codec/InterpretCommand.h"
#include "command_editor/files/CommandTextFiles.h"
#include "command_editor/frame/EditFrame.h"
#include "command_editor/memo/SchemeLexer.h"
#include "device/link/Commands.h"
#include "device/serial/Serial.h"
#include "foundation/MyRegistry.h"
#include "foundation/SystemErrorText.h"
#include "tests/command_editor/FileSizeLimit.h"
#include "tests/device/serial/SerialFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QAction>
#include <QWheelEvent>

#include <mutex>

namespace {

// The limit grows with the machine's load, as every wait of the tests.
bool WaitFor(const std::function<bool()> &pred, int ms = 10000) { return vylatest::WaitUntil(pred, ms); }

// Runs a local event loop for the given time instead of sleeping, so timers, queued signals and
// layout events keep being processed while the test waits.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Deletes the remembered last-command file and empties the editor and program-option sections, so
// each test starts from default layout, options and entry text.
void RemoveSettings()
{
    QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("LastCommand.txt"));
    for (const char *s : {"EditFrameCommands", "EditFrameMacros", "EditFrameTemplates", "ProgramOptions"})
        TMyRegistry().ReplaceSection(QString::fromLatin1(s), {});
}

class EditFrameTest : public ::testing::Test {
protected:
    // Points the welcome file at a path in the temporary folder that is never written, so no
    // welcome text appears unless a test creates one. Resets the shared remembered fit width so
    // the first FitHexPanels call in a test counts as a first call.
    void SetUp() override
    {
        RemoveSettings();
        TEditFrame::SetWelcomeFilePath(dir.filePath(QStringLiteral("none.vylp-cmd")));
        TEditFrame::FitRememberedWidth() = 0;
    }
    // The welcome path is static, so it is cleared here to keep a test's welcome file from
    // reaching the next test.
    void TearDown() override { TEditFrame::SetWelcomeFilePath(QString()); }

    // Builds a frame for the given page kind (0, 1 or 2 in these tests) at a fixed 800 by 600
    // size, then lets Setup read the settings and configure the page.
    std::unique_ptr<TEditFrame> Make(int kind)
    {
        auto f = std::make_unique<TEditFrame>();
        f->resize(800, 600);
        f->Setup(kind);
        return f;
    }

    QTemporaryDir dir;
    vylatest::AnsweringUserInteraction ui;
};

// Each page kind gets its own entry scheme, text mode and panel set; all kinds share the response
// scheme.
TEST_F(EditFrameTest, SetupPerPageKind)
{
    struct Case {
        int kind;
        const char *scheme;
        int textMode;
        bool erase, paramBar, response;
    } cases[] = {
        {0, "Vyla Commands (Device)", 1, true, true, true},
        {1, "Vyla Commands (Macro)", 1, false, true, false},
        {2, "Vyla Commands (Message)", 4, false, false, false},
    };
    // SCOPED_TRACE tags any failure inside the loop with the page kind being checked.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        auto f = Make(c.kind);
        EXPECT_EQ(f->EntryLexer()->Scheme().name, QString::fromLatin1(c.scheme));
        EXPECT_EQ(f->ResponseLexer()->Scheme().name, "Vyla Response");
        EXPECT_EQ(f->TextMode(), c.textMode);
        EXPECT_EQ(!f->EntryEraseButton()->isHidden(), c.erase);
        EXPECT_EQ(f->ParamToolBarAction()->isVisible(), c.paramBar);
        EXPECT_EQ(f->IsResponseVisible(), c.response);
        // Without the program's commands pop-up nothing pretends to complete.
        EXPECT_TRUE(f->ParamButton()->isHidden());
        EXPECT_TRUE(f->IsSetUp());
    }
}

// Each kind writes values offset by its own number, so a section shared between kinds, or a value
// read from the wrong one, shows up as a wrong number after the round trip.
TEST_F(EditFrameTest, LayoutSettingsRoundTripThroughShutdownAndSetup)
{
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        {
            auto f = Make(kind);
            // The button is set down before its click handler runs, because the handler acts on
            // the button's current state, as a real click would leave it.
            f->EntryHexButton()->SetDown(true);
            f->EntryHexAGBClick();
            f->SetEntryHexWidth(333 + kind);
            f->ResponseHexButton()->SetDown(true);
            f->ResponseHexAGBClick();
            f->SetResponseHexWidth(250 + kind);
            f->SetResponseHeight(222 + kind);
            // Shutdown writes the layout; the block then destroys the frame so the second frame
            // can read only what was saved.
            f->Shutdown();
        }
        auto g = Make(kind);
        EXPECT_TRUE(g->EntryHexButton()->Down());
        EXPECT_FALSE(g->EntryHexPanel()->isHidden());
        EXPECT_TRUE(g->ResponseHexButton()->Down());
        EXPECT_EQ(g->EntryHexWidth(), 333 + kind);
        EXPECT_EQ(g->ResponseHexWidth(), 250 + kind);
        EXPECT_EQ(g->ResponseHeight(), 222 + kind);
        // Reading the raw setting as well as the getter checks that the value really went through
        // storage under that frame's own section.
        const QString section = g->GetSettingsSection();
        EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("HexEntryWidth"), 0, section), 333 + kind);
    }
}

// Traced: remembered width starts at 0, so the 700 call only records the width. At 750 the frame
// is wider, so nothing shrinks. Back at 700, a 600 entry panel would leave the text view 100, so
// it becomes 700 - 204 = 496. The 250 response panel still fits and is kept. At 300 the frame
// counts as 404, giving 404 - 204 = 200 for both panels.
TEST_F(EditFrameTest, FitHexPanelsShrinksOnlyWhenNarrowing)
{
    auto f = Make(0);
    f->SetEntryHexWidth(600);
    f->SetResponseHexWidth(250);
    // The first call never shrinks.
    f->resize(700, 600);
    f->FitHexPanels();
    EXPECT_EQ(f->EntryHexWidth(), 600);
    // Widening never shrinks.
    f->resize(750, 600);
    f->FitHexPanels();
    EXPECT_EQ(f->EntryHexWidth(), 600);
    // Narrower: the text view would be 200 or less.
    f->resize(700, 600);
    f->FitHexPanels();
    EXPECT_EQ(f->EntryHexWidth(), 700 - 204);
    EXPECT_EQ(f->ResponseHexWidth(), 250);
    // Below 404 the frame counts as 404 wide.
    f->resize(300, 600);
    f->FitHexPanels();
    EXPECT_EQ(f->EntryHexWidth(), 200);
    EXPECT_EQ(f->ResponseHexWidth(), 200);
}

// Setting the panel hidden twice checks that the call sets a state and does not toggle it.
TEST_F(EditFrameTest, ResponsePanelAndListenMode)
{
    auto f = Make(0);
    EXPECT_TRUE(f->IsResponseVisible());
    f->SetResponseVisible(true);
    EXPECT_FALSE(f->ResponsePanel()->isHidden());
    f->SetResponseVisible(false);
    EXPECT_TRUE(f->ResponsePanel()->isHidden());
    f->SetResponseVisible(false);
    EXPECT_TRUE(f->ResponsePanel()->isHidden());

    // With both automatic pop-ups turned off in the program options, the device and macro pages
    // follow the option. The message page reports no listen mode, keeps parameter help on and auto
    // help off, whatever the option.
    TMyRegistry().WriteInteger(QStringLiteral("AutoParmShow"), 0, QStringLiteral("ProgramOptions"));
    TMyRegistry().WriteInteger(QStringLiteral("AutoHelpShow"), 0, QStringLiteral("ProgramOptions"));
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        auto g = Make(kind);
        std::vector<bool> listen;
        // Activate and Deactivate report listen mode through this hook, in that order, on the
        // pages that use it.
        g->OnListenMode = [&](bool on) { listen.push_back(on); };
        g->Activate();
        g->Deactivate();
        if (kind == 2) {
            EXPECT_TRUE(listen.empty());
            EXPECT_TRUE(g->AutoParmEnabled());
            EXPECT_FALSE(g->AutoHelpEnabled());
        } else {
            EXPECT_EQ(listen, std::vector<bool>({true, false}));
            EXPECT_FALSE(g->AutoParmEnabled());
        }
    }
}

// The session hands over everything received so far each time: a reply
// that only grew is extended, anything else rebuilt, and either way the
// view and its positions equal those of the whole reply at once.
TEST_F(EditFrameTest, AGrowingReplyIsExtendedAndAnyOtherRebuilt)
{
    // The length is given because the reply contains a zero byte. The literal is split so that
    // each hex escape stops at its intended character instead of taking in the letters after it.
    const QByteArray reply("A\x06" "BC\x1F\x15" "D\xAA\x00" "E", 10);
    auto whole = Make(0);
    whole->AppendResponse(reply);
    // Compares the text and every position record with a frame that got the whole reply in one
    // call. The ASSERT on the size stops the loop from indexing past a shorter list.
    const auto same = [&](TEditFrame &f) {
        EXPECT_EQ(f.ResponseAM()->Text(), whole->ResponseAM()->Text());
        ASSERT_EQ(f.ResponsePositions().size(), whole->ResponsePositions().size());
        for (size_t i = 0; i < f.ResponsePositions().size(); ++i) {
            EXPECT_EQ(f.ResponsePositions()[i].TextStart, whole->ResponsePositions()[i].TextStart) << i;
            EXPECT_EQ(f.ResponsePositions()[i].TextEnd, whole->ResponsePositions()[i].TextEnd) << i;
        }
    };
    auto grown = Make(0);
    // Each call hands over the whole buffer received so far, one byte longer each time, as a live
    // session would.
    for (int n = 1; n <= reply.size(); ++n)
        grown->AppendResponse(reply.left(n));
    same(*grown);
    grown->AppendResponse(reply); // nothing new
    same(*grown);

    // A shorter or different buffer (flushed and filled again) is rebuilt.
    auto other = Make(0);
    // "XYZ" is not a prefix of the reply, so the second call must replace the view instead of
    // appending to it.
    other->AppendResponse(QByteArray("XYZ"));
    other->AppendResponse(reply);
    same(*other);
    // Editing the view by hand and then passing the same bytes must still give the reply's own
    // text and positions.
    other->ResponseAM()->SetText(QStringLiteral("changed"));
    other->AppendResponse(reply);
    same(*other);
}

// Two hundred lines make the view scrollable. The wait is needed because the viewport gets its
// real height only after the shown frame is laid out.
TEST_F(EditFrameTest, WheelOverAnUnfocusedEditorScrollsThreeLines)
{
    auto f = Make(0);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    f->ResponseAM()->SetText(text);
    f->show();
    ASSERT_TRUE(WaitFor([&] { return f->ResponseAM()->viewport()->height() > 30; }));
    QWidget *view = f->ResponseAM()->viewport();
    auto first = [&] { return f->ResponseAM()->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE); };
    const QPointF inside(10, 10);
    // One wheel notch downward (-120) at a point inside the viewport moves the first visible line
    // from 0 to 3.
    QWheelEvent down(inside, view->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &down);
    EXPECT_EQ(first(), 3);
    const QPointF outside(-50, -50);
    // The local point is still inside, but the global point is far outside the viewport, and the
    // first visible line must stay at 3. This shows the global position decides whether the wheel
    // is applied.
    QWheelEvent away(inside, view->mapToGlobal(outside) - QPointF(2000, 2000), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &away);
    EXPECT_EQ(first(), 3);
}

// Mode-key state is kept per frame: the D key sent to the device frame sets it there only, the
// macro frame built next to it stays unaffected, and the release clears it again.
TEST_F(EditFrameTest, ModeKeysAreKeptFromKeyEvents)
{
    auto f = Make(0);
    auto m = Make(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    QApplication::sendEvent(f.get(), &press);
    EXPECT_TRUE(f->IsModeKeyDown());
    EXPECT_FALSE(m->IsModeKeyDown());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    QApplication::sendEvent(f.get(), &release);
    EXPECT_FALSE(f->IsModeKeyDown());
}

// Entry text comes from the saved last command first, then from the welcome file, and otherwise
// stays empty. The first frame runs while the welcome file does not exist yet.
TEST_F(EditFrameTest, LastCommandThenWelcomeThenNothing)
{
    const QString welcome = dir.filePath(QStringLiteral("Welcome.vylp-cmd"));
    {
        auto f = Make(0);
        EXPECT_EQ(f->EntryAM()->Text(), QString());
    }
    QFile w(welcome);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write("{ welcome }\r\n\\iDE");
    w.close();
    TEditFrame::SetWelcomeFilePath(welcome);
    {
        auto f = Make(0);
        EXPECT_EQ(f->EntryAM()->Text(), QStringLiteral("{ welcome }\r\n\\iDE"));
        // A non-Latin character checks that the last-command file keeps text that a single-byte
        // encoding could not hold.
        f->EntryAM()->SetText(QStringLiteral("\\iOD \u30AA"));
        f->Shutdown();
    }
    auto g = Make(0);
    EXPECT_EQ(g->EntryAM()->Text(), QStringLiteral("\\iOD \u30AA"));
    EXPECT_TRUE(ui.texts.isEmpty());
}

// A file is loaded in full or rejected in full. A rejected file leaves the current entry text as
// it was and shows one message box.
TEST_F(EditFrameTest, FilesLoadWholeOrNotAtAll)
{
    auto f = Make(0);
    f->EntryAM()->SetText(QStringLiteral("\\iDE keep"));
    // The QFile closes when the lambda returns, so the bytes are on disk before the frame reads
    // them.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    // Interactive loads: the picked file is named by the dialog.
    QString picked;
    // The dialog hook is asked with file kind 5 for command files and returns whatever path the
    // test has set up.
    f->OpenDialog = [&](int kind, int) {
        EXPECT_EQ(kind, 5);
        return picked;
    };
    // One line of 9000 characters is over the line-length limit, so the whole file is refused even
    // though its first line is valid.
    picked = write(QStringLiteral("bad.txt"), QByteArray("\\iDE\r\n") + QByteArray(9000, 'x') + "\r\nmore");
    f->LoadCommandFile();
    EXPECT_EQ(f->EntryAM()->Text(), QStringLiteral("\\iDE keep"));
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].startsWith(QStringLiteral("Unable to load file\fMaximum line length")));

    // The leading byte-order mark is removed and the rest loads. Compiling then turns the
    // introducer into 0xAA followed by the letters.
    picked = write(QStringLiteral("mark.txt"), QByteArray("\xEF\xBB\xBF\\iDE\r\n"));
    f->LoadCommandFile();
    EXPECT_EQ(f->EntryAM()->Text(), QStringLiteral("\\iDE\r\n"));
    f->UpdateHexEntry(false);
    EXPECT_EQ(f->EntryBytes(), std::vector<uint8_t>({0xAA, 'D', 'E'}));

    // The angle brackets in the name show that the path is HTML-escaped in the message text.
    picked = dir.filePath(QStringLiteral("<gone>.txt"));
    f->LoadCommandFile();
    ASSERT_EQ(ui.texts.size(), 2);
    EXPECT_EQ(ui.texts[1], QStringLiteral("File does not exist\fFile: %1").arg(picked.toHtmlEscaped()));

    // An empty file is a valid load and clears the entry.
    picked = write(QStringLiteral("empty.txt"), QByteArray());
    f->LoadCommandFile();
    EXPECT_EQ(f->EntryAM()->Text(), QString());
}

// The save hook reports the chosen form through its reference argument. The text mixes a Latin-1
// letter, HTML-special characters, a character outside Latin-1, a zero escape and a braced
// comment, so each form's handling of these shows.
TEST_F(EditFrameTest, SaveForms)
{
    auto f = Make(0);
    const QString text = QStringLiteral("\\iDT\u00C4<&>\u30AA\\0 {note}\r\nend");
    f->EntryAM()->SetText(text);
    int form = 0;
    QString target;
    f->SaveDialog = [&](int kind, int &chosen) {
        EXPECT_EQ(kind, 5);
        chosen = form;
        return target;
    };
    auto readAll = [](const QString &path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };

    form = 1;
    target = dir.filePath(QStringLiteral("u.txt"));
    f->SaveEntryToFile();
    int encoding = -1;
    QString back;
    // Reading the Unicode save back must report encoding 1 and give the exact text, line break
    // included.
    EXPECT_TRUE(ReadTextFileLines(target, &encoding, nullptr, nullptr, true, &back));
    EXPECT_EQ(encoding, 1);
    EXPECT_EQ(back, text);

    form = 2;
    target = dir.filePath(QStringLiteral("a.txt"));
    f->SaveEntryToFile();
    // The ANSI form writes the Latin-1 letter as byte C4 and replaces the character it cannot
    // encode with '?'. The entry text itself stays unchanged.
    EXPECT_EQ(readAll(target), QByteArray("\\iDT\xC4<&>?\\0 {note}\r\nend"));
    EXPECT_EQ(f->EntryAM()->Text(), text);

    form = 3;
    target = dir.filePath(QStringLiteral("h.htm"));
    f->SaveEntryToFile();
    const QString html = QString::fromUtf8(readAll(target));
    QTextDocument doc;
    doc.setHtml(html);
    // The HTML keeps the plain text (without carriage returns) and shows the command letters in
    // bold dark red. Both spellings are accepted because the space before the closing quote may or
    // may not be there.
    EXPECT_EQ(doc.toPlainText().trimmed(), QString(text).remove(QLatin1Char('\r')));
    EXPECT_TRUE(html.contains(QStringLiteral("color: #800000; font-weight: bold; \">DT<")) ||
                html.contains(QStringLiteral("color: #800000; font-weight: bold;\">DT<")));

    form = 4;
    target = dir.filePath(QStringLiteral("r.rtf"));
    f->SaveEntryToFile();
    const QByteArray rtf = readAll(target);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // The RTF carries a colour-table entry for that same dark red and escapes the comment's
    // braces.
    EXPECT_TRUE(rtf.contains("\\red128\\green0\\blue0;"));
    EXPECT_TRUE(rtf.contains("\\{note\\}"));
    EXPECT_TRUE(ui.texts.isEmpty());

    // A path that cannot be written: the box, with its reason.
    form = 1;
    // The parent of this path is the file u.txt saved above, so the save must fail. The message
    // must carry a non-empty reason, and u.txt must keep its size from the earlier Unicode save.
    target = dir.filePath(QStringLiteral("u.txt/inside.txt"));
    f->SaveEntryToFile();
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].startsWith(QStringLiteral("Unable to save file\fError: ")));
    EXPECT_GT(ui.texts[0].size(), QStringLiteral("Unable to save file\fError: ").size());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("u.txt"))).size(), 2 + 2 * text.size());

    // A write that fails half-way: the old file stays, the box says why.
    target = dir.filePath(QStringLiteral("u.txt"));
    // 100000 characters go well past the 4096-byte file-size limit, which holds only inside the
    // block. The save fails part-way with EFBIG, and the target must still have its earlier size.
    f->EntryAM()->SetText(QString(100000, QLatin1Char('x')));
    {
        vylatest::FileSizeLimit limit(4096);
        f->SaveEntryToFile();
    }
    ASSERT_EQ(ui.texts.size(), 2);
    EXPECT_EQ(ui.texts[1], QStringLiteral("Unable to save file\fError: %1").arg(GetSystemErrorText(EFBIG)));
    EXPECT_EQ(readAll(target).size(), 2 + 2 * text.size());
}

// ------------------------------------------------------------ compilation

TEST_F(EditFrameTest, ABurstOfEditsGivesOneRefreshAfterTheLast)
{
    // Edits 50 ms apart keep restarting the change timer, so no refresh happens during the burst.
    // Exactly one follows the last edit, and the extra 400 ms wait makes sure no second refresh
    // comes late.
    auto f = Make(0);
    f->Activate();
    for (int i = 0; i < 4; ++i) {
        f->EntryAM()->InsertText(f->EntryAM()->TextLength(), QStringLiteral("x"));
        Wait(50);
        EXPECT_EQ(f->RefreshCount(), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return f->RefreshCount() == 1; }));
    Wait(400);
    EXPECT_EQ(f->RefreshCount(), 1);
}

TEST_F(EditFrameTest, EditsThatStartNoTimer)
{
    // A frame that was never set up must not start the timer on an edit.
    auto before = std::make_unique<TEditFrame>();
    before->EntryAM()->SetText(QStringLiteral("x"));
    EXPECT_FALSE(before->ChangeTimer().isActive());

    auto f = Make(1);
    f->EntryAM()->SetText(QStringLiteral("#macro_start(0, \"m\", 0)\r\n\\iDE\r\n#macro_end\r\n"));
    TItemData item;
    // The block range covers the whole macro. 25 is the length of the "#macro_start(0, \"m\",
    // 0)\r\n" line, so the body starts at the backslash. Position 28 used below lies inside the
    // body.
    item.BlockRange = f->EntryAM()->AddUserRange({0, f->EntryAM()->TextLength(), 1000, 3});
    item.BodyOffset = 25;
    item.BodyEndOffset = -15;
    f->Items().push_back(item);
    // Selecting the item compiles its body and leaves it unchanged.
    f->SelectItem(0, false);
    EXPECT_FALSE(f->Items()[0].Changed);
    EXPECT_EQ(f->EntryBytes(), std::vector<uint8_t>({0xAA, 'D', 'E'}));
    // Not active: marked, no timer.
    f->EntryAM()->InsertText(28, QStringLiteral(" "));
    EXPECT_TRUE(f->Items()[0].Changed);
    EXPECT_FALSE(f->ChangeTimer().isActive());
    f->Activate();
    f->ChangeTimer().stop();
    f->SelectItem(0, false);
    // While items are being updated, edits still mark the item changed but start no timer. Once
    // updating ends, the next edit starts it.
    f->SetItemsUpdating(true);
    f->EntryAM()->InsertText(28, QStringLiteral(" "));
    EXPECT_TRUE(f->Items()[0].Changed);
    EXPECT_FALSE(f->ChangeTimer().isActive());
    f->SetItemsUpdating(false);
    f->EntryAM()->InsertText(28, QStringLiteral(" "));
    EXPECT_TRUE(f->ChangeTimer().isActive());
}

TEST_F(EditFrameTest, ItemsAndTheirBounds)
{
    auto f = Make(1);
    TSyntaxMemo *m = f->EntryAM();
    m->SetText(QStringLiteral("#macro_start(0, \"a\", 0)\r\n\\iOD\r\n#macro_end\r\n"
                              "#macro_start(1, \"b\", 0)\r\n\\iOK\r\n#macro_end\r\n"));
    const int second = int(m->Text().indexOf(QStringLiteral("#macro_start(1")));
    for (int i = 0; i < 2; ++i) {
        TItemData item;
        // The two block ranges meet at the start of the second macro, which is what the first
        // boundary check below relies on.
        item.BlockRange = m->AddUserRange({i == 0 ? 0 : second, i == 0 ? second : m->TextLength(), 1000 + i, 3});
        item.BodyOffset = 25;
        item.BodyEndOffset = -15;
        f->Items().push_back(item);
    }
    EXPECT_EQ(f->ItemIndexAtPos(0), 0);
    EXPECT_EQ(f->ItemIndexAtPos(second), 0); // touching ranges: the lower index wins
    EXPECT_EQ(f->ItemIndexAtPos(second + 1), 1);
    EXPECT_EQ(f->ItemIndexAtPos(m->TextLength()), 1);
    EXPECT_EQ(f->ItemIndexAtPos(m->TextLength() + 1), -1);
    EXPECT_EQ(f->GetItemText(1), QStringLiteral("\\iOK"));
    // Out-of-range indexes give fixed values instead of failing: the text end for a body end, 0
    // for starts and ends, and null for position records.
    EXPECT_EQ(f->GetItemBodyEnd(-5), m->TextLength());
    EXPECT_EQ(f->GetItemBodyStart(7), 0);
    EXPECT_EQ(f->GetItemStart(-1), 0);
    EXPECT_EQ(f->GetItemEnd(2), 0);
    EXPECT_EQ(f->GetItemPosInfo(2), nullptr);
    f->SelectItem(1, false);
    EXPECT_EQ(f->CurrentBodyStart(), second + 25);
    EXPECT_EQ(f->EntryBytes(), std::vector<uint8_t>({0xAA, 'O', 'K'}));
    // The records count from the body start.
    const TVRawPosInfo *records = f->GetItemPosInfo(-1);
    ASSERT_EQ(records->size(), 3u);
    // With true, a position at the body start returns 2, the last record of that command, and one
    // character earlier is outside it. With false, the body start returns record 0, and one
    // character later there is no command start.
    EXPECT_EQ(f->FindPosRecord(records, second + 25, true), 2);
    EXPECT_EQ(f->FindPosRecord(records, second + 24, true), -1);
    EXPECT_EQ(f->FindPosRecord(records, second + 25, false), 0);
    EXPECT_EQ(f->FindPosRecord(records, second + 26, false), -1);
    EXPECT_EQ(f->FindPosRecord(nullptr, 0, false), -1);

    // An out-of-range current item changes nothing.
    f->Items().pop_back();
    const std::vector<uint8_t> kept = f->EntryBytes();
    f->UpdateHexEntry(true);
    EXPECT_EQ(f->EntryBytes(), kept);
}

// The leading "ab" is a run that does not belong to any command. With true, position 1 in the run
// gives -1, position 2 gives record 4 (E), and position 9 gives record 7. With false, positions 0
// and 3 give the next introducer, records 2 and 5, and position 7 has none after it.
TEST_F(EditFrameTest, FindPosRecordSkipsTheLeadingRun)
{
    auto f = Make(0);
    f->EntryAM()->SetText(QStringLiteral("ab\\iDE\\iOD"));
    f->UpdateHexEntry(false);
    const TVRawPosInfo *records = f->GetItemPosInfo(-1);
    ASSERT_EQ(records->size(), 8u); // a b AA D E AA O D
    EXPECT_EQ(f->FindPosRecord(records, 1, true), -1);
    EXPECT_EQ(f->FindPosRecord(records, 2, true), 4);
    EXPECT_EQ(f->FindPosRecord(records, 9, true), 7);
    EXPECT_EQ(f->FindPosRecord(records, 0, false), 2);
    EXPECT_EQ(f->FindPosRecord(records, 3, false), 5);
    EXPECT_EQ(f->FindPosRecord(records, 7, false), -1);
    // CommandIndexAt gives the introducer record of the command at a text position: 8 lies in
    // "\iOD", whose introducer is record 5. The run at 1 gives -1.
    EXPECT_EQ(f->CommandIndexAt(1), -1);
    EXPECT_EQ(f->CommandIndexAt(8), 5);
}

// The character U+30AA has a low byte equal to the introducer byte AA, which compiles doubled
// after 30. The insert makes nine such characters, and the refresh must produce no error box.
TEST_F(EditFrameTest, WideTextThatDoublesTheIntroducerCompiles)
{
    auto f = Make(0);
    f->EntryAM()->SetText(QStringLiteral("\\iDU") + QString(8, QChar(0x30AA)));
    f->Activate();
    // Through the change timer, as typing would.
    f->EntryAM()->InsertText(f->EntryAM()->TextLength(), QString(QChar(0x30AA)));
    ASSERT_TRUE(WaitFor([&] { return f->RefreshCount() == 1; }));
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join('|').toStdString();
    // "\i", "D", "U", then each character 30 AA AA: three bytes.
    const std::vector<uint8_t> &bytes = f->EntryBytes();
    ASSERT_GE(bytes.size(), 3u + 9 * 3);
    for (size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(bytes[3 + 3 * k], 0x30) << k;
        EXPECT_EQ(bytes[4 + 3 * k], 0xAA) << k;
        EXPECT_EQ(bytes[5 + 3 * k], 0xAA) << k;
    }
}

// ------------------------------------------------------------ location and sending

class SendFixture : public EditFrameTest {
protected:
    // The pseudo-terminal must open before anything uses it. The installed transport's previous
    // factory is kept for TearDown. The session shares the link and the slave path, and the link
    // opens at 115200 before the frame is built and shown.
    void SetUp() override
    {
        EditFrameTest::SetUp();
        ASSERT_TRUE(line.ok());
        previous = InstallSerialTransport();
        comm = std::make_unique<TComm>(0);
        session.comm = comm.get();
        session.port = line.SlavePath();
        commands = std::make_unique<TCommands>(*comm, &session);
        ASSERT_TRUE(comm->OpenSerial(line.SlavePath(), 115200));
        frame = Make(0);
        frame->show();
    }
    // Objects are destroyed in the reverse order of creation, so the command layer goes before the
    // link it holds a reference to, and the backend factory is restored last.
    void TearDown() override
    {
        frame.reset();
        commands.reset();
        if (comm->IsOpen())
            comm->Close();
        comm.reset();
        SetSerialBackendFactory(previous);
        EditFrameTest::TearDown();
    }
    // What the far end of the line receives for one send.
    QByteArray Sent(const std::function<bool(const TEditFrame::TSendBytes &)> &action, bool *sent = nullptr)
    {
        QByteArray expected;
        const bool ok = action([&](const QByteArray &bytes) {
            expected = bytes;
            return comm->Write(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
        });
        if (sent)
            *sent = ok;
        QByteArray far;
        WaitFor([&] {
            far += line.ReadFar(5);
            return far.size() >= expected.size();
        });
        far += line.ReadFar(20);
        return far;
    }
    QByteArray SendAll(bool *sent = nullptr)
    {
        return Sent([&](const TEditFrame::TSendBytes &s) { return frame->SendCommandText(s); }, sent);
    }
    QByteArray SendAtCaret()
    {
        return Sent([&](const TEditFrame::TSendBytes &s) { return frame->SendCommandAtCaret(s); });
    }
    // Sets the text and compiles it directly, without going through the change timer.
    void Text(const QString &text)
    {
        frame->EntryAM()->SetText(text);
        frame->UpdateHexEntry(false);
    }

    vylatest::PtyLine line;
    vylatest::PtySession session;
    std::unique_ptr<TComm> comm;
    std::unique_ptr<TCommands> commands;
    std::unique_ptr<TEditFrame> frame;
    SerialBackendFactory previous;
};

// Three commands, with the third's backslash at 18. The "\D5" escape compiles to 00 05, and the
// braced comment compiles to nothing.
const QString kThree = QStringLiteral("\\iDE \\iOD\\D5\r\n{x} \\iOK");

TEST_F(SendFixture, TheCommandAtTheCaret)
{
    Text(kThree);
    // The located command starts at 5 and spans the 7 characters of "\iOD\D5". Locating it
    // highlights it but leaves the caret where it was.
    frame->EntryAM()->SetCaretPos(8); // inside "OD"
    EXPECT_EQ(SendAtCaret(), QByteArray("\xAA" "OD\x00\x05", 5));
    EXPECT_EQ(frame->LocatedTextStart(), 5);
    EXPECT_EQ(frame->EntryAM()->TextRange(frame->LocatedTextStart(), frame->LocatedTextLength()),
              QStringLiteral("\\iOD\\D5"));
    EXPECT_TRUE(frame->EntryAM()->HasRangeBackgroundAt(5));
    EXPECT_EQ(frame->EntryAM()->CaretPos(), 8);
}

TEST_F(SendFixture, SelectionsAskOnceAndSendTheCoveredCommands)
{
    Text(kThree);
    const int third = int(kThree.indexOf(QStringLiteral("\\iOK")));
    // Middle of the first to the middle of the third: all three.
    frame->EntryAM()->SetSelection(2, third + 1 - 2);
    ui.answers = {IDOK};
    EXPECT_EQ(SendAll(), QByteArray("\xAA" "DE\xAA" "OD\x00\x05\xAA" "OK", 11));
    ASSERT_EQ(ui.keys.size(), 1);
    EXPECT_EQ(ui.keys[0], "PartiallySendCommand");
    // One question is asked, under the key for partial sending, and the flags it passes must be
    // exactly 65.
    EXPECT_EQ(ui.lastFlags, 65u);
    // After the highlight the selection is gone, the caret where it was.
    EXPECT_FALSE(frame->HasSelection());
    EXPECT_EQ(frame->EntryAM()->CaretPos(), third + 1);

    // Ending at the third's backslash: two commands.
    frame->EntryAM()->SetSelection(2, third - 2);
    ui.answers = {IDOK};
    EXPECT_EQ(SendAll(), QByteArray("\xAA" "DE\xAA" "OD\x00\x05", 8));

    // The remembered answer sends without a question.
    frame->EntryAM()->SetSelection(6, 2);
    ui.answers = {ID_NOTSHOWN};
    EXPECT_EQ(SendAll(), QByteArray("\xAA" "OD\x00\x05", 5));

    // Cancelled: nothing goes out, the highlight stays.
    frame->EntryAM()->SetSelection(6, 2);
    ui.answers = {IDCANCEL};
    bool sent = true;
    EXPECT_EQ(SendAll(&sent), QByteArray());
    EXPECT_FALSE(sent);
    EXPECT_GT(frame->HighlightLength(), 0);
    EXPECT_TRUE(frame->EntryAM()->HasRangeBackgroundAt(5));

    // A selection that starts before the first "\i": everything, no question.
    Text(QStringLiteral(" ") + kThree);
    const int before = int(ui.texts.size());
    frame->EntryAM()->SetSelection(0, 3);
    EXPECT_EQ(SendAll(), QByteArray("\xAA" "DE\xAA" "OD\x00\x05\xAA" "OK", 11));
    EXPECT_EQ(ui.texts.size(), before);
}

TEST_F(SendFixture, QuietLocation)
{
    // "\iOD\D5" ends at 7, and the next command starts at 10.
    Text(QStringLiteral("\\iOD\\D5   \\iOK"));
    // On a blank more than one character behind the command: none.
    frame->EntryAM()->SetCaretPos(9);
    EXPECT_EQ(frame->LocateCommandsAtCaret(true, -1, -1, false), QString());
    EXPECT_EQ(frame->LocatedTextLength(), 0);
    // Directly behind its last character: that command.
    frame->EntryAM()->SetCaretPos(7);
    EXPECT_EQ(frame->LocateCommandsAtCaret(true, -1, -1, false), QStringLiteral("\\iOD\\D5"));
    // A given byte offset and a position before its command: the length
    // stays, the text is empty.
    EXPECT_EQ(frame->LocateCommandsAtCaret(true, 5, 2, true), QString());
    EXPECT_GT(frame->LocatedTextLength(), 0);
    EXPECT_EQ(frame->HighlightLength(), 0);
}

// Five bytes are located, then the entry recompiles to two. The located bytes must be cut to what
// the entry now has.
TEST_F(SendFixture, LocatedBytesNeverReadPastTheEntryBytes)
{
    Text(QStringLiteral("\\iOD\\D5 \\iOK"));
    frame->EntryAM()->SetCaretPos(1);
    frame->LocateCommandsAtCaret(false, -1, -1, false);
    ASSERT_EQ(frame->LocatedByteCount(), 5);
    // The entry shrinks behind the location's back.
    frame->EntryAM()->SetText(QStringLiteral("\\iO"));
    frame->UpdateHexEntry(false);
    const QByteArray *bytes = frame->GetLocatedCommandBytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray("\xAA" "O"));
}

TEST_F(SendFixture, AnotherParseInTheProgramDoesNotChangeWhatIsSent)
{
    ASSERT_EQ(GetProgramInterpretCommand(), nullptr);
    // The program-wide codec is created only here. Parsing another text through it must not
    // disturb the frame's own compiled bytes.
    CreateProgramInterpretCommand();
    Text(QStringLiteral("\\iOD\\D5 \\iOK"));
    // A hover hint elsewhere parses another text through the program codec.
    GetProgramInterpretCommand()->ParseString(QStringLiteral("xyz\\iZZZZZZ\\iAB\\iCD"), 0, 1, 1252);
    // Position 9 is the "i" of "\iOK", so only that command's AA O K is sent.
    frame->EntryAM()->SetCaretPos(9);
    const QByteArray far = Sent([&](const TEditFrame::TSendBytes &s) {
        frame->LocateCommandsAtCaret(false, -1, -1, false);
        const QByteArray *b = frame->GetLocatedCommandBytes();
        return b && s(*b);
    });
    EXPECT_EQ(far, QByteArray("\xAA" "OK"));
    FreeProgramInterpretCommand();
}

TEST_F(SendFixture, RepliesFromTheLineAppearInTheResponseView)
{
    // The link's worker may still report after the test body has returned:
    // the handler owns what it touches.
    struct TReceived {
        std::mutex m;
        bool received = false;
    };
    auto state = std::make_shared<TReceived>();
    comm->SetEventHandler([state](const TCommEvent &e) {
        if (e.kind == ce_received) {
            std::lock_guard<std::mutex> lock(state->m);
            state->received = true;
        }
    });
    commands->SetReceiveNotify(true);
    int cleared = 0;
    // Clearing the response goes through this hook, which here also empties the command layer's
    // input buffer.
    frame->OnClearResponse = [&] {
        ++cleared;
        commands->FlushInput();
    };
    // The panel starts hidden. Appending a reply must show it again.
    frame->SetResponseVisible(false);
    // Polls the command layer until its received buffer holds at least the given number of bytes.
    // The buffer keeps growing across writes until it is flushed.
    auto collect = [&](int size) {
        return WaitFor([&] {
            commands->CollectReceived();
            return commands->ReceivedBytes().size() >= size;
        });
    };
    ASSERT_TRUE(line.WriteFar(QByteArray("A\x06", 2)));
    ASSERT_TRUE(collect(2));
    frame->AppendResponse(commands->ReceivedBytes());
    ASSERT_TRUE(line.WriteFar(QByteArray("\x1F", 1)));
    ASSERT_TRUE(collect(3));
    frame->AppendResponse(commands->ReceivedBytes());
    EXPECT_TRUE(frame->IsResponseVisible());
    // Each received byte gets one position record. A printable byte maps to itself, while control
    // bytes show as names or hex in brackets: A at 0 to 1, [ACK] at 1 to 6, and [1F] at 6 to 10.
    EXPECT_EQ(frame->ResponseAM()->Text(), QStringLiteral("A[ACK][1F]"));
    const TVRawPosInfo &p = frame->ResponsePositions();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(std::make_pair(p[0].TextStart, p[0].TextEnd), std::make_pair(0, 1));
    EXPECT_EQ(std::make_pair(p[1].TextStart, p[1].TextEnd), std::make_pair(1, 6));
    EXPECT_EQ(std::make_pair(p[2].TextStart, p[2].TextEnd), std::make_pair(6, 10));

    // Flushed elsewhere and filled again: the text is rebuilt.
    commands->FlushInput();
    ASSERT_TRUE(line.WriteFar(QByteArray("\x15", 1)));
    ASSERT_TRUE(collect(1));
    frame->AppendResponse(commands->ReceivedBytes());
    EXPECT_EQ(frame->ResponseAM()->Text(), QStringLiteral("[NACK]"));
    frame->ClearResponse();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(frame->ResponseAM()->Text(), QString());
    EXPECT_TRUE(frame->ResponseBytes().isEmpty());
}

} // namespace
