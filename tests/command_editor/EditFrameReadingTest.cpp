// The command editor as a user reads and works it, offscreen: the editors'
// text is drawn at a readable size in every style (run at 100 % and, by a
// second registration, at twice the scale), the zoom follows Ctrl+wheel and
// the zoom keys and is kept per editor, the command search across bytes
// that belong to no command (a code page 1251 text with "Є"), the send
// questions (a selection over every command, syntax errors), the send
// entries of the menus, the bookmarks of an emptied text and the hints of
// the tool bar's find and edit buttons.
#include "command_editor/frame/EditFrame.h"
#include "command_editor/memo/HexLexer.h"
#include "command_editor/memo/SchemeLexer.h"
#include "command_editor/services/HexLayout.h"
#include "foundation/MyRegistry.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <functional>
#include <utility>

namespace {

// The limit grows with the machine's load, as every wait of the tests.
bool WaitFor(const std::function<bool()> &pred, int ms = 10000) { return vylatest::WaitUntil(pred, ms); }

class ReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("LastCommand.txt"));
        for (const char *s : {"EditFrameCommands", "EditFrameMacros", "EditFrameTemplates", "ProgramOptions"})
            TMyRegistry().ReplaceSection(QString::fromLatin1(s), {});
        TMyRegistry().WriteInteger(QStringLiteral("SendWithSyntaxErrors"), 0, QStringLiteral("Messages"));
        TEditFrame::SetWelcomeFilePath(dir.filePath(QStringLiteral("none.vylp-cmd")));
        TEditFrame::FitRememberedWidth() = 0;
    }
    void TearDown() override { TEditFrame::SetWelcomeFilePath(QString()); }

    std::unique_ptr<TEditFrame> Make(int kind)
    {
        auto f = std::make_unique<TEditFrame>();
        f->resize(900, 600);
        f->Setup(kind);
        return f;
    }

    QTemporaryDir dir;
    vylatest::AnsweringUserInteraction ui;
};

// The style ids a memo's lexer draws with.
std::vector<int> LexerStyles(TSyntaxMemo *memo)
{
    std::vector<int> styles;
    if (auto *scheme = qobject_cast<TSchemeLexer *>(memo->lexer())) {
        const int n = int(scheme->Scheme().styles.size());
        for (int s = -1; s < n; ++s)
            for (bool inRange : {false, true})
                styles.push_back(scheme->StyleId(s, inRange));
    } else {
        styles.push_back(0);
    }
    styles.push_back(QsciScintillaBase::STYLE_DEFAULT);
    styles.push_back(QsciScintillaBase::STYLE_LINENUMBER);
    return styles;
}

// The font a style draws with, as the component was told it.
QFont StyleFont(TSyntaxMemo *memo, int style)
{
    QByteArray family(256, '\0');
    memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, (unsigned long)style, family.data());
    QFont f(QString::fromUtf8(family.constData()));
    const long size = memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, (unsigned long)style);
    f.setPointSizeF(double(size) / double(int(QsciScintillaBase::SC_FONT_SIZE_MULTIPLIER)));
    f.setBold(memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, (unsigned long)style) != 0);
    f.setItalic(memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, (unsigned long)style) != 0);
    return f;
}

// Rows of the rendered memo that hold dark pixels.
std::vector<int> InkRows(TSyntaxMemo *memo)
{
    const QImage image = memo->viewport()->grab().toImage();
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 96) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

} // namespace

// ------------------------------------------------------------ reading

