// The debugger's small windows and breakpoint windows, offscreen: what they
// show, what their buttons hand back, and the messages they refuse with.
#include "java/debugger/widgets/BreakWindows.h"
#include "java/debugger/widgets/SmallWindows.h"
#include "ui/html/HtmlLabel.h"

#include "tests/java/debugger/WhenModal.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using dbgtest::WhenModal;

// -------------------------------------------------------------- TInfoForm

TEST(InfoForm, GrowsByOneRowHeightPerLineAndShrinksWhenCleared)
{
    // Clear comes first so the measured height is the empty one.
    TInfoForm form;
    form.Clear();
    const int empty = form.height();
    EXPECT_EQ(empty, form.EmptyHeight());
    form.AddLineText("Free heap", "1024 bytes");
    form.AddLineText("Used heap", "2048 bytes");
    form.AddLineText("Threads", "3");
    // Each AddLineText grows the form by RowHeight. Three rows give empty + 3 * RowHeight.
    EXPECT_EQ(form.height(), empty + 3 * form.RowHeight());
    // RowHeight is the font height plus 6 pixels.
    EXPECT_EQ(form.RowHeight(), form.fontMetrics().height() + 6);
    ASSERT_EQ(form.List()->topLevelItemCount(), 3);
    EXPECT_EQ(form.List()->topLevelItem(0)->text(1), "1024 bytes");
    EXPECT_EQ(form.List()->topLevelItem(2)->text(0), "Threads");
    form.Clear();
    // Clear takes the height back to exactly the empty value, not just the row count back to zero.
    EXPECT_EQ(form.height(), empty);
    EXPECT_EQ(form.List()->topLevelItemCount(), 0);
}

// A long value widens the window: both columns stand whole in the list.
TEST(InfoForm, ALongValueWidensTheWindowInsteadOfBeingCut)
{
    TInfoForm form;
    form.Clear();
    form.AddLineText("Free references (in Heap)", "92% [938760 of 1020000 entries]");
    form.show();
    // The form must be exposed before the viewport width and header positions reflect its real
    // layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *list = form.List();
    QTreeWidgetItem *row = list->topLevelItem(0);
    // The width needed is where column 1 starts plus the pixel width of the value text. For the
    // value to be uncut, that sum must fit inside the viewport.
    const int needed = list->header()->sectionPosition(1) +
                       list->fontMetrics().horizontalAdvance(row->text(1));
    EXPECT_LE(needed, list->viewport()->width());
}

