// The Java editor's keys offscreen: completion over a class list made by
// the build's tool from a fixture library, the user's own sources, the
// pairing of brackets and quotes, templates by Space and by menu, Tab,
// and the caret's status text.
#include "java/editor/JavaClassList.h"
#include "java/editor/JavaCompletionPopup.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaIDECore.h"
#include "tests/java/JavaLibraryFixture.h"
#include "tests/java/RunningDebugSession.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/HtmlListBox.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using vylatest::WaitUntil;

// gtest uses this overload to print QString values in failure messages as quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Keeps the first ';'-separated cell of each class-list line, for example "vyla.Display;class;…"
// gives "vyla.Display".
QStringList Names(const QStringList &lines)
{
    QStringList names;
    for (const QString &l : lines)
        names << l.section(';', 0, 0);
    return names;
}

// Builds one editor frame on a stopped session, reading the fixture class list from a temporary
// folder. TJavaClassList is a single shared instance, so the destructor clears its path. Otherwise
// later tests would go on reading this folder after it is deleted.
struct KeysFixture {
    QTemporaryDir dir;
    javatest::RunningSession session;
    TJavaSourceFrame frame{session};
    TSyntaxMemo *memo = frame.Memo();
    TJavaCompletionPopup *popup = frame.CompletionPopup();

    KeysFixture()
    {
        session.running = false;
        javatest::MakeFixtureClassList(dir.path());
        TJavaClassList::Instance().SetPath(dir.path() + "/JavaLib/ClassList.txt");
        frame.resize(700, 400);
        frame.show();
        frame.activateWindow();
        memo->setFocus();
        // Tests later check that the memo keeps the focus while the pop-up shows, so it must hold
        // the focus before they start.
        WaitUntil([&] { return memo->hasFocus(); }, 5000);
    }
    ~KeysFixture() { TJavaClassList::Instance().SetPath(QString()); }

    // The text typed at the end, as keys.
    void Type(const QString &text)
    {
        // One click per character, so each key gets its own handling: pairing, filtering or
        // type-over.
        for (QChar c : text)
            QTest::keyClicks(memo, QString(c));
    }
    void SetText(const QString &text, int caret = -1)
    {
        // Any pop-up left from a previous case is closed first; a caret of -1 puts the caret at
        // the end of the text.
        frame.CloseCompletionPopup();
        frame.LoadText(text);
        memo->SetCaretPos(caret < 0 ? memo->TextLength() : caret);
    }
    bool Complete()
    {
        QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
        // Returns false when the pop-up is not visible within 3 s; callers assert on it.
        return WaitUntil([&] { return frame.IsCompletionPopupVisible(); }, 3000);
    }
    QStringList Listed() const
    {
        QStringList lines;
        const QStringList items = popup->List()->Items();
        for (const QString &item : items)
            lines << item.section("<!-- ", 1).section(" -->", 0, 0);
        return Names(lines);
    }
};

} // namespace