TEST_F(ReadingTest, EveryStyleOfEveryEditorIsAtLeastAsTallAsTheApplicationsText)
{
    const int appLine = QFontMetrics(QApplication::font()).height();
    EXPECT_TRUE(TEditFrame::EditorFont().fixedPitch());
    EXPECT_GT(TEditFrame::EditorFont().pointSize(), 0) << "a point size follows the screen";
    for (int kind = em_commands; kind <= em_messages; ++kind) {
        SCOPED_TRACE(kind);
        auto f = Make(kind);
        f->show();
        f->EntryHexButton()->SetDown(true);
        f->EntryHexAGBClick();
        f->ResponseHexButton()->SetDown(true);
        f->ResponseHexAGBClick();
        f->SetResponseVisible(true);
        f->Activate();
        f->EntryAM()->SetText(QStringLiteral("\\iDE {erase}\r\n\\iDTHello\\0\r\n\\iZZ"));
        f->UpdateHexEntry(true);
        f->AppendResponse(QByteArray("\x06" "OK\x15", 4));
        ASSERT_TRUE(WaitFor([&] { return !f->EntryHexAM()->Text().isEmpty() && !f->ResponseHexAM()->Text().isEmpty(); }))
            << f->EntryHexAM()->Text().size() << " " << f->ResponseHexAM()->Text().size() << " " << f->width() << "x"
            << f->height() << " " << f->EntryHexPanel()->isVisible() << f->ResponseHexPanel()->isVisible()
            << f->ResponsePanel()->isVisible() << " " << f->ResponsePanel()->height();
        for (TSyntaxMemo *memo : f->ZoomedMemos()) {
            SCOPED_TRACE(memo->objectName().toStdString());
            EXPECT_GE(memo->LineHeight(), appLine);
            for (int style : LexerStyles(memo)) {
                const QFont font = StyleFont(memo, style);
                EXPECT_GE(QFontMetrics(font, memo).height(), appLine) << "style " << style << " "
                                                                     << font.toString().toStdString();
            }
            // Drawn, two lines lie at least an application line apart: the
            // first ink of the second line is that far below the first's.
            const std::vector<int> rows = InkRows(memo);
            ASSERT_FALSE(rows.empty());
            const int firstTop = rows.front();
            int secondTop = -1;
            for (size_t i = 1; i < rows.size(); ++i) {
                if (rows[i] > rows[i - 1] + 1 && rows[i] >= firstTop + memo->LineHeight() - 2) {
                    secondTop = rows[i];
                    break;
                }
            }
            if (memo->LineTotal() > 1 && memo->LineEndPos(1) > memo->LineStartPos(1)) {
                ASSERT_GE(secondTop, 0);
                EXPECT_GE(secondTop - firstTop + 2, appLine);
            }
        }
    }
}

TEST_F(ReadingTest, ZoomFollowsCtrlWheelAndTheKeysAndIsKeptPerEditor)
{
    {
        auto f = Make(em_commands);
        f->show();
        f->Activate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        TSyntaxMemo *entry = f->EntryAM();
        entry->SetText(QStringLiteral("\\iDE\r\n\\iDE\r\n\\iDE"));
        const int height = entry->LineHeight();
        const int gutter = int(entry->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL));

        // Ctrl+wheel over the response view zooms it, not the entry.
        f->SetResponseVisible(true);
        QWidget *viewport = f->ResponseAM()->viewport();
        const QPoint inside = viewport->rect().center();
        QWheelEvent wheel(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        EXPECT_EQ(f->MemoZoom(f->ResponseAM()), 1);
        EXPECT_EQ(f->MemoZoom(entry), 0);

        // The keys act on the focused editor.
        entry->setFocus();
        ASSERT_TRUE(WaitFor([&] { return entry->hasFocus(); }));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(entry, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(f->MemoZoom(entry), 3);
        EXPECT_GT(entry->LineHeight(), height);
        EXPECT_GE(int(entry->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL)), gutter)
            << "the line numbers still fit";
        QTest::keyClick(entry, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(f->MemoZoom(entry), 2);
        EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("EntryZoom"), 0, QStringLiteral("EditFrameCommands")), 2);
        EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("ResponseZoom"), 0, QStringLiteral("EditFrameCommands")), 1);
        // Ctrl+0 stays the key of bookmark 0.
        entry->SetBookmark(0, entry->LineStartPos(2));
        entry->SetCaretPos(0);
        QTest::keyClick(entry, Qt::Key_0, Qt::ControlModifier);
        EXPECT_EQ(entry->LineOfPos(entry->CaretPos()), 2);
        EXPECT_EQ(f->MemoZoom(entry), 2);
    }
    // A new frame of the same kind comes back with the kept zooms; another
    // kind keeps its own.
    auto g = Make(em_commands);
    EXPECT_EQ(g->MemoZoom(g->EntryAM()), 2);
    EXPECT_EQ(g->MemoZoom(g->ResponseAM()), 1);
    auto m = Make(em_macros);
    EXPECT_EQ(m->MemoZoom(m->EntryAM()), 0);
    // Reset from the Edit drop-down's zoom entries.
    g->ZoomResetAction()->trigger();
    EXPECT_EQ(g->MemoZoom(g->EntryAM()), 0);
}

// ------------------------------------------------------------ command search