TEST(InfoForm, CloseHidesAModelessWindowAndEndsAModalOne)
{
    TInfoForm form;
    form.show();
    // Shown with show(), the form is modeless, so Close only hides it.
    QTest::mouseClick(form.findChild<QPushButton *>("CloseB"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    WhenModal([](QWidget *w) { QTest::mouseClick(w->findChild<QPushButton *>("CloseB"), Qt::LeftButton); });
    // Under exec() the same Close button ends the loop with result 1.
    EXPECT_EQ(form.exec(), 1);
}

// ------------------------------------------------------ TRuntimeExcepForm

TEST(RuntimeExcepForm, ShowsItsFieldsAndHandsBackGotoAndTheCheckBox)
{
    TRuntimeExcepForm form;
    for (QLineEdit *e : {form.ClassEdit(), form.MethodEdit(), form.SourceEdit(), form.LineEdit()})
        EXPECT_EQ(e->text(), "???");
    form.Fill("com/acme/Main", "void run()", "Main.java", "12 (x = a[5];)");
    EXPECT_EQ(form.ClassEdit()->text(), "com/acme/Main");
    EXPECT_EQ(form.LineEdit()->text(), "12 (x = a[5];)");

    // Each case ticks or clears the box and clicks one button. Goto ends exec with 1 and Close
    // with 2, and the box state survives either way.
    struct Case {
        const char *button;
        bool tick;
        int result;
    };
    for (const Case c : {Case{"GotoB", true, 1}, Case{"CloseB", false, 2}}) {
        // c is captured by reference. That holds up because exec runs the lambda inside the same
        // loop iteration, while c is still alive.
        WhenModal([&](QWidget *w) {
            w->findChild<QCheckBox *>("DontShowCB")->setChecked(c.tick);
            QTest::mouseClick(w->findChild<QPushButton *>(c.button), Qt::LeftButton);
        });
        EXPECT_EQ(form.exec(), c.result) << c.button;
        EXPECT_EQ(form.DontShowCheck()->isChecked(), c.tick);
    }
}

// ---------------------------------------------------------- TFileTreeView

QStringList Children(QTreeWidgetItem *node)
{
    // Collects the column-0 texts of the direct children only, in child order.
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i)
        names << node->child(i)->text(0);
    return names;
}

TEST(FileTreeView, PathsShareTheirFolderNodes)
{
    TFileTreeView tree;
    EXPECT_FALSE(tree.IsFilled());
    // The path is split at '/' into folder nodes. The second argument comes back as the node data,
    // here 7.
    QTreeWidgetItem *main = tree.AddNode("com/acme/Main.java", 7);
    QTreeWidgetItem *str = tree.AddNode("com/acme/util/Str.java", 8);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *com = tree.topLevelItem(0);
    EXPECT_EQ(com->text(0), "com");
    // A folder's image index is its summary state. A file whose index was never set keeps -1.
    EXPECT_EQ(TFileTreeView::ImageIndex(com), 2);
    ASSERT_EQ(Children(com), QStringList{"acme"});
    QTreeWidgetItem *acme = com->child(0);
    // Children keep their order of adding: the file Main.java comes before the later folder util,
    // not sorted and not folders first.
    EXPECT_EQ(Children(acme), (QStringList{"Main.java", "util"}));
    EXPECT_EQ(acme->child(0), main);
    EXPECT_EQ(TFileTreeView::ImageIndex(main), -1);
    EXPECT_EQ(TFileTreeView::NodeData(main).toInt(), 7);
    EXPECT_EQ(Children(acme->child(1)), QStringList{"Str.java"});
    EXPECT_EQ(str->parent(), acme->child(1));
    EXPECT_TRUE(tree.IsFilled());

    // The same path again: a second file node under the same folders.
    tree.AddNode("com/acme/Main.java");
    // The folders com/acme are reused, but the file itself is added again as a second leaf. The
    // root count stays 1 and acme now lists Main.java twice.
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(Children(acme), (QStringList{"Main.java", "util", "Main.java"}));
    // A single name is a root of its own every time.
    tree.AddNode("Loose.java");
    // Each single-name path makes a new root even when repeated, so com plus two Loose.java gives
    // 3 roots.
    tree.AddNode("Loose.java");
    EXPECT_EQ(tree.topLevelItemCount(), 3);

    // ClearList also empties the tree's record of folder nodes. Otherwise com/Other.java could be
    // hung under the deleted com node instead of making a new root.
    tree.ClearList();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    tree.AddNode("com/Other.java");
    EXPECT_EQ(tree.topLevelItemCount(), 1) << "the node list was emptied with the nodes";
}

TEST(FileTreeView, AFolderSummarisesTheStatesOfItsFiles)
{
    struct Case {
        std::vector<int> states;
        int expected;
    };
    // Each case lists the states of the files in one folder and the folder's expected summary. All
    // 0 gives 0, all 1 gives 1, any mix gives 2, and no files at all gives -1.
    const Case cases[] = {
        {{0, 1}, 2}, {{1, 1}, 1}, {{0, 0, 0}, 0}, {{1, 0, 1}, 2}, {{}, -1},
    };
    for (const Case &c : cases) {
        TFileTreeView tree;
        QTreeWidgetItem *folder = nullptr;
        for (size_t i = 0; i < c.states.size(); ++i) {
            QTreeWidgetItem *file = tree.AddNode(QStringLiteral("pkg/F%1.java").arg(i));
            tree.SetImageIndex(file, c.states[i]);
            folder = file->parent();
        }
        // With no files there is no parent to take, so a bare childless item stands in the tree as
        // the folder.
        if (!folder)
            folder = new QTreeWidgetItem(&tree, {"empty"});
        EXPECT_EQ(tree.CheckNodeLevelState(folder), c.expected) << ::testing::PrintToString(c.states);
        // CheckNodeLevelState both returns the summary and stores it as the folder's image index.
        EXPECT_EQ(TFileTreeView::ImageIndex(folder), c.expected);
    }
    // A nested folder counts with its own summary.
    TFileTreeView tree;
    // Under b, X and Y are 1, so b sums to 1. Under a, b (1) and Z (1) sum to 1.
    tree.SetImageIndex(tree.AddNode("a/b/X.java"), 1);
    tree.SetImageIndex(tree.AddNode("a/b/Y.java"), 1);
    tree.SetImageIndex(tree.AddNode("a/Z.java"), 1);
    EXPECT_EQ(tree.CheckNodeLevelState(tree.topLevelItem(0)), 1);
    // W with state 0 makes b 1,1,0, so b sums to 2. Then a sees b at 2 and Z at 1, which also
    // gives 2.
    tree.SetImageIndex(tree.AddNode("a/b/W.java"), 0);
    EXPECT_EQ(tree.CheckNodeLevelState(tree.topLevelItem(0)), 2);
}

// ------------------------------------------------------ breakpoint windows

class RecordingBreakpoints : public IBreakpointListHost {
public:
    // Indexes address the items vector in host order, not the list's sorted row order. at() throws
    // on an index out of range.
    int BreakpointCount() const override { return int(items.size()); }
    TBreakRowData BreakpointAt(int index) const override { return items.at(size_t(index)); }
    void SetBreakpointOptions(int index, int passCount, int thread) override
    {
        items.at(size_t(index)).passCount = passCount;
        items.at(size_t(index)).thread = thread;
    }
    void RemoveBreakpointAt(int index) override
    {
        removed.push_back(items.at(size_t(index)).file);
        // Erasing shifts every later breakpoint down one index, so an index held from before a
        // removal may now name another breakpoint.
        items.erase(items.begin() + index);
    }
    void ClearAllBreakpoints() override { items.clear(); }
    std::vector<TVMThreadInfo> ReadThreads() override { return threads; }

    std::vector<TBreakRowData> items;
    std::vector<TVMThreadInfo> threads;
    // The file of each removed breakpoint, in order of removal, so a test can see which host entry
    // a row action reached.
    QStringList removed;
};

class BreakpointWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fields run file, line, thread, pass count and a flag. Alpha has thread 5 and pass
        // count 2, while the others have 0 for both. In host order Zeta is 0, Alpha is 1 and Motor
        // is 2.
        host.items = {{"/p/Zeta.java", 30, 0, 0, true}, {"/p/Alpha.java", 12, 5, 2, false}, {"/p/Motor.java", 7, 0, 0, true}};
    }
    QTreeWidgetItem *RowOf(const QString &file)
    {
        // Searches by the file in column 0 and gives nullptr when no row matches. Choose then
        // passes that null on to setCurrentItem.
        for (int i = 0; i < form.List()->topLevelItemCount(); ++i)
            if (form.List()->topLevelItem(i)->text(0) == file)
                return form.List()->topLevelItem(i);
        return nullptr;
    }
    void Choose(const QString &file) { form.List()->setCurrentItem(RowOf(file)); }
    QStringList Files()
    {
        QStringList files;
        for (int i = 0; i < form.List()->topLevelItemCount(); ++i)
            files << form.List()->topLevelItem(i)->text(0);
        return files;
    }

    vylatest::AnsweringUserInteraction user;
    RecordingBreakpoints host;
    TBreaksForm form;
};

