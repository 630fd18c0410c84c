// The item blocks on the real frame (offscreen): appending live and by
// reload, protection of header and end lines on every user path, item
// access with its neutral answers, header rewrites, collapsing and hints.
#include "command_editor/frame/EditFrame.h"
#include "command_editor/items/ItemBlocks.h"
#include "foundation/Characters.h"
#include "foundation/MyRegistry.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/kit/Actions.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QtTest/QTest>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Runs pending events in five passes of at most 5 ms each. The repeats give events posted during
// one pass, such as the title update after a caret move or an item notification, a chance to run
// before the next check reads the frame.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Each test builds its frames through Make, so every frame reports item text changes into the one
// notifications counter, and dir lives as long as the test.
class ItemFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the ANSI page fixed at 1252, code page 0 comes out as 1252 in headers, in
        // GetItemCodePage and in the neutral answers for bad indexes.
        SetAnsiCodePage(1252);
        // The welcome path names a file in the fresh temporary folder that is never created.
        // TearDown sets it back to empty because the setting is static and would otherwise reach
        // later tests.
        TEditFrame::SetWelcomeFilePath(dir.filePath(QStringLiteral("none.vylp-cmd")));
    }
    void TearDown() override { TEditFrame::SetWelcomeFilePath(QString()); }

    // Setup picks the page kind (em_macros, em_messages or em_commands). The callback ignores the
    // item index and only counts calls.
    std::unique_ptr<TEditFrame> Make(int kind)
    {
        auto f = std::make_unique<TEditFrame>();
        f->resize(800, 600);
        f->Setup(kind);
        f->OnItemTextChanged = [this](int) { ++notifications; };
        return f;
    }
    // Three blocks, live or through a reload.
    void Fill(TEditFrame &f, bool reload)
    {
        // Item 0 has a name and a command, item 1 has neither name nor body, and item 2 has two
        // lines and page 65001. The 0 passed for the others is written as the ANSI page.
        const QString texts[] = {QStringLiteral("\\iAB"), QString(), QStringLiteral("one\r\ntwo")};
        const QString names[] = {QStringLiteral("Init"), QString(), QStringLiteral("Last")};
        // The reload path wraps the same appends in BeginItemsReload/EndItemsReload, with
        // ClearItems between the appends and the end. LiveAndReloadGiveTheSameBlocks checks that
        // this gives the same text and positions as live appends.
        if (reload)
            f.BeginItemsReload(true);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(f.AppendItemBlock(names[i], i, texts[i], i == 2 ? 65001 : 0));
        if (reload) {
            f.ClearItems(true);
            f.EndItemsReload(false);
        }
    }
    // The press goes straight to the entry memo through sendEvent, so it is handled before Key
    // returns, and no release is sent. The text is what the key types; it is empty for Backspace
    // and Delete.
    void Key(TEditFrame &f, int key, const QString &text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(f.EntryAM(), &press);
    }

    QTemporaryDir dir;
    vylatest::AnsweringUserInteraction ui;
    // Counts OnItemTextChanged calls from every frame Make builds in this test.
    int notifications = 0;
};