TEST_F(ReadingTest, TheSearchStepsOverBytesThatBelongToNoCommand)
{
    auto f = Make(em_commands);
    // A made-up record list: three bytes of a command at 0, two bytes of
    // none, two of a command at 20.
    TVRawPosInfo records(7);
    const int starts[] = {0, 0, 0, -1, -1, 20, 20};
    for (size_t i = 0; i < records.size(); ++i)
        records[i].CommandStart = starts[i];
    struct Case {
        int position;
        bool backward;
        int expected;
    } cases[] = {{10, true, 2}, {0, true, 2}, {20, true, 6}, {25, true, 6}, {-1, true, -1},
                 {1, false, 5}, {0, false, 0}, {20, false, 5}, {21, false, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(f->FindPosRecord(&records, c.position, c.backward), c.expected)
            << c.position << (c.backward ? " backward" : " forward");

    // Runs without a command anywhere, of any length: the search answers as
    // the walk over every record does.
    std::srand(7);
    for (int round = 0; round < 200; ++round) {
        TVRawPosInfo v(size_t(std::rand() % 40));
        int start = std::rand() % 3;
        for (TRawPosInfo &r : v) {
            if (std::rand() % 3 == 0) {
                r.CommandStart = -1;
            } else {
                start += std::rand() % 2 ? 0 : 1 + std::rand() % 5;
                r.CommandStart = start;
            }
        }
        for (int p = -1; p <= start + 2; ++p) {
            int back = -1, forward = -1;
            for (int i = int(v.size()) - 1; i >= 0 && back < 0; --i)
                if (v[size_t(i)].CommandStart >= 0 && v[size_t(i)].CommandStart <= p)
                    back = i;
            for (int i = 0; i < int(v.size()) && forward < 0; ++i)
                if (v[size_t(i)].CommandStart >= 0 && v[size_t(i)].CommandStart >= p)
                    forward = i;
            ASSERT_EQ(f->FindPosRecord(&v, p, true), back) << round << " " << p;
            ASSERT_EQ(f->FindPosRecord(&v, p, false), forward) << round << " " << p;
        }
    }
}

TEST_F(ReadingTest, AnEInACodePage1251TextLeavesTheRightCommandFound)
{
    // "Є" is 0xAA in code page 1251, the introducer's byte; between two
    // commands it must neither end the first nor hide the second.
    auto f = Make(em_commands);
    f->SetEntryCodePage(1251);
    const QString text = QStringLiteral("\\iDE \u0404\u0404 ab \\iOD\\D5 \\iOK");
    f->EntryAM()->SetText(text);
    f->UpdateHexEntry(false);
    const TVRawPosInfo *records = f->GetItemPosInfo(-1);
    ASSERT_NE(records, nullptr);
    ASSERT_TRUE(QByteArray(reinterpret_cast<const char *>(f->EntryBytes().data()), int(f->EntryBytes().size()))
                    .contains("\xAA\xAA"))
        << "the character's byte goes out as data";

    // Every position: the walk over the records, as the search must answer.
    for (int p = 0; p <= int(text.size()); ++p) {
        int back = -1, forward = -1;
        for (int i = int(records->size()) - 1; i >= 0 && back < 0; --i)
            if ((*records)[size_t(i)].CommandStart >= 0 && (*records)[size_t(i)].CommandStart <= p)
                back = i;
        for (int i = 0; i < int(records->size()) && forward < 0; ++i)
            if ((*records)[size_t(i)].CommandStart >= p)
                forward = i;
        EXPECT_EQ(f->FindPosRecord(records, p, true), back) << p;
        EXPECT_EQ(f->FindPosRecord(records, p, false), forward) << p;
    }

    // The caret inside "\iOD\D5": that command is highlighted and sent.
    const int od = int(text.indexOf(QStringLiteral("\\iOD")));
    f->EntryAM()->SetCaretPos(od + 3);
    QByteArray sent;
    ASSERT_TRUE(f->SendCommandAtCaret([&](const QByteArray &bytes) {
        sent = bytes;
        return true;
    }));
    EXPECT_EQ(sent, QByteArray("\xAA" "OD\x00\x05", 5));
    EXPECT_EQ(f->LocatedTextStart(), od);
    // The caret in the first command: it runs up to "\iOD", the bytes of
    // no command included.
    f->EntryAM()->SetCaretPos(2);
    EXPECT_EQ(f->LocateCommandsAtCaret(false, -1, -1, false).left(4), QStringLiteral("\\iDE"));
    EXPECT_EQ(f->LocatedByteStart(), 0);
    EXPECT_EQ(f->LocatedTextStart(), 0);
}

// ------------------------------------------------------------ sending

TEST_F(ReadingTest, AllTextSelectedIsTheCompleteTextAndErrorsAskFirst)
{
    auto f = Make(em_commands);
    f->show();
    QList<QByteArray> sent;
    const auto send = [&](const QByteArray &bytes) {
        sent << bytes;
        return true;
    };
    f->EntryAM()->SetText(QStringLiteral("\\iDE \\iOD\\D5"));
    f->UpdateHexEntry(false);
    // Everything selected (Ctrl+A): sent whole, without the partial question.
    f->EntryAM()->SetSelection(0, f->EntryAM()->TextLength());
    EXPECT_TRUE(f->SelectionCoversAllCommands());
    EXPECT_TRUE(f->SendCommandText(send));
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join('|').toStdString();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.last(), QByteArray("\xAA" "DE\xAA" "OD\x00\x05", 8));
    // Parts: from inside the first command, short of the last character,
    // only the first command.
    for (const auto &[start, length] : {std::pair{1, 11}, std::pair{0, 11}, std::pair{0, 3}}) {
        f->EntryAM()->SetSelection(start, length);
        EXPECT_FALSE(f->SelectionCoversAllCommands()) << start << "+" << length;
    }

    // Two unknown commands: the question names them; No sends nothing.
    f->EntryAM()->SetText(QStringLiteral("\\iZZ \\iDE \\iQQQ"));
    ui.answers = {IDNO};
    sent.clear();
    EXPECT_FALSE(f->SendCommandText(send));
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts.last(),
              "Send commands with syntax errors?\fThe commands contain 2 syntax errors. Send anyway?");
    EXPECT_EQ(ui.keys.last(), "SendWithSyntaxErrors");
    EXPECT_EQ(ui.lastFlags, unsigned(MB_YESNO | MB_ICONEXCLAMATION));
    // A no is not remembered, even with the box ticked.
    TMyRegistry().WriteInteger(QStringLiteral("SendWithSyntaxErrors"), 1, QStringLiteral("Messages"));
    ui.answers = {IDNO};
    EXPECT_FALSE(f->SendCommandText(send));
    EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("SendWithSyntaxErrors"), -1, QStringLiteral("Messages")), 0);
    // Yes sends; a remembered yes (the box not shown) sends as well.
    for (int answer : {int(IDYES), int(ID_NOTSHOWN)}) {
        ui.answers = {answer};
        EXPECT_TRUE(f->SendCommandText(send));
    }
    EXPECT_EQ(sent.size(), 2);

    // At the caret only the command there counts: a good one asks nothing.
    ui.texts.clear();
    const int de = int(f->EntryAM()->Text().indexOf(QStringLiteral("\\iDE")));
    f->EntryAM()->SetCaretPos(de + 2);
    EXPECT_TRUE(f->SendCommandAtCaret(send));
    EXPECT_TRUE(ui.texts.isEmpty());
    EXPECT_EQ(sent.last(), QByteArray("\xAA" "DE"));
    f->EntryAM()->SetCaretPos(1);
    ui.answers = {IDNO};
    EXPECT_FALSE(f->SendCommandAtCaret(send));
    EXPECT_EQ(ui.texts.last(), "Send commands with syntax errors?\fThe commands contain 1 syntax error. Send anyway?");
    // The question left the highlight of the located command in place.
    EXPECT_GT(f->HighlightLength(), 0);
}