TEST_F(BreakpointWindows, RowsAreSortedAndActionsReachTheChosenRowsBreakpoint)
{
    // Rows come out sorted by file, and the first row becomes current.
    form.ShowBreakpoints(host);
    EXPECT_EQ(Files(), (QStringList{"/p/Alpha.java", "/p/Motor.java", "/p/Zeta.java"}));
    QTreeWidgetItem *alpha = RowOf("/p/Alpha.java");
    EXPECT_EQ(alpha->text(1), "12");
    EXPECT_EQ(alpha->text(2), "5") << "a thread the list does not know shows its id alone";
    EXPECT_EQ(alpha->text(3), "2");
    EXPECT_EQ(RowOf("/p/Zeta.java")->text(2), "Any thread");
    EXPECT_EQ(form.List()->currentItem(), form.List()->topLevelItem(0));

    Choose("/p/Motor.java");
    // FindBreakpoint maps the Motor row back to host index 2, where Motor stands in items.
    EXPECT_EQ(form.FindBreakpoint(form.List()->currentItem()), 2);
    // After the removal the host holds Zeta at index 0 and Alpha at index 1.
    form.Remove();
    EXPECT_EQ(host.removed, QStringList{"/p/Motor.java"});
    EXPECT_EQ(Files(), (QStringList{"/p/Alpha.java", "/p/Zeta.java"}));

    Choose("/p/Zeta.java");
    // The properties dialog shows the chosen breakpoint's line. OK writes the new pass count both
    // to host index 0 and to the row's column 3.
    WhenModal([](QWidget *w) {
        auto *prop = qobject_cast<TBreakPropForm *>(w);
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->LineEdit()->text(), "30");
        prop->PassEdit()->setText("4");
        QTest::mouseClick(prop->OkButton(), Qt::LeftButton);
    });
    form.Properties();
    EXPECT_EQ(host.items[0].file, "/p/Zeta.java");
    EXPECT_EQ(host.items[0].passCount, 4);
    EXPECT_EQ(RowOf("/p/Zeta.java")->text(3), "4");
    EXPECT_EQ(host.items[1].passCount, 2) << "the other breakpoint is untouched";

    Choose("/p/Zeta.java");
    // The form is shown first so that Goto's accept gives it a result. GotoIndex answers with
    // Zeta's host index, 0.
    form.show();
    form.Goto();
    EXPECT_EQ(form.GotoIndex(), 0);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(BreakpointWindows, RemoveWithoutASelectionOnlyTellsAndRemoveAllEmptiesBoth)
{
    form.ShowBreakpoints(host);
    // Both the selection and the current item are cleared, so Remove has no row to act on.
    form.List()->clearSelection();
    form.List()->setCurrentItem(nullptr);
    form.Remove();
    EXPECT_EQ(user.texts, QStringList{"Please select breakpoint to delete."});
    EXPECT_EQ(host.items.size(), 3u);
    // With rows present the popup is prepared, but its first action, Remove, is disabled without a
    // current row.
    EXPECT_TRUE(form.PreparePopup());
    EXPECT_FALSE(form.PopupMenu()->actions().at(0)->isEnabled()) << "Remove needs a row";
    form.RemoveAll();
    EXPECT_TRUE(host.items.empty());
    EXPECT_FALSE(form.PreparePopup()) << "no rows, no menu";
}