TEST_F(ItemFrameTest, LiveAndReloadGiveTheSameBlocks)
{
    auto live = Make(em_macros);
    // Right after ClearItems the page has no item and the memo is read-only; the first appended
    // block makes it editable.
    live->ClearItems(true);
    EXPECT_TRUE(live->EntryAM()->isReadOnly()); // empty item page
    EXPECT_EQ(live->findChild<QLabel *>(QStringLiteral("EntryLabel"))->text(), QStringLiteral("Macros"));
    ASSERT_TRUE(live->AppendItemBlock(QStringLiteral("Init"), 0, QStringLiteral("\\iAB"), 1252));
    EXPECT_FALSE(live->EntryAM()->isReadOnly());
    EXPECT_EQ(live->EntryAM()->Text(), QStringLiteral("#macro_start(0, \"Init\", 1252)\r\n\\iAB\r\n#macro_end\r\n"));
    // A wrong index changes nothing.
    EXPECT_FALSE(live->AppendItemBlock(QString(), 5, QStringLiteral("x"), 0));
    // Index 5 is refused while only one item exists, and the list keeps its single item.
    EXPECT_EQ(live->Items().size(), 1u);
    live->ClearItems(true);
    Fill(*live, false);

    auto reloaded = Make(em_macros);
    Fill(*reloaded, true);
    // Live appends and a reload must give the same text, then the same four stored positions and
    // the same body text, start and end for each item.
    EXPECT_EQ(live->EntryAM()->Text(), reloaded->EntryAM()->Text());
    ASSERT_EQ(live->Items().size(), 3u);
    ASSERT_EQ(reloaded->Items().size(), 3u);
    for (int n = 0; n < 3; ++n) {
        const TItemData &a = live->Items()[size_t(n)], &b = reloaded->Items()[size_t(n)];
        EXPECT_EQ(a.BlockStartPos, b.BlockStartPos);
        EXPECT_EQ(a.BlockEndPos, b.BlockEndPos);
        EXPECT_EQ(a.BodyOffset, b.BodyOffset);
        EXPECT_EQ(a.BodyEndOffset, b.BodyEndOffset);
        EXPECT_EQ(live->GetItemText(n), reloaded->GetItemText(n));
        EXPECT_EQ(live->GetItemStart(n), reloaded->GetItemStart(n));
        EXPECT_EQ(live->GetItemEnd(n), reloaded->GetItemEnd(n));
    }
    // Code page 0 is the ANSI page, in the header and in the record.
    EXPECT_TRUE(live->EntryAM()->Text().contains(QStringLiteral("#macro_start(1, \"\", 1252)")));
    EXPECT_EQ(live->GetItemCodePage(1), 1252);
    EXPECT_EQ(live->GetItemText(2), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(live->GetItemText(1), QString());

    // The title follows the caret; a name from outside shows as plain text.
    live->ScrollToItem(1, 0);
    // The title is read only after Settle, never straight after ScrollToItem.
    Settle();
    EXPECT_EQ(live->EntryTitle(), QStringLiteral("Macro #1 - (No Name)"));
    live->ScrollToItem(0, 0);
    Settle();
    EXPECT_EQ(live->EntryTitle(), QStringLiteral("Macro #0 - Init"));
    // With Qt::PlainText the label shows an item name literally, even one that contains markup.
    EXPECT_EQ(live->findChild<QLabel *>(QStringLiteral("EntryLabel"))->textFormat(), Qt::PlainText);
    live->ClearItems(true);
    // Without items the title falls back to the page's caption.
    EXPECT_EQ(live->EntryTitle(), QStringLiteral("Macros"));
    EXPECT_TRUE(live->EntryAM()->isReadOnly());
    EXPECT_EQ(live->EntryAM()->Text(), QString());
}

TEST_F(ItemFrameTest, HeadersAndEndLinesAreProtectedOnEveryUserPath)
{
    auto f = Make(em_macros);
    Fill(*f, false);
    TSyntaxMemo *m = f->EntryAM();
    const QString original = m->Text();
    // end0 is one past the last body character of item 0, the place where Delete would take the
    // line break before "#macro_end".
    const int body0 = f->GetItemBodyStart(0), end0 = f->GetItemBodyEnd(0) + 1;
    const int body2 = f->GetItemBodyStart(2);
    struct Row {
        const char *what;
        std::function<void()> edit;
    } refused[] = {
        {"Backspace at a body's start", [&] { m->SetCaretPos(body0); Key(*f, Qt::Key_Backspace); }},
        {"Delete at a body's end", [&] { m->SetCaretPos(end0); Key(*f, Qt::Key_Delete); }},
        {"a selection into the next header", [&] { m->SetSelection(end0 - 1, 6); Key(*f, Qt::Key_Delete); }},
        {"typing into the selection across a header", [&] { m->SetSelection(end0 - 1, 6); Key(*f, Qt::Key_X, QStringLiteral("x")); }},
        {"typing before the first header", [&] { m->SetCaretPos(0); Key(*f, Qt::Key_X, QStringLiteral("x")); }},
        {"typing before another header", [&] { m->SetCaretPos(f->GetItemStart(1)); Key(*f, Qt::Key_X, QStringLiteral("x")); }},
        {"typing after the last line break", [&] { m->SetCaretPos(m->TextLength()); Key(*f, Qt::Key_X, QStringLiteral("x")); }},
        {"typing inside a header", [&] { m->SetCaretPos(5); Key(*f, Qt::Key_X, QStringLiteral("x")); }},
        {"Enter at the end of an end line", [&] { m->SetCaretPos(f->GetItemEnd(0)); Key(*f, Qt::Key_Return, QStringLiteral("\r")); }},
        {"paste between blocks", [&] { QApplication::clipboard()->setText(QStringLiteral("p")); m->SetCaretPos(f->GetItemStart(2)); m->paste(); }},
        {"cut of a header", [&] { m->SetSelection(0, 5); m->cut(); }},
        {"delete line on a header", [&] { m->SetCaretPos(2); m->ExecuteCommand(mc_DeleteLine); }},
    };
    // Every refused path must leave the text unchanged: keys, paste, cut and editor commands
    // alike. None of them may post a notification, as the count after the loop shows.
    for (const Row &r : refused) {
        r.edit();
        Settle();
        EXPECT_EQ(m->Text(), original) << r.what;
    }
    EXPECT_EQ(notifications, 0);

    // Bodies edit freely: at the start, the end and inside; each edit marks
    // its item changed, makes it current and posts one notification.
    for (TItemData &item : f->Items())
        item.Changed = false;
    // With every Changed flag cleared just above, the checks below show which item this edit
    // marks.
    m->SetCaretPos(body2);
    Key(*f, Qt::Key_Z, QStringLiteral("z"));
    Settle();
    EXPECT_EQ(f->GetItemText(2), QStringLiteral("zone\r\ntwo"));
    EXPECT_TRUE(f->Items()[2].Changed);
    EXPECT_FALSE(f->Items()[0].Changed);
    EXPECT_EQ(f->CurrentItem(), 2);
    EXPECT_EQ(notifications, 1);
    // Enter in the empty body of item 1 inserts "\r\n", so the body reads "q\r\n". The two keys
    // together raise the count by one, from 1 to 2.
    m->SetCaretPos(f->GetItemBodyStart(1));
    Key(*f, Qt::Key_Q, QStringLiteral("q"));
    Key(*f, Qt::Key_Return, QStringLiteral("\r"));
    Settle();
    EXPECT_EQ(f->GetItemText(1), QStringLiteral("q\r\n"));
    EXPECT_EQ(notifications, 2);
    // Starting one past the body's last character, two Backspaces empty the body again without
    // reaching the header.
    m->SetCaretPos(f->GetItemBodyEnd(1) + 1);
    Key(*f, Qt::Key_Backspace);
    Key(*f, Qt::Key_Backspace);
    Settle();
    EXPECT_EQ(f->GetItemText(1), QString());
    // Undo brings the body back, never a header.
    m->undo();
    m->undo();
    Settle();
    // The text check shows that the header and the end line around the restored body are
    // unchanged.
    EXPECT_EQ(f->GetItemText(1), QStringLiteral("q\r\n"));
    EXPECT_TRUE(m->Text().contains(QStringLiteral("#macro_start(1, \"\", 1252)\r\nq\r\n\r\n#macro_end")));
    // No notification while the items update.
    const int before = notifications;
    f->SetItemsUpdating(true);
    m->SetCaretPos(f->GetItemBodyStart(0));
    Key(*f, Qt::Key_Y, QStringLiteral("y"));
    Settle();
    f->SetItemsUpdating(false);
    // The count is compared after Settle and after updating is switched off again, so a
    // notification held back until then would also fail the check.
    EXPECT_EQ(notifications, before);
}

TEST_F(ItemFrameTest, NeutralAnswersAndItemBytes)
{
    auto f = Make(em_macros);
    Fill(*f, false);
    // Both -1 and 3 (one past the last of three items) get the neutral answers: empty texts, no
    // bytes and the ANSI page.
    for (int n : {-1, 3}) {
        EXPECT_EQ(f->GetItemText(n), QString());
        EXPECT_EQ(f->GetItemDisplayText(n), QString());
        EXPECT_FALSE(f->GetItemBytes(n).has_value());
        EXPECT_EQ(f->GetItemCodePage(n), 1252);
    }
    const std::optional<QByteArray> bytes = f->GetItemBytes(0);
    ASSERT_TRUE(bytes.has_value());
    // Reading the bytes compiles the body; the next check shows that this does not mark the item
    // changed.
    EXPECT_EQ(*bytes, QByteArray("\xAA" "AB"));
    EXPECT_FALSE(f->Items()[0].Changed);
    const std::optional<QByteArray> empty = f->GetItemBytes(1);
    // An empty body gives a present but empty byte array, unlike a bad index, which gives none.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(f->GetItemDisplayText(1), QString());
}

TEST_F(ItemFrameTest, MessageDisplayText)
{
    // On the messages page the headers use #message_start. The display text decodes the stored
    // bytes back to the typed characters, both for a 1252 item and for a 65001 item.
    auto f = Make(em_messages);
    ASSERT_TRUE(f->AppendItemBlock(QStringLiteral("m"), 0, QStringLiteral("A\u00E9"), 1252));
    ASSERT_TRUE(f->AppendItemBlock(QStringLiteral("u"), 1, QStringLiteral("\u30AAB"), 65001));
    EXPECT_TRUE(f->EntryAM()->Text().startsWith(QStringLiteral("#message_start(0, \"m\", 1252)\r\n")));
    EXPECT_EQ(f->GetItemDisplayText(0), QStringLiteral("A\u00E9"));
    EXPECT_EQ(f->GetItemDisplayText(1), QStringLiteral("\u30AAB"));
}

TEST_F(ItemFrameTest, HeaderRewrites)
{
    auto f = Make(em_macros);
    Fill(*f, false);
    const int start = f->GetItemBodyStart(1);
    // "Init" adds four characters inside the header's quotes, so item 1's body start moves by 4.
    // Clearing the name moves it back, and the bodies of items 1 and 2 stay as they were.
    f->SetItemName(1, QStringLiteral("Init"));
    EXPECT_EQ(f->GetItemBodyStart(1), start + 4);
    EXPECT_TRUE(f->EntryAM()->Text().contains(QStringLiteral("#macro_start(1, \"Init\", 1252)\r\n\r\n#macro_end")));
    EXPECT_EQ(f->GetItemText(1), QString());
    EXPECT_EQ(f->GetItemText(2), QStringLiteral("one\r\ntwo"));
    f->SetItemName(1, QString());
    EXPECT_EQ(f->GetItemBodyStart(1), start);

    // 1252 -> 65001: the header changes, stays read-only, and a non-current
    // item is compiled again with its new page.
    f->ScrollToItem(2, 0);
    Settle();
    ASSERT_EQ(f->CurrentItem(), 2);
    // Item 3 is appended and the caret is returned to item 2, so item 3 is not current when its
    // page changes and must be compiled again under the new page.
    ASSERT_TRUE(f->AppendItemBlock(QStringLiteral("w"), 3, QStringLiteral("\\iT\"\u00E9\""), 1252));
    f->ScrollToItem(2, 0);
    Settle();
    const QByteArray before = *f->GetItemBytes(3);
    f->SetItemCodePage(3, 65001);
    EXPECT_TRUE(f->EntryAM()->Text().contains(QStringLiteral("#macro_start(3, \"w\", 65001)")));
    EXPECT_EQ(f->GetItemCodePage(3), 65001);
    EXPECT_TRUE(f->Items()[3].Changed);
    EXPECT_NE(*f->GetItemBytes(3), before);
    const QString text = f->EntryAM()->Text();
    // Offset 20 from the block start lies inside the 27-character header "#macro_start(3, "w",
    // 65001)", so the typed x must be refused after the rewrite too.
    f->EntryAM()->SetCaretPos(f->GetItemStart(3) + 20);
    Key(*f, Qt::Key_X, QStringLiteral("x"));
    Settle();
    EXPECT_EQ(f->EntryAM()->Text(), text);
}

TEST_F(ItemFrameTest, CollapsingKeepsTheCaretsItem)
{
    auto f = Make(em_macros);
    f->show();
    Fill(*f, false);
    f->ScrollToItem(2, 3);
    Settle();
    int item = -1, offset = -1;
    // ScrollToItem(2, 3) puts the caret three characters into item 2's body, and
    // GetCaretItemPosition reads the same pair back.
    f->GetCaretItemPosition(item, offset);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(offset, 3);
    f->SetAllCollapsed(true);
    // There is one entry per item: 1 for collapsed, 0 for expanded.
    EXPECT_EQ(f->GetCollapsedStates(), (std::vector<uint8_t>{1, 1, 1}));
    // Collapsed, the caret sits on its item's header line.
    f->GetCaretItemPosition(item, offset);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(f->EntryAM()->CaretPos(), f->GetItemStart(2));
    // The caret is placed again before expanding, so the offset checked next comes from this call
    // and not from the header line where collapsing left it.
    f->ScrollToItem(2, 3);
    f->SetAllCollapsed(false);
    EXPECT_EQ(f->GetCollapsedStates(), (std::vector<uint8_t>{0, 0, 0}));
    f->GetCaretItemPosition(item, offset);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(offset, 3);
    f->ToggleItemCollapsed(0);
    EXPECT_EQ(f->GetCollapsedStates(), (std::vector<uint8_t>{1, 0, 0}));
    f->ToggleItemCollapsed(0);
    EXPECT_EQ(f->GetCollapsedStates(), (std::vector<uint8_t>{0, 0, 0}));
}

// The toggle works on the caret's block, so it needs the entry's focus and
// an item; the two whole-list actions stay available. The drop-down's
// Collapse sub-menu holds the same three actions.
TEST_F(ItemFrameTest, CollapseActionsFollowFocusAndItem)
{
    // Made first: the frame hooks its update into the program's pass.
    TActionUpdater updater;
    // The frame is shown and activated because the checks below depend on which widget holds the
    // focus.
    auto f = Make(em_macros);
    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    Fill(*f, false);
    TSyntaxMemo *m = f->EntryAM();
    QAction *toggle = f->ToggleCollapseAction();
    ASSERT_NE(toggle, nullptr);

    // Each call builds a new drop-down and hands it to the caller's unique_ptr to own. It finds
    // the sub-menu by its exact title, ampersand included, and returns nullptr if none matches.
    const auto collapseMenu = [&](std::unique_ptr<QMenu> &menu) -> QMenu * {
        menu.reset(f->BuildEditDropDown());
        for (QMenu *sub : menu->findChildren<QMenu *>())
            if (sub->title() == QStringLiteral("Collapse / &Expand"))
                return sub;
        return nullptr;
    };
    struct Row {
        const char *what;
        std::function<void()> arrange;
        bool toggleEnabled, menuEnabled;
    } rows[] = {
        {"entry focused, caret in item 2", [&] { m->setFocus(); f->ScrollToItem(2, 1); }, true, true},
        {"response focused", [&] { f->SetResponseVisible(true); f->ResponseAM()->setFocus(); }, false, false},
        {"entry focused again", [&] { m->setFocus(); }, true, true},
        {"no item left", [&] { f->ClearItems(true); }, false, false},
        {"the blocks back, caret in item 0", [&] { Fill(*f, false); f->ScrollToItem(0, 0); }, true, true},
    };
    // For each row the state is arranged, events are settled and the action update is forced
    // before reading. Collapse All and Expand All must be enabled in every row, and the sub-menu's
    // enabled state follows the toggle.
    for (const Row &r : rows) {
        r.arrange();
        Settle();
        updater.UpdateActionsNow();
        EXPECT_EQ(toggle->isEnabled(), r.toggleEnabled) << r.what;
        EXPECT_TRUE(f->CollapseAllAction()->isEnabled()) << r.what;
        EXPECT_TRUE(f->ExpandAllAction()->isEnabled()) << r.what;
        std::unique_ptr<QMenu> menu;
        QMenu *sub = collapseMenu(menu);
        ASSERT_NE(sub, nullptr) << r.what;
        EXPECT_EQ(sub->isEnabled(), r.menuEnabled) << r.what;
    }

    // The sub-menu's items, with their keys, act on the blocks.
    std::unique_ptr<QMenu> menu;
    QMenu *sub = collapseMenu(menu);
    ASSERT_NE(sub, nullptr);
    // Each entry joins caption and shortcut with '|', in menu order.
    QStringList captions;
    for (QAction *a : sub->actions())
        captions << a->text() + QLatin1Char('|') + a->shortcut().toString();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&Toggle Collapse State|Ctrl+Num++"),
                                     QStringLiteral("Collapse All Items|Ctrl+Shift+Num+-"),
                                     QStringLiteral("Expand All Items|Ctrl+Shift+Num++")}));
    // By position, 1 collapses all items, 2 expands all, and 0 toggles only the caret's item, here
    // item 2.
    sub->actions().at(1)->trigger();
    EXPECT_EQ(f->GetCollapsedStates(), (std::vector<uint8_t>{1, 1, 1}));
    sub->actions().at(2)->trigger();
    EXPECT_EQ(f->GetCollapsedStates(), (std::vector<uint8_t>{0, 0, 0}));
    f->ScrollToItem(2, 0);
    Settle();
    sub->actions().at(0)->trigger();
    EXPECT_EQ(f->GetCollapsedStates(), (std::vector<uint8_t>{0, 0, 1}));

    // The device-commands page has neither the actions nor an enabled
    // sub-menu.
    auto commands = Make(em_commands);
    // em_commands builds no toggle action, yet its drop-down still holds the sub-menu, disabled.
    EXPECT_EQ(commands->ToggleCollapseAction(), nullptr);
    std::unique_ptr<QMenu> plain(commands->BuildEditDropDown());
    bool found = false;
    for (QMenu *s : plain->findChildren<QMenu *>())
        if (s->title() == QStringLiteral("Collapse / &Expand")) {
            found = true;
            EXPECT_FALSE(s->isEnabled());
        }
    EXPECT_TRUE(found);
}