TEST_F(ReadingTest, TheMenusOfferTheSendActionsWithTheirKeys)
{
    auto f = Make(em_commands);
    f->show();
    QAction all(QStringLiteral("&Send Complete Command Text"));
    all.setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    QAction one(QStringLiteral("Send &Command at Caret Position"));
    int refreshed = 0;
    f->SetSendActions({&all, &one}, [&] { ++refreshed; });
    f->EntryAM()->SetText(QStringLiteral("\\iDE"));
    for (QMenu *menu : {f->BuildEditMenu(f->EntryAM()), f->BuildEditDropDown()}) {
        EXPECT_TRUE(menu->actions().contains(&all));
        EXPECT_TRUE(menu->actions().contains(&one));
        delete menu;
    }
    EXPECT_EQ(refreshed, 2);
    EXPECT_TRUE(all.isShortcutVisibleInContextMenu());
    // The response view's menu copies only.
    QMenu *response = f->BuildEditMenu(f->ResponseAM());
    EXPECT_FALSE(response->actions().contains(&all));
    delete response;
}

// ------------------------------------------------------------ bookmarks and hints

TEST_F(ReadingTest, EmptyingTheTextClearsTheBookmarks)
{
    auto f = Make(em_commands);
    f->Activate();
    TSyntaxMemo *entry = f->EntryAM();
    entry->SetText(QStringLiteral("\\iDE\r\n\\iDE\r\n\\iDE"));
    ASSERT_TRUE(entry->SetBookmark(0, 0));
    ASSERT_TRUE(entry->SetBookmark(3, entry->LineStartPos(2)));
    // A change that leaves text keeps them.
    entry->DeleteText(entry->LineStartPos(2), 1);
    EXPECT_EQ(f->CollectBookmarks().size(), 2u);
    entry->ExecuteCommand(mc_SelectAll);
    entry->ExecuteCommand(mc_Delete);
    ASSERT_TRUE(entry->IsEmpty());
    EXPECT_TRUE(f->CollectBookmarks().empty());
    EXPECT_EQ(entry->BookmarkPos(0), -1);
}