TEST(JavaCompletionKeys, CtrlSpaceListsTheNextLevelAndAcceptsEntries)
{
    KeysFixture f;
    // A package and its dot: its classes and packages, shown without it.
    f.SetText("x = vyla.");
    ASSERT_TRUE(f.Complete());
    EXPECT_EQ(f.Listed(), QStringList({"vyla.Display", "vyla.io"}));
    // The shown text drops the package already typed: "Display", not "vyla.Display".
    EXPECT_TRUE(f.popup->List()->Items().first().contains(">Display</FONT>"));
    EXPECT_FALSE(f.popup->List()->Items().first().contains(">vyla.Display</FONT>"));
    EXPECT_TRUE(f.memo->hasFocus()) << "the pop-up never takes the focus";

    // Typing on filters; a method with two typed parameters goes in with
    // the names, the first one selected.
    f.Type("Display.ge");
    // The list is polled until only getPixel is left after filtering on the typed keys.
    ASSERT_TRUE(WaitUntil([&] { return f.Listed() == QStringList{"vyla.Display.getPixel(int x, int y)"}; }, 3000))
        << f.Listed().join(",").toStdString();
    QTest::keyClick(f.memo, Qt::Key_Return);
    // Parameters go in by their names, without their types.
    EXPECT_EQ(f.memo->Text(), "x = vyla.Display.getPixel(x, y)");
    EXPECT_EQ(f.memo->selectedText(), "x");
    EXPECT_FALSE(f.frame.IsCompletionPopupVisible());

    // The typed part in the wrong case takes the entry's case.
    f.SetText("vyla.DIS");
    ASSERT_TRUE(f.Complete());
    QTest::keyClick(f.memo, Qt::Key_Return);
    EXPECT_EQ(f.memo->Text(), "vyla.Display");

    // Ctrl+Enter on a class: the rest and a dot, the list goes on; "." on
    // a method inserts it and closes.
    f.SetText("vyla.Dis");
    ASSERT_TRUE(f.Complete());
    QTest::keyClick(f.memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f.memo->Text(), "vyla.Display.");
    ASSERT_TRUE(f.frame.IsCompletionPopupVisible());
    // The class's members: the field, the constructor, then the methods.
    EXPECT_EQ(f.Listed(), QStringList({"vyla.Display.WIDTH", "vyla.Display.Display(int mode)",
                                       "vyla.Display.getPixel(int x, int y)", "vyla.Display.setPixel(int x, int y)"}));
    // Up on the first wraps to the last, Down on the last to the first.
    EXPECT_EQ(f.popup->Selected(), 0);
    QTest::keyClick(f.memo, Qt::Key_Up);
    EXPECT_EQ(f.popup->Selected(), 3);
    QTest::keyClick(f.memo, Qt::Key_Down);
    EXPECT_EQ(f.popup->Selected(), 0);
    QTest::keyClick(f.memo, Qt::Key_End);
    EXPECT_EQ(f.popup->Selected(), 3);
    // Shift+Home is the editor's: the caret goes, the list stays.
    const int caret = f.memo->CaretPos();
    QTest::keyClick(f.memo, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(f.popup->Selected(), 3);
    EXPECT_NE(f.memo->SelLength(), 0);
    // The caret goes back to where it was and the last entry is selected again, so "." inserts
    // setPixel at the original place.
    f.memo->SetCaretPos(caret);
    f.popup->Select(3);
    QTest::keyClick(f.memo, Qt::Key_Period);
    EXPECT_EQ(f.memo->Text(), "vyla.Display.setPixel(x, y)");
    EXPECT_FALSE(f.frame.IsCompletionPopupVisible());

    // Esc closes.
    f.SetText("hw.");
    ASSERT_TRUE(f.Complete());
    QTest::keyClick(f.memo, Qt::Key_Escape);
    EXPECT_FALSE(f.frame.IsCompletionPopupVisible());
    EXPECT_EQ(f.memo->Text(), "hw.");
}

TEST(JavaCompletionKeys, NothingTypedOffersTheFamilyClassesAfterABlankOnly)
{
    KeysFixture f;
    struct Case {
        QString text;
        bool opens;
    } cases[] = {{"int a = ", true}, {"call(", true}, {"a\r\n", true}, {"\t", true}, {"a = b;", false}, {"", false}};
    for (const Case &c : cases) {
        f.SetText(c.text);
        if (!c.opens) {
            QTest::keyClick(f.memo, Qt::Key_Space, Qt::ControlModifier);
            // Pending events are processed, so a pop-up that was going to open would show before
            // the check.
            vylatest::Drain();
            EXPECT_FALSE(f.frame.IsCompletionPopupVisible()) << c.text.toStdString();
            continue;
        }
        ASSERT_TRUE(f.Complete()) << c.text.toStdString();
        // With nothing typed, one class from each package is listed: vyla.Display and
        // vyla.io.Port.
        EXPECT_EQ(f.Listed(), QStringList({"vyla.Display", "vyla.io.Port"})) << c.text.toStdString();
    }
}

TEST(JavaCompletionKeys, ListWidthsComeFromTheListFont)
{
    KeysFixture f;
    f.SetText("vyla.io.Port.");
    ASSERT_TRUE(f.Complete());
    const QFontMetrics metrics(f.popup->List()->font());
    // With a single item, the widest text is that entry, so its indent column is its advance in
    // the list's font plus 60 pixels.
    const int column = metrics.horizontalAdvance("vyla.io.Port.read(int address, int count)") + 60;
    ASSERT_EQ(f.popup->List()->Items().size(), 1);
    EXPECT_TRUE(f.popup->List()->Items().first().contains(QStringLiteral("</FONT><ind x=\"%1\">").arg(column)));
    // The pop-up lies on the caret's screen.
    const QRect area = f.frame.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(f.popup->geometry())) << f.popup->geometry().x() << "," << f.popup->geometry().y();
    // No help service: no help button.
    EXPECT_FALSE(f.popup->HelpButton()->isVisible());
    f.popup->CloseButton()->click();
    EXPECT_FALSE(f.frame.IsCompletionPopupVisible());
}