TEST_F(ItemFrameTest, HintTextSelectsItsPlaceholder)
{
    auto f = Make(em_macros);
    Fill(*f, false);
    // A hint is clicked in its own panel: the entry gets the focus back, so
    // that typing replaces the placeholder at once.
    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    TSyntaxMemo *m = f->EntryAM();
    // Focus is taken away first, so hasFocus afterwards shows that InsertHintText gave it back.
    m->clearFocus();
    m->SetCaretPos(f->GetItemBodyStart(1));
    f->InsertHintText(QStringLiteral("\\x{hex_value}"));
    EXPECT_TRUE(m->hasFocus());
    EXPECT_EQ(f->GetItemText(1), QStringLiteral("\\x{hex_value}"));
    // "\x{hex_value}" is inserted unchanged, with 11 characters selected from offset 2: the braces
    // and the name between them.
    EXPECT_EQ(m->SelStart(), f->GetItemBodyStart(1) + 2);
    EXPECT_EQ(m->SelLength(), 11);
    m->SetCaretPos(f->GetItemBodyEnd(1) + 1);
    // "[n]<>" becomes "n{}" at the body's end. The brackets are dropped and their content selected
    // (length 1), and the angle brackets become braces.
    f->InsertHintText(QStringLiteral("[n]<>"));
    EXPECT_EQ(f->GetItemText(1), QStringLiteral("\\x{hex_value}n{}"));
    EXPECT_EQ(m->SelLength(), 1);
    // Never into a header.
    const QString text = m->Text();
    // At item 2's header start the hint is refused and the text stays as it was.
    m->SetCaretPos(f->GetItemStart(2));
    f->InsertHintText(QStringLiteral("x"));
    EXPECT_EQ(m->Text(), text);
}

} // namespace