TEST_F(ReadingTest, FindReplaceAndEditButtonsCarryTheirHints)
{
    auto f = Make(em_commands);
    struct Case {
        const char *button;
        const char *title;
        QStringList notes;
    } cases[] = {
        {"FindAGB", "Find Text (Ctrl+F)", {"Find text in the current editor window."}},
        {"FindNextAGB", "Find Again (F3)", {"Find text again in the current editor window."}},
        {"ReplaceAGB", "Replace Text (Ctrl+R)", {"Replace text in the current editor window."}},
        {"EditDropDownAGB",
         "Editor Commands",
         {"Use miscellaneous editor commands.", "Please note the hotkeys to learn how to use the commands via keyboard."}},
    };
    for (const Case &c : cases) {
        auto *b = f->findChild<TGlowButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr) << c.button;
        EXPECT_EQ(b->OfficeHint().Title, QString::fromLatin1(c.title));
        EXPECT_EQ(b->OfficeHint().Notes, c.notes);
    }
}

// The screen lines of the response view's first line (of the whole text
// when asked for, line ends included): where each begins, found from the
// places the component draws the characters at.
std::vector<int> ScreenLineStarts(TSyntaxMemo *memo, bool wholeText = false)
{
    using B = QsciScintillaBase;
    std::vector<int> starts;
    const long end = wholeText ? memo->SendScintilla(B::SCI_GETLENGTH) : memo->SendScintilla(B::SCI_GETLINEENDPOSITION, 0UL);
    long y = memo->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, 0L);
    for (long p = 1; p < end; ++p) {
        const long py = memo->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, p);
        if (py != y)
            starts.push_back(int(p));
        y = py;
    }
    return starts;
}

// The same as ReplyWrapPoints gives it, line by line.
std::vector<int> ExpectedScreenLineStarts(const QString &text, int columns)
{
    std::vector<int> starts;
    const int size = int(text.size());
    int start = 0;
    for (;;) {
        int end = start;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        for (int b : ReplyWrapPoints(text.mid(start, end - start), columns - 1))
            starts.push_back(start + b);
        if (end >= size)
            return starts;
        if (text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
        if (start < size)
            starts.push_back(start);
    }
}

// A long reply in a narrow response view breaks where ReplyWrapPoints says
// for the view's columns, so no bracketed reply text is split, at every
// width and zoom, and the twin styles that carry the breaks look like the
// styles they stand for.
TEST_F(ReadingTest, ResponseViewBreaksLinesBetweenReplyTexts)
{
    using B = QsciScintillaBase;
    QByteArray acks(70, char(6));
    QByteArray mixed;
    for (int i = 0; i < 12; ++i)
        mixed += QByteArray("\x06OK\x17\x01\x15 \x19\x11", 9);
    const struct {
        const char *name;
        QByteArray reply;
    } replies[] = {{"acks", acks}, {"mixed", mixed}};
    const int widths[] = {150, 233, 317};
    const int zooms[] = {0, 3};

    auto f = Make(em_commands);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    TSyntaxMemo *view = f->ResponseAM();
    for (const auto &r : replies) {
        f->ClearResponse();
        f->AppendResponse(r.reply);
        const QString text = view->Text();
        for (int zoom : zooms) {
            f->ZoomMemo(view, zoom - f->MemoZoom(view));
            for (int width : widths) {
                SCOPED_TRACE(testing::Message() << r.name << ", zoom " << zoom << ", width " << width);
                view->setFixedWidth(width);
                std::vector<int> expected;
                const bool settled = WaitFor(
                    [&] {
                        const int columns = f->ReplyViewColumns();
                        expected = ReplyWrapPoints(text, columns - 1);
                        return columns > 4 && ScreenLineStarts(view) == expected;
                    },
                    3000);
                ASSERT_FALSE(expected.empty()) << "the view is narrow enough to wrap";
                EXPECT_TRUE(settled);
                const std::vector<int> starts = ScreenLineStarts(view);
                EXPECT_EQ(starts, expected);
                EXPECT_EQ(view->SendScintilla(B::SCI_WRAPCOUNT, 0UL), long(expected.size() + 1));
                for (int s : starts) {
                    const QString before = text.left(s);
                    EXPECT_EQ(before.count(u'['), before.count(u']')) << "a screen line starts inside a reply text at " << s;
                }
            }
        }
        // Every character drawn in the colours and font of its own style.
        for (long p = 0; p < long(text.size()); ++p) {
            const long style = view->SendScintilla(B::SCI_GETSTYLEAT, (unsigned long)p) & 0xFF;
            const long base = style >= 128 ? style - 128 : style;
            for (int attribute : {B::SCI_STYLEGETFORE, B::SCI_STYLEGETBACK, B::SCI_STYLEGETBOLD, B::SCI_STYLEGETSIZE})
                EXPECT_EQ(view->SendScintilla(attribute, (unsigned long)style), view->SendScintilla(attribute, (unsigned long)base))
                    << r.name << " at " << p;
            EXPECT_EQ(f->ResponseLexer()->StyleName(int(style)), f->ResponseLexer()->StyleName(int(base)));
        }
    }
}

// What a response view shows: its screen lines, its rows, its scroll
// range and its pixels at the top and at the bottom.
struct TShownReply {
    std::vector<int> starts;
    long rows = 0;
    int scrollMaximum = 0;
    QImage top, bottom;
    bool operator==(const TShownReply &) const = default;
};

TShownReply ShownReply(TSyntaxMemo *view)
{
    using B = QsciScintillaBase;
    TShownReply r;
    r.starts = ScreenLineStarts(view, true);
    for (int line = 0; line < view->lines(); ++line)
        r.rows += view->SendScintilla(B::SCI_WRAPCOUNT, (unsigned long)line);
    r.scrollMaximum = view->verticalScrollBar()->maximum();
    view->verticalScrollBar()->setValue(0);
    r.top = view->viewport()->grab().toImage();
    view->verticalScrollBar()->setValue(r.scrollMaximum);
    r.bottom = view->viewport()->grab().toImage();
    view->verticalScrollBar()->setValue(0);
    return r;
}

// Every break ReplyWrapPoints gives for the view's lines starts or ends a
// twin style: the view's breaks are set for its whole text.
bool TwinBreaksApplied(TEditFrame *f)
{
    using B = QsciScintillaBase;
    TSyntaxMemo *view = f->ResponseAM();
    const int columns = f->ReplyViewColumns();
    if (columns <= 4)
        return false;
    for (int line = 0; line < view->lines(); ++line) {
        const long from = view->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)line);
        const long to = view->SendScintilla(B::SCI_GETLINEENDPOSITION, (unsigned long)line);
        for (int b : ReplyWrapPoints(view->text(int(from), int(to)), columns - 1)) {
            const long at = view->SendScintilla(B::SCI_POSITIONRELATIVECODEUNITS, (unsigned long)from, long(b));
            if (view->SendScintilla(B::SCI_GETSTYLEAT, (unsigned long)at) ==
                view->SendScintilla(B::SCI_GETSTYLEAT, (unsigned long)(at - 1)))
                return false;
        }
    }
    return true;
}

