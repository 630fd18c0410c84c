/*
 * Tests the text find dialog and its settings helpers: range checks on stored values, history
 * rules, tab slot order, and the dialog's behaviour while it is shown modally. TestOwner stands in
 * for an editor, so the dialog's results come from real matches in a QTextDocument. Each dialog
 * test queues an action with driver.Then before calling a Show method. The Show call returns once
 * that action closes the dialog, and the values captured inside the action are checked afterwards.
 */
#include "mainwindow/dialogs/TextFind.h"
#include "mainwindow/dialogs/TextFindSettings.h"
#include "tests/mainwindow/DialogTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace vylatest;

namespace {

// Each case writes one raw value under "FindForm" and loads it back. Out-of-range SearchWhere
// values (7 and -1) fall back to 1, Direction 0 means search up and 5 means down, and
// FindItemIndex 3 becomes 0 because no history is stored.
TEST(TextFindSettings, StoredValuesAreRangeChecked)
{
    struct Case {
        const char *key;
        const char *value;
        std::function<bool(const TTextFindSettings &)> check;
    };
    const std::vector<Case> cases{
        {"SearchWhere", "7", [](const auto &s) { return s.searchWhere == 1; }},
        {"SearchWhere", "-1", [](const auto &s) { return s.searchWhere == 1; }},
        {"SearchWhere", "2", [](const auto &s) { return s.searchWhere == 2; }},
        {"Direction", "0", [](const auto &s) { return s.searchUp; }},
        {"Direction", "5", [](const auto &s) { return !s.searchUp; }},
        {"FindItemIndex", "3", [](const auto &s) { return s.findItemIndex == 0; }}, // no history
        {"DoWrap", "0", [](const auto &s) { return !s.doWrap; }},
    };
    for (const Case &c : cases) {
        const QString file = MakeScratchDir("findsettings") + "/s.ini";
        TMyRegistry reg(file, true);
        reg.WriteString(c.key, c.value, "FindForm");
        EXPECT_TRUE(c.check(TTextFindSettings::Load(reg))) << c.key << "=" << c.value;
    }
}

// After 25 adds, only the newest kFindHistoryLimit entries remain. Re-adding "t10" moves it to the
// front instead of duplicating it, and the empty string is ignored, so "t24" sits second and old
// entries such as "t4" are gone.
TEST(TextFindSettings, HistoryRule)
{
    QStringList history;
    for (int i = 0; i < 25; ++i)
        AddToHistory(history, QString("t%1").arg(i));
    AddToHistory(history, "t10");
    AddToHistory(history, QString());
    ASSERT_EQ(history.size(), kFindHistoryLimit);
    EXPECT_EQ(history.first(), QStringLiteral("t10"));
    EXPECT_EQ(history[1], QStringLiteral("t24"));
    EXPECT_EQ(history.count("t10"), 1);
    EXPECT_FALSE(history.contains("t4"));
    // A line feed, carriage return or NUL makes a text unstorable, and so does a length of 2048. A
    // length of 2047 is still accepted.
    for (const QString &bad : {QString("a\nb"), QString("a\rb"), QString("a") + QChar(0), QString(2048, 'x')})
        EXPECT_FALSE(IsStorableHistoryText(bad));
    EXPECT_TRUE(IsStorableHistoryText(QString(2047, 'x')));
}

// Find is always the first tab. Find in Files comes before Replace when both are enabled.
TEST(TextFindSettings, TabSlots)
{
    struct Case {
        bool replace, inFiles;
        QStringList titles;
    };
    const std::vector<Case> cases{
        {false, false, {"Find"}},
        {true, false, {"Find", "Replace"}},
        {true, true, {"Find", "Find in Files", "Replace"}},
        {false, true, {"Find", "Find in Files"}},
    };
    for (const Case &c : cases) {
        TFindTabSlots s;
        s.SetReplaceEnabled(c.replace);
        s.SetFindInFilesEnabled(c.inFiles);
        QStringList titles;
        for (auto tab : s.Tabs())
            titles << TFindTabSlots::Title(tab);
        EXPECT_EQ(titles, c.titles) << c.replace << c.inFiles;
    }
    // When Find in Files is switched off after both were on, ReplaceTab still reports 2 while only
    // two tabs remain, so it is a fixed slot rather than a position in Tabs().
    TFindTabSlots s;
    s.SetReplaceEnabled(true);
    s.SetFindInFilesEnabled(true);
    s.SetFindInFilesEnabled(false);
    EXPECT_EQ(s.ReplaceTab(), 2); // keeps its position
    EXPECT_EQ(s.Tabs().size(), 2);
}

// An owner that really searches a text document, as the editors do.
class TestOwner {
public:
    // The dialog's callbacks capture this owner, so the owner must outlive every Show call made on
    // the dialog.
    explicit TestOwner(TTextFind &dialog, const QString &text) : dialog_(dialog), doc_(text)
    {
        dialog.OnFind = [this](bool first) { return Find(first); };
        dialog.OnReplace = [this](bool all, bool first) { return Replace(all, first); };
    }
    // With first set, the search restarts at the document start; otherwise it continues from the
    // current selection, stepping through matches. On a miss it returns false and leaves cursor_
    // on the last match.
    bool Find(bool first)
    {
        if (first)
            cursor_ = QTextCursor(&doc_);
        const QTextCursor next = doc_.find(dialog_.FindText, cursor_, Flags());
        if (next.isNull())
            return false;
        cursor_ = next;
        return true;
    }
    // The first press finds; each later one replaces and selects the next.
    bool Replace(bool all, bool first)
    {
        // Replace all searches from the start, and each find continues after the text just
        // inserted. The result is whether at least one replacement happened.
        if (all) {
            int count = 0;
            QTextCursor c(&doc_);
            while (!(c = doc_.find(dialog_.FindText, c, Flags())).isNull()) {
                c.insertText(dialog_.ReplaceText);
                ++count;
            }
            return count > 0;
        }
        // A replacement happens only when the selection is exactly the find text; otherwise this
        // press just finds. For "one two one two one", the first press selects the first "one",
        // and the second replaces it and selects the next one.
        if (first || cursor_.selectedText() != dialog_.FindText)
            return Find(first);
        cursor_.insertText(dialog_.ReplaceText);
        // The result of moving to the next match is ignored, because the replacement itself
        // already succeeded.
        Find(false);
        return true;
    }
    // Only the dialog's match case and whole words options reach the search; direction and regular
    // expression are not passed on.
    QTextDocument::FindFlags Flags() const
    {
        QTextDocument::FindFlags f;
        if (dialog_.GetMatchCase())
            f |= QTextDocument::FindCaseSensitively;
        if (dialog_.GetWholeWords())
            f |= QTextDocument::FindWholeWords;
        return f;
    }
    QString Text() const { return doc_.toPlainText(); }
    // Public so tests can read the selection after the dialog has closed.
    QTextCursor cursor_;

private:
    TTextFind &dialog_;
    QTextDocument doc_;
};

class TextFindTest : public DialogFixture {
protected:
    // The lambda holds the dialog by reference, so the dialog must outlive the driver.
    DialogDriver Driver(TTextFind &d)
    {
        return DialogDriver([&d] { return static_cast<QDialog *>(&d); });
    }
};

TEST_F(TextFindTest, FreshSettingsAndTabs)
{
    TTextFind dialog;
    EXPECT_FALSE(dialog.GetWholeWords());
    EXPECT_FALSE(dialog.GetMatchCase());
    EXPECT_TRUE(dialog.GetWrapAround());
    EXPECT_FALSE(dialog.GetRegularExpression());
    EXPECT_TRUE(dialog.GetSearchRecursively());
    EXPECT_FALSE(dialog.GetSearchUp());
    EXPECT_EQ(dialog.SearchWhere(), 1);
    EXPECT_EQ(dialog.FindBox()->count(), 0);

    dialog.SetReplaceEnabled(false);
    EXPECT_EQ(dialog.TabTitles(), QStringList{"Find"});
    DialogDriver driver = Driver(dialog);
    QString caption;
    // With only the Find tab, Ctrl+Tab has nowhere to go, so the caption stays "Find Text" and the
    // current index stays 0.
    driver.Then([&](QDialog &d) {
        QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier);
        caption = d.windowTitle();
        d.reject();
    });
    dialog.ShowFind("x");
    EXPECT_EQ(caption, QStringLiteral("Find Text"));
    EXPECT_EQ(dialog.Tabs()->currentIndex(), 0);