TEST_F(BreakpointWindows, WithoutALinkTheThreadBoxOffersAnyThreadOnly)
{
    // host.threads is empty, so the properties dialog has no threads to offer.
    form.ShowBreakpoints(host);
    Choose("/p/Alpha.java");
    WhenModal([](QWidget *w) {
        auto *prop = qobject_cast<TBreakPropForm *>(w);
        ASSERT_NE(prop, nullptr);
        EXPECT_FALSE(prop->ThreadBox()->isEnabled());
        EXPECT_EQ(prop->ThreadBox()->currentText(), "Any thread");
        QTest::mouseClick(prop->OkButton(), Qt::LeftButton);
    });
    form.Properties();
    // OK with only "Any thread" on offer writes thread 0, replacing Alpha's 5.
    EXPECT_EQ(host.items[1].thread, 0);
    EXPECT_EQ(RowOf("/p/Alpha.java")->text(2), "Any thread");
}

TEST_F(BreakpointWindows, ThreadsOfTheLinkAreNamedAndChosen)
{
    // Each thread gives an id, a second value and a name. Alpha's thread 5 is now known, so its
    // row shows the id and the name.
    host.threads = {{5, 0x120, "com/acme/Worker"}, {9, 0x300, "???"}};
    form.ShowBreakpoints(host);
    EXPECT_EQ(RowOf("/p/Alpha.java")->text(2), "5:  com/acme/Worker");
    Choose("/p/Zeta.java");
    WhenModal([](QWidget *w) {
        auto *prop = qobject_cast<TBreakPropForm *>(w);
        ASSERT_NE(prop, nullptr);
        EXPECT_TRUE(prop->ThreadBox()->isEnabled());
        EXPECT_EQ(prop->ThreadBox()->currentText(), "Any thread");
        // Entries in the box use one space after the colon, while the list rows use two, as the
        // expectations below show.
        prop->ThreadBox()->setCurrentText("9: ???");
        QTest::mouseClick(prop->OkButton(), Qt::LeftButton);
    });
    form.Properties();
    // The choice goes to host index 0, which is Zeta, the chosen row.
    EXPECT_EQ(host.items[0].thread, 9);
    EXPECT_EQ(RowOf("/p/Zeta.java")->text(2), "9:  ???");
}