// A reply fed in pieces of every size, with an event round after each as
// the link delivers them, shows the same rows, scroll range and pixels as
// the same reply given at once: on one line and on several. Bytes shown as
// a bare line end (a CR, then an LF in the next byte) or as a character
// beyond 16 bits need not be laid out as the whole reply is, but the text
// and the breaks of every piece after them stay right.
TEST_F(ReadingTest, AReplyFedInPiecesShowsWhatTheWholeReplyShows)
{
    QByteArray oneLine;
    for (int i = 0; i < 12; ++i)
        oneLine += QByteArray("\x06OK\x17\x01\x15 \x19\x11", 9);
    QByteArray lines;
    for (int i = 0; i < 14; ++i) {
        lines += QByteArray("\x06OK\x17\x01\x15 \x19\x11", 9);
        if (i % 5 == 4)
            lines += '\n';
    }
    QByteArray odd;
    for (int i = 0; i < 12; ++i) {
        odd += QByteArray("\x06O\x02K\x17\x01\x15 \x19\x11", 10);
        if (i % 4 == 3)
            odd += QByteArray("\x0D\x0B", 2);
    }
    const struct {
        const char *name;
        QByteArray reply;
        bool shownAsWhole;
    } replies[] = {{"one line", oneLine, true}, {"several lines", lines, true}, {"odd texts", odd, false}};
    const auto byteText = [](uint8_t byte) {
        switch (byte) {
        case 0x0A: return QStringLiteral("\r\n");
        case 0x0D: return QStringLiteral("\r");
        case 0x0B: return QStringLiteral("\n");
        case 0x02: return QString::fromUcs4(U"\U0001D400");
        default: return DefaultReplyByteText(byte);
        }
    };
    auto whole = Make(em_commands);
    auto pieces = Make(em_commands);
    for (TEditFrame *f : {whole.get(), pieces.get()}) {
        f->ReplyByteText = byteText;
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        f->ResponseAM()->setFixedWidth(232);
    }
    for (const auto &r : replies) {
        SCOPED_TRACE(r.name);
        whole->ClearResponse();
        whole->AppendResponse(r.reply);
        ASSERT_TRUE(WaitFor([&] { return TwinBreaksApplied(whole.get()); }));
        const TShownReply expected = ShownReply(whole->ResponseAM());
        ASSERT_GT(expected.rows, whole->ResponseAM()->lines()) << "the reply wraps";
        for (qsizetype size = 1; size <= r.reply.size(); ++size) {
            SCOPED_TRACE(testing::Message() << "pieces of " << size);
            pieces->ClearResponse();
            for (qsizetype n = size; n < r.reply.size() + size; n += size) {
                pieces->AppendResponse(r.reply.left(std::min(n, r.reply.size())));
                // Drawn before the events that follow the append.
                pieces->ResponseAM()->viewport()->repaint();
                QCoreApplication::processEvents();
            }
            ASSERT_EQ(pieces->ResponseAM()->Text(), whole->ResponseAM()->Text());
            if (!r.shownAsWhole) {
                ASSERT_TRUE(WaitFor([&] { return TwinBreaksApplied(pieces.get()); }));
                continue;
            }
            TShownReply shown;
            WaitFor([&] { return (shown = ShownReply(pieces->ResponseAM())) == expected; });
            EXPECT_EQ(shown.starts, expected.starts);
            EXPECT_EQ(shown.rows, expected.rows);
            EXPECT_EQ(shown.scrollMaximum, expected.scrollMaximum);
            EXPECT_TRUE(shown.top == expected.top) << "the top of the view";
            EXPECT_TRUE(shown.bottom == expected.bottom) << "the bottom of the view";
            if (!(shown == expected))
                break;
        }
    }
}