    dialog.SetReplaceEnabled(true);
    EXPECT_EQ(dialog.TabTitles(), (QStringList{"Find", "Replace"}));
    dialog.SetFindInFilesEnabled(true);
    EXPECT_EQ(dialog.TabTitles(), (QStringList{"Find", "Find in Files", "Replace"}));
    QStringList captions;
    bool directoryShown = false, whereShown = false, wrapShown = true;
    // ShowReplace opens on the Replace tab, and Ctrl+Tab then moves to Find and on to Find in
    // Files. On that last tab, the directory box and the where buttons show and the wrap box is
    // hidden.
    driver.Then([&](QDialog &d) {
        captions << d.windowTitle();
        QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier);
        captions << d.windowTitle();
        QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier);
        captions << d.windowTitle();
        directoryShown = dialog.DirectoryBox()->isVisible();
        whereShown = dialog.WhereButton(0)->isVisible();
        wrapShown = dialog.WrapBox()->isVisible();
        d.reject();
    });
    dialog.ShowReplace("x");
    EXPECT_EQ(captions, (QStringList{"Replace Text", "Find Text", "Find in Files"}));
    EXPECT_TRUE(directoryShown);
    EXPECT_TRUE(whereShown);
    EXPECT_FALSE(wrapShown);
    dialog.SetFindInFilesEnabled(false);
    EXPECT_EQ(dialog.TabTitles(), (QStringList{"Find", "Replace"}));
    EXPECT_EQ(dialog.TabSlots().ReplaceTab(), 2);
}