TEST(BreakPropForm, PassCountsAreCheckedBeforeTheDialogCloses)
{
    vylatest::AnsweringUserInteraction user;
    struct Case {
        QString text;
        bool accepted;
        QString message;
    };
    // Surrounding spaces are accepted. A negative number, an empty text and a non-number are
    // refused, each with a title and a body joined by '\f'. The body quotes the entered text with
    // '<' and '>' escaped.
    const Case cases[] = {
        {"0", true, {}},
        {" 12 ", true, {}},
        {"-1", false, "Pass count error\fPass count must be a number greater or equal to zero."},
        {"", false, "Pass count error\f\"\" is not a valid integer value."},
        {"3x", false, "Pass count error\f\"3x\" is not a valid integer value."},
        {"<b>", false, "Pass count error\f\"&lt;b&gt;\" is not a valid integer value."},
    };
    for (const Case &c : cases) {
        user.texts.clear();
        TBreakPropForm prop;
        // The dialog is filled with no threads before it is shown, as the list does before opening
        // it.
        prop.FillThreads(0, {});
        prop.show();
        prop.PassEdit()->setText(c.text);
        QTest::mouseClick(prop.OkButton(), Qt::LeftButton);
        EXPECT_EQ(prop.result() == QDialog::Accepted, c.accepted) << c.text.toStdString();
        // A refused pass count keeps the dialog open. An accepted one closes it.
        EXPECT_EQ(prop.isVisible(), !c.accepted);
        EXPECT_EQ(user.texts.join("|"), c.message) << c.text.toStdString();
    }
}

TEST_F(BreakpointWindows, CancelInThePropertiesChangesNothingAndTheListKeepsRemovals)
{
    form.ShowBreakpoints(host);
    Choose("/p/Alpha.java");
    WhenModal([](QWidget *w) {
        auto *prop = qobject_cast<TBreakPropForm *>(w);
        ASSERT_NE(prop, nullptr);
        prop->PassEdit()->setText("99");
        // reject() discards the typed 99, so neither the host nor the row changes.
        prop->reject();
    });
    form.Properties();
    EXPECT_EQ(host.items[1].passCount, 2);
    EXPECT_EQ(RowOf("/p/Alpha.java")->text(3), "2");

    Choose("/p/Alpha.java");
    form.Remove();
    WhenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    // The removal made before exec was already applied to the host, so cancelling the list keeps
    // it, and there is no Goto index.
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_EQ(form.GotoIndex(), -1);
    EXPECT_EQ(host.items.size(), 2u) << "the removal stays";
}

} // namespace