// A reply that arrives piece by piece, over several lines, breaks as one
// that came at once, and again after the view was cleared.
TEST_F(ReadingTest, AGrowingReplyBreaksAsAWholeOne)
{
    auto f = Make(em_commands);
    // Line ends as the view keeps them.
    f->ReplyByteText = [](uint8_t byte) { return byte == 0x0A ? QStringLiteral("\r\n") : DefaultReplyByteText(byte); };
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    TSyntaxMemo *view = f->ResponseAM();
    view->setFixedWidth(233);
    QByteArray reply;
    for (int i = 0; i < 24; ++i) {
        reply += QByteArray("\x06OK\x17\x01\x15 \x19\x11", 9);
        if (i % 5 == 4)
            reply += '\n';
    }
    const auto settles = [&](const char *when) {
        SCOPED_TRACE(when);
        std::vector<int> expected;
        const bool settled = WaitFor(
            [&] {
                const int columns = f->ReplyViewColumns();
                expected = ExpectedScreenLineStarts(view->Text(), columns);
                return columns > 4 && ScreenLineStarts(view, true) == expected;
            },
            3000);
        EXPECT_TRUE(settled);
        EXPECT_EQ(ScreenLineStarts(view, true), expected) << view->Text().toStdString();
    };
    f->ClearResponse();
    for (qsizetype size = 23; size < reply.size() + 23; size += 23) {
        f->AppendResponse(reply.left(std::min(size, reply.size())));
        settles(QByteArray::number(size).constData());
    }
    EXPECT_GT(view->lines(), 4);
    f->ClearResponse();
    f->AppendResponse(reply.mid(9));
    settles("after clearing");
}

// The rows a response view shows: those the component counts for each of
// its lines (from which it places the lines and sizes the scroll range),
// those its layout of each line has, the rows of the view that hold text,
// and the view's pixels.
struct TReplyRows {
    std::vector<long> counted, laidOut;
    int inked = 0;
    QImage pixels;
    bool operator==(const TReplyRows &) const = default;
};

TReplyRows ReplyRows(TSyntaxMemo *view)
{
    using B = QsciScintillaBase;
    TReplyRows r;
    for (int line = 0; line < view->lines(); ++line) {
        r.counted.push_back(view->SendScintilla(B::SCI_VISIBLEFROMDOCLINE, (unsigned long)(line + 1)) -
                            view->SendScintilla(B::SCI_VISIBLEFROMDOCLINE, (unsigned long)line));
        r.laidOut.push_back(view->SendScintilla(B::SCI_WRAPCOUNT, (unsigned long)line));
    }
    r.pixels = view->viewport()->grab().toImage();
    const int rowHeight = int(view->SendScintilla(B::SCI_TEXTHEIGHT, 0UL));
    for (int top = 0; rowHeight > 0 && top + rowHeight <= r.pixels.height(); top += rowHeight) {
        bool ink = false;
        for (int y = top; y < top + rowHeight && !ink; ++y)
            for (int x = 0; x < r.pixels.width() && !ink; ++x)
                ink = qGray(r.pixels.pixel(x, y)) < 96;
        r.inked += ink ? 1 : 0;
    }
    return r;
}

std::ostream &operator<<(std::ostream &out, const TReplyRows &r)
{
    out << "counted";
    for (long n : r.counted)
        out << ' ' << n;
    out << ", laid out";
    for (long n : r.laidOut)
        out << ' ' << n;
    return out << ", " << r.inked << " rows of text";
}