// On the Find tab every press ends the dialog. A hit accepts it, a miss ("delta") rejects it, and
// with no OnFind handler the press rejects too. OnDialogClose fires for all three closes, and
// FindText keeps the last text searched.
TEST_F(TextFindTest, FindTabEndsTheDialog)
{
    TTextFind dialog;
    TestOwner owner(dialog, "alpha beta gamma");
    int closes = 0;
    dialog.OnDialogClose = [&](TTextFind *, int) { ++closes; };
    DialogDriver driver = Driver(dialog);
    const auto pressFind = [&](QDialog &) { dialog.FindButton()->click(); };
    driver.Then(pressFind);
    EXPECT_EQ(dialog.ShowFind("beta"), QDialog::Accepted);
    EXPECT_EQ(owner.cursor_.selectedText(), QStringLiteral("beta"));
    driver.Then(pressFind);
    EXPECT_EQ(dialog.ShowFind("delta"), QDialog::Rejected);
    dialog.OnFind = nullptr;
    driver.Then(pressFind);
    EXPECT_EQ(dialog.ShowFind("beta"), QDialog::Rejected);
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(dialog.FindText, QStringLiteral("beta"));
}

TEST_F(TextFindTest, ReplaceTabStaysOpenWhileItFinds)
{
    TTextFind dialog;
    dialog.SetReplaceEnabled(true);
    TestOwner owner(dialog, "one two one two one");
    DialogDriver driver = Driver(dialog);
    QStringList captions;
    bool openAfterReplace = false;
    // On the Replace tab, Find keeps the dialog open and relabels its button "&Find Next". Typing
    // into the find box makes the next search a first one again, so the label returns to "&Find";
    // Backspace restores "one". The two Replace presses find and then replace the first "one", and
    // Replace All changes the other two, giving "1 two 1 two 1".
    driver.Then([&](QDialog &d) {
        dialog.ReplaceBox()->setEditText("1");
        dialog.FindButton()->click();
        captions << dialog.FindButton()->text();
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(dialog.FindBox()->lineEdit(), Qt::Key_E);
        captions << dialog.FindButton()->text();
        QTest::keyClick(dialog.FindBox()->lineEdit(), Qt::Key_Backspace);
        // First press finds, the next replaces and selects the next one.
        dialog.ReplaceButton()->click();
        dialog.ReplaceButton()->click();
        openAfterReplace = d.isVisible();
        captions << dialog.FindButton()->text();
        dialog.ReplaceAllButton()->click();
    });
    EXPECT_EQ(dialog.ShowReplace("one"), QDialog::Accepted);
    EXPECT_EQ(captions, (QStringList{"&Find Next", "&Find", "&Find Next"}));
    EXPECT_TRUE(openAfterReplace);
    EXPECT_EQ(owner.Text(), QStringLiteral("1 two 1 two 1"));

    // A replace that fails ends the dialog.
    driver.Then([&](QDialog &) { dialog.ReplaceButton()->click(); });
    EXPECT_EQ(dialog.ShowReplace("zzz"), QDialog::Rejected);
    EXPECT_TRUE(dialog.FirstSearch());
}