// Near the right edge of each screen, the second one too, the list opens
// to the left of the caret and stays on the caret's screen.
TEST(JavaCompletionKeys, ThePopupStaysOnTheCaretsScreenAtItsRightEdge)
{
    KeysFixture f;
    for (QScreen *screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect area = screen->availableGeometry();
        f.frame.CloseCompletionPopup();
        // The frame's right edge sits 10 px inside the screen's usable right edge, 100 px below
        // its top.
        f.frame.move(area.right() - f.frame.frameGeometry().width() - 10, area.top() + 100);
        // The move is only done once the frame reports this screen as its own.
        ASSERT_TRUE(WaitUntil([&] { return f.frame.screen() == screen; }, 5000));
        // Forty leading blanks push the caret toward the right edge.
        f.SetText(QString(40, QLatin1Char(' ')) + "vyla.io.Port.");
        // The caret's global x: Scintilla gives the x of the caret's byte position in viewport
        // coordinates, which is then mapped to the screen.
        const int caretX = f.memo->viewport()->mapToGlobal(QPoint(f.memo->SendScintilla(
                                                                      QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL,
                                                                      long(f.memo->ByteOfPos(f.memo->CaretPos()))),
                                                                  0))
                               .x();
        ASSERT_TRUE(f.Complete());
        const QRect popup = f.popup->geometry();
        EXPECT_TRUE(area.contains(popup)) << popup.x() << "," << popup.y() << " " << popup.width() << "x"
                                          << popup.height() << " on " << area.x() << "," << area.width();
        // The list must open to the left only when it would not fit to the right of the caret
        // within a 50 px margin.
        if (caretX + popup.width() > area.right() - 50) {
            EXPECT_LT(popup.left(), caretX) << "opens to the left";
        }
    }
    f.frame.CloseCompletionPopup();
}

TEST(JavaCompletionKeys, AClassListMadeAfterAFailedRequestIsRead)
{
    KeysFixture f;
    // The file does not exist yet, so the first request finds no list.
    TJavaClassList::Instance().SetPath(f.dir.path() + "/later/ClassList.txt");
    f.SetText("vyla.");
    QTest::keyClick(f.memo, Qt::Key_Space, Qt::ControlModifier);
    vylatest::Drain();
    EXPECT_FALSE(f.frame.IsCompletionPopupVisible());
    // 8-bit text in the ANSI code page (1252 here); an entry gives back its
    // line as it stands, whatever its cells had to escape.
    javatest::WriteFixtureFile(f.dir.path() + "/later/ClassList.txt",
                               "vyla.Late;class;vyla.Late;Ring<\xB5" "s>\r\nshort;line\r\n");
    ASSERT_TRUE(f.Complete());
    EXPECT_EQ(f.Listed(), QStringList{"vyla.Late"});
    // The selected line comes back decoded, with µ intact, while the shown item escapes < and > as
    // HTML entities. The two-cell line is not listed.
    EXPECT_EQ(f.popup->SelectedLine(), QString::fromUtf8("vyla.Late;class;vyla.Late;Ring<\u00B5s>"));
    EXPECT_TRUE(f.popup->List()->Items().first().contains(QString::fromUtf8("Ring&lt;\u00B5s&gt;")))
        << f.popup->List()->Items().first().toStdString();
}