// Whatever brought a reply into a response view, it shows the rows of the
// same reply given at once to a fresh view of the same width and zoom: the
// component counts each line's rows as its layout breaks the line, draws
// every row and no empty one. The view is drawn after each step, before
// the events that follow it, as a window may be.
TEST_F(ReadingTest, AReplyShowsTheRowsOfAFreshViewWhateverBroughtItThere)
{
    const QByteArray acks(40, char(6));
    const QByteArray lines = QByteArray(40, char(6)) + "\n" + QByteArray(60, char(6));
    const auto lineEnds = [](uint8_t byte) { return byte == 0x0A ? QStringLiteral("\r\n") : DefaultReplyByteText(byte); };
    using TStep = std::function<void(TEditFrame *)>;
    const auto append = [](QByteArray reply) { return TStep([reply](TEditFrame *f) { f->AppendResponse(reply); }); };
    const auto width = [](int w) { return TStep([w](TEditFrame *f) { f->ResponseAM()->setFixedWidth(w); }); };
    const auto zoom = [](int step) { return TStep([step](TEditFrame *f) { f->ZoomMemo(f->ResponseAM(), step); }); };
    const TStep clear = [](TEditFrame *f) { f->ClearResponse(); };
    const struct {
        const char *name;
        int startWidth;
        std::vector<TStep> steps;
        QByteArray reply;
        int width, zoom;
        bool lineEnds;
    } cases[] = {
        {"first reply", 232, {append(acks)}, acks, 232, 0, false},
        {"sent again after a clear", 232, {append(acks), clear, append(acks)}, acks, 232, 0, false},
        {"grown", 232, {append(acks.left(17)), append(acks)}, acks, 232, 0, false},
        {"wider", 148, {append(acks), width(232)}, acks, 232, 0, false},
        {"narrower", 232, {append(acks), width(148)}, acks, 148, 0, false},
        {"right after a widening", 148, {width(232), append(acks.left(19))}, acks.left(19), 232, 0, false},
        {"right after a narrowing", 232, {width(148), append(acks.left(19))}, acks.left(19), 148, 0, false},
        {"zoomed", 232, {append(acks), zoom(2)}, acks, 232, 2, false},
        {"second line in two pieces", 232, {append(lines.left(61)), append(lines)}, lines, 232, 0, true},
    };
    const auto makeView = [&](int w, bool ends, const QByteArray &reply = {}, int zoomed = 0) {
        auto f = Make(em_commands);
        f->resize(900, 900);
        if (ends)
            f->ReplyByteText = lineEnds;
        f->ZoomMemo(f->ResponseAM(), zoomed);
        f->ResponseAM()->setFixedWidth(w);
        if (!reply.isEmpty())
            f->AppendResponse(reply);
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        f->SetResponseHeight(520);
        EXPECT_TRUE(WaitFor([&] { return f->ResponseAM()->viewport()->width() < w && f->ReplyViewColumns() > 4; }));
        return f;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reference: the reply given at once to a fresh view, wrapped
        // anew as a whole once its breaks are set, so that its rows follow
        // from those breaks whenever the component wrapped it before.
        auto fresh = makeView(c.width, c.lineEnds, c.reply, c.zoom);
        ASSERT_TRUE(WaitFor([&] { return TwinBreaksApplied(fresh.get()); }));
        fresh->ResponseAM()->SendScintilla(QsciScintillaBase::SCI_SETWRAPMODE, long(QsciScintillaBase::SC_WRAP_NONE));
        fresh->ResponseAM()->SendScintilla(QsciScintillaBase::SCI_SETWRAPMODE, long(QsciScintillaBase::SC_WRAP_WORD));
        TReplyRows expected, before;
        WaitFor([&] {
            before = std::exchange(expected, ReplyRows(fresh->ResponseAM()));
            return expected == before && expected.counted == expected.laidOut && TwinBreaksApplied(fresh.get());
        });
        ASSERT_EQ(expected.counted, expected.laidOut) << expected;
        ASSERT_GT(expected.inked, int(expected.counted.size())) << "the reply wraps";

        auto f = makeView(c.startWidth, c.lineEnds);
        for (const TStep &step : c.steps) {
            step(f.get());
            f->ResponseAM()->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(f->ResponseAM()->Text(), fresh->ResponseAM()->Text());
        TReplyRows shown;
        WaitFor([&] { return (shown = ReplyRows(f->ResponseAM())) == expected; });
        EXPECT_EQ(shown.counted, expected.counted) << shown;
        EXPECT_EQ(shown.laidOut, expected.laidOut) << shown;
        EXPECT_EQ(shown.inked, expected.inked) << shown;
        EXPECT_TRUE(shown.pixels == expected.pixels) << "the view's pixels";
    }
}