// Where button 0 disables the directory and recursive boxes, and button 1 enables them and moves
// focus to the directory box. Find then calls OnFindInFiles exactly once, with the dialog already
// hidden and Directory taken from the box.
TEST_F(TextFindTest, FindInFilesClosesBeforeItSearches)
{
    TTextFind dialog;
    dialog.SetFindInFilesEnabled(true);
    bool visibleInCallback = true;
    QString directory;
    int calls = 0;
    dialog.OnFindInFiles = [&] {
        ++calls;
        visibleInCallback = dialog.isVisible();
        directory = dialog.Directory;
    };
    DialogDriver driver = Driver(dialog);
    bool focusedDirectory = false, enabled = false;
    driver.Then([&](QDialog &) {
        dialog.WhereButton(0)->click();
        EXPECT_FALSE(dialog.DirectoryBox()->isEnabled());
        EXPECT_FALSE(dialog.RecursiveBox()->isEnabled());
        dialog.WhereButton(1)->click();
        enabled = dialog.DirectoryBox()->isEnabled() && dialog.RecursiveBox()->isEnabled();
        // Focus moves through the event loop, so the test polls instead of checking once.
        focusedDirectory = PumpUntil([&] { return dialog.DirectoryBox()->hasFocus(); }, 20000);
        dialog.DirectoryBox()->setEditText("/src/app");
        dialog.FindButton()->click();
    });
    EXPECT_EQ(dialog.ShowFindInFiles("needle"), QDialog::Accepted);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(focusedDirectory);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(visibleInCallback);
    EXPECT_EQ(directory, QStringLiteral("/src/app"));
    EXPECT_EQ(dialog.FindText, QStringLiteral("needle"));
}