TEST(JavaCompletionKeys, HelpOpensTheEntrysPage)
{
    KeysFixture f;
    QStringList shown;
    // JavaHelpService is a global hook; Reset puts it back to nullptr even when an assertion
    // leaves the test early.
    JavaHelpService() = [&](const QString &folder, const QString &page) { shown << folder + page; };
    struct Reset {
        ~Reset() { JavaHelpService() = nullptr; }
    } reset;
    f.SetText("vyla.Dis");
    ASSERT_TRUE(f.Complete());
    EXPECT_TRUE(f.popup->HelpButton()->isVisible());
    f.popup->HelpButton()->click();
    // With the pop-up closed: the name around the caret; a field has none.
    f.SetText("x = vyla.Display.getPixel(1, 2);", 20);
    f.frame.ShowCompletionDocumentation();
    f.SetText("x = vyla.Display.WIDTH;", 20);
    f.frame.ShowCompletionDocumentation();
    EXPECT_EQ(shown, QStringList({"JavaDocumentation/vyla/Display/class-summary", "JavaDocumentation/vyla/Display/getPixel"}));
}

TEST(JavaCompletionKeys, UserSourcesAreOfferedAndHelpShowsTheirLine)
{
    QTemporaryDir dir;
    javatest::MakeFixtureClassList(dir.path());
    TJavaClassList::Instance().SetPath(dir.path() + "/JavaLib/ClassList.txt");
    // A full IDE with a tab is used here instead of KeysFixture, so the open tab's text is offered
    // as a source.
    TJavaIDECore core;
    QWidget host;
    host.resize(900, 600);
    auto *ide = new TJavaIDE(core, &host);
    ide->Site()->show();
    host.show();
    host.activateWindow();
    TJavaTab *tab = ide->Tabs()->NewJavaTab();
    ASSERT_TRUE(tab);
    TSyntaxMemo *memo = tab->GetMemo();
    memo->SetText("public class Motor {\r\n\tpublic void run() {}\r\n}\r\n");
    memo->setFocus();
    WaitUntil([&] { return memo->hasFocus(); }, 5000);
    // A method added to the open tab, not saved.
    memo->InsertText(memo->LineEndPos(1), "\r\n\tpublic int speedOf(int wheel, int gear) { return 0; }");
    memo->InsertText(memo->TextLength(), "Motor.sp");
    memo->SetCaretPos(memo->TextLength());
    ASSERT_TRUE(memo->hasFocus());
    QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return tab->Frame()->IsCompletionPopupVisible(); }, 3000))
        << TJavaClassList::Instance().Lines().join("\n").toStdString();
    // A user method's line fills only the name with its signature, the kind and the return type;
    // the other cells stay empty.
    EXPECT_EQ(tab->Frame()->CompletionPopup()->SelectedLine(), "Motor.speedOf(int wheel, int gear);method;;int;;;");
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_TRUE(memo->Text().endsWith("Motor.speedOf(wheel, gear)"));
    // F1 on it shows its declaration's line.
    memo->SetCaretPos(memo->TextLength() - 14);
    tab->Frame()->ShowCompletionDocumentation();
    EXPECT_EQ(memo->LineOfPos(memo->CaretPos()), 2);
    delete ide;
    // The shared class-list path is cleared by hand, since no KeysFixture destructor does it here.
    TJavaClassList::Instance().SetPath(QString());
}

TEST(JavaEditorKeys, TypedCharactersPairAndTypeOver)
{
    KeysFixture f;
    struct Case {
        const char *what;
        QString text;
        int caret;
        QString typed, expected;
        int expectedCaret;
    } cases[] = {
        {"( at a line end", "f\r\nx", 1, "(", "f()\r\nx", 2},
        {") types over", "f\r\nx", 1, "()", "f()\r\nx", 3},
        {"( inside a word", "ab", 1, "(", "a(b", 2},
        {"( after a name at the text's end", "f", 1, "(", "f(", 2},
        {"quote after a backslash", "s = \\\r\n", 5, "\"", "s = \\\"\r\n", 6},
        {"quote after a quote at a line end", "s = \"\r\n", 5, "\"", "s = \"\"\r\n", 6},
        {"brace after a blank", "if (a) \r\n", 7, "{", "if (a) {}\r\n", 8},
        {"quotes around a word", "x = \r\n", 4, "\"ab\"", "x = \"ab\"\r\n", 8},
    };
    for (const Case &c : cases) {
        f.SetText(c.text, c.caret);
        f.Type(c.typed);
        EXPECT_EQ(f.memo->Text(), c.expected) << c.what;
        EXPECT_EQ(f.memo->CaretPos(), c.expectedCaret) << c.what;
    }
}

TEST(JavaEditorKeys, SpaceExpandsTemplatesWhereCodeIsWritten)
{
    KeysFixture f;
    // At an indented line end: the template at the word's column and a
    // blank after its last line.
    f.SetText("\tvoid f() {\r\n\t\tfor");
    QTest::keyClick(f.memo, Qt::Key_Space);
    // The template is indented at the word's column. The caret ends right after "for (int ", with
    // nothing selected.
    EXPECT_EQ(f.memo->Text(), "\tvoid f() {\r\n\t\tfor (int i = 0; i < 10; i++)\r\n\t\t{\r\n\t\t\r\n\t\t} ");
    EXPECT_EQ(f.memo->selectedText(), "");
    EXPECT_EQ(f.memo->CaretPos(), int(QString("\tvoid f() {\r\n\t\tfor (int ").size()));
    // Column 8 with tab width 3: two tabs and a blank.
    f.SetText("a = 1; if");
    QTest::keyClick(f.memo, Qt::Key_Space);
    EXPECT_TRUE(f.memo->Text().startsWith("a = 1; if (true)\r\n\t\t {\r\n")) << f.memo->Text().toStdString();

    struct Case {
        const char *what;
        QString text;
        int caret;
    } none[] = {
        {"in a block comment", "/* for", -1},
        {"after a line comment", "x(); // for", -1},
        {"text after the caret", "for x", 3},
        {"MainClass", "MainClass", -1},
        {"no such template", "fork", -1},
    };
    for (const Case &c : none) {
        f.SetText(c.text, c.caret);
        const QString before = f.memo->Text();
        // Where no template applies, Space only inserts itself at the caret.
        const int caret = f.memo->CaretPos();
        QTest::keyClick(f.memo, Qt::Key_Space);
        EXPECT_EQ(f.memo->Text(), QString(before).insert(caret, ' ')) << c.what;
    }
}

TEST(JavaEditorKeys, TabIndentsASelectionAndTheMenuInsertsTemplates)
{
    KeysFixture f;
    f.SetText("a();\r\nb();\r\n", 2);
    QTest::keyClick(f.memo, Qt::Key_Tab);
    // With no selection, Tab inserts a tab at the caret.
    EXPECT_EQ(f.memo->Text(), "a(\t);\r\nb();\r\n");
    // The selection runs from offset 0 into the second line, so Tab indents both lines.
    f.memo->SetSelection(0, 8);
    QTest::keyClick(f.memo, Qt::Key_Tab);
    EXPECT_EQ(f.memo->Text(), "\ta(\t);\r\n\tb();\r\n");

    // Ctrl+Alt+Space: the templates by description, sorted.
    f.SetText("\t\r\n", 1);
    QTest::keyClick(f.memo, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
    QMenu *menu = f.frame.TemplateMenu();
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    // Nine templates, sorted by description without regard to case.
    EXPECT_EQ(texts.size(), 9);
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(),
                               [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));
    for (QAction *a : menu->actions())
        if (a->text() == "Insert Try Catch clause")
            a->trigger();
    menu->close();
    // The template is indented to the tab the caret stood after.
    EXPECT_EQ(f.memo->Text(), "\ttry\r\n\t{\r\n\t\t\r\n\t}\r\n\tcatch(Exception exc)\r\n\t{\r\n\t}\r\n");
}

TEST(JavaEditorKeys, StatusShowsLineAndVisualColumn)
{
    KeysFixture f;
    f.SetText("\tx = 1;\r\nab", 0);
    QLabel *status = f.frame.StatusPanel(0);
    EXPECT_TRUE(WaitUntil([&] { return status->text() == " Line 1 Column 1"; }, 3000)) << status->text().toStdString();
    f.memo->SetCaretPos(1);
    EXPECT_TRUE(WaitUntil([&] { return status->text() == " Line 1 Column 4"; }, 3000)) << status->text().toStdString();
    f.memo->SetCaretPos(f.memo->TextLength());
    EXPECT_TRUE(WaitUntil([&] { return status->text() == " Line 2 Column 3"; }, 3000)) << status->text().toStdString();
}