TEST_F(TextFindTest, EmptyFindBoxAndPaste)
{
    TTextFind dialog;
    dialog.SetReplaceEnabled(true);
    DialogDriver driver = Driver(dialog);
    bool enabledEmpty = true, enabledText = false;
    QString pasted;
    driver.Then([&](QDialog &d) {
        // An empty find text disables Find, Replace and Replace All.
        dialog.FindBox()->setEditText(QString());
        enabledEmpty = dialog.FindButton()->isEnabled() || dialog.ReplaceButton()->isEnabled() ||
                       dialog.ReplaceAllButton()->isEnabled();
        QApplication::clipboard()->setText("from clipboard");
        dialog.FindBox()->setEditText("old text");
        dialog.FindBox()->lineEdit()->setCursorPosition(3);
        // Even though the cursor sits at position 3 of "old text", the result is exactly the
        // clipboard text, so paste replaces the whole field instead of inserting into it.
        QTest::keyClick(dialog.FindBox()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        pasted = dialog.FindBox()->currentText();
        enabledText = dialog.FindButton()->isEnabled() && dialog.ReplaceAllButton()->isEnabled();
        d.reject();
    });
    dialog.ShowReplace("x");
    EXPECT_FALSE(enabledEmpty);
    EXPECT_TRUE(enabledText);
    EXPECT_EQ(pasted, QStringLiteral("from clipboard"));
}

// The find box has focus on show, and Alt with C, M, W and R toggles match case, whole words, wrap
// and regular expression. Return in the find box runs one search and accepts the dialog, while
// Escape rejects it without calling OnFind.
TEST_F(TextFindTest, KeyboardOnly)
{
    TTextFind dialog;
    int found = 0;
    dialog.OnFind = [&](bool) { return ++found > 0; };
    DialogDriver driver = Driver(dialog);
    bool findFocused = false;
    bool toggled[4] = {};
    driver.Then([&](QDialog &d) {
        findFocused = PumpUntil([&] { return dialog.FindBox()->lineEdit()->hasFocus(); }, 20000);
        const std::pair<Qt::Key, QCheckBox *> keys[] = {{Qt::Key_C, dialog.MatchCaseBox()},
                                                        {Qt::Key_M, dialog.WholeWordsBox()},
                                                        {Qt::Key_W, dialog.WrapBox()},
                                                        {Qt::Key_R, dialog.RegularExpressionBox()}};
        for (int i = 0; i < 4; ++i) {
            const bool before = keys[i].second->isChecked();
            QTest::keyClick(&d, keys[i].first, Qt::AltModifier);
            // A mnemonic clicks the way a press does, a moment later.
            toggled[i] = PumpUntil([&] { return keys[i].second->isChecked() != before; }, 20000);
        }
        QTest::keyClick(dialog.FindBox()->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.ShowFind("word"), QDialog::Accepted);
    EXPECT_TRUE(findFocused);
    for (bool t : toggled)
        EXPECT_TRUE(t);
    EXPECT_EQ(found, 1);
    driver.Then([&](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(dialog.ShowFind("word"), QDialog::Rejected);
    EXPECT_EQ(found, 1);
}

// A fresh dialog reads back the options and histories the first one stored. The two-line text is
// kept in the box at index 0 but is never written out, which leaves 19 stored entries. Replace
// puts "a" and "b" at the front of their histories, and "a" is also the first key of "FindStrings"
// in the registry.
TEST_F(TextFindTest, OptionsAndHistoriesSurviveARestart)
{
    {
        TTextFind dialog;
        dialog.SetReplaceEnabled(true);
        dialog.RegularExpressionBox()->setChecked(true);
        dialog.UpButton()->setChecked(true);
        dialog.OnFind = [](bool) { return true; };
        for (int i = 0; i < 25; ++i) {
            dialog.FindBox()->setEditText(QString("text %1").arg(i));
            dialog.FindNext();
        }
        dialog.FindBox()->setEditText("text 12");
        dialog.FindNext();
        dialog.FindBox()->setEditText("two\nlines");
        dialog.FindNext();
        EXPECT_EQ(dialog.FindBox()->itemText(0), QStringLiteral("two\nlines"));
        dialog.FindBox()->setEditText("a");
        dialog.ReplaceBox()->setEditText("b");
        dialog.Replace();
    }
    TTextFind dialog;
    EXPECT_TRUE(dialog.GetRegularExpression());
    EXPECT_TRUE(dialog.GetSearchUp());
    QStringList finds;
    for (int i = 0; i < dialog.FindBox()->count(); ++i)
        finds << dialog.FindBox()->itemText(i);
    // The two-line text stayed out of the file.
    ASSERT_EQ(finds.size(), 19);
    EXPECT_EQ(finds[0], QStringLiteral("a"));
    EXPECT_EQ(finds[1], QStringLiteral("text 12"));
    EXPECT_EQ(finds[2], QStringLiteral("text 24"));
    EXPECT_EQ(finds.count("text 12"), 1);
    EXPECT_FALSE(finds.contains("two\nlines"));
    EXPECT_EQ(dialog.ReplaceBox()->itemText(0), QStringLiteral("b"));
    EXPECT_EQ(Reg().ReadString("0", "", "FindStrings"), QStringLiteral("a"));
}

} // namespace
