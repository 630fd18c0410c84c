// The inspector window and the field lookup, offscreen, over a scripted
// symbol engine: sizes and stored positions, the history, the buttons'
// rules, the array page's range checks and the object tree's lazy rows.
#include "java/debugger/widgets/FieldLookupWindow.h"
#include "java/debugger/widgets/SymbolValueWindow.h"

#include "foundation/MyRegistry.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

// Builds a Text value for the scripted engine to describe. With newValue true, the window enables
// the new-value edit, which the value-page test checks after reading "count".
TInspectValue TextValue(const QString &text, bool newValue = false)
{
    TInspectValue v;
    v.kind = TInspectValue::Text;
    v.text = text;
    v.newValue = newValue;
    return v;
}

// An engine with scripted answers that records what the window asks.
class ScriptedEngine : public IInspectFormEngine {
public:
    void InitDebugContext() override { ++inits; }
    // Trims the text and turns each ".." into ".", so " a..b " becomes "a.b"; the second argument
    // is ignored.
    QString ParseSymbol(const QString &text, bool) override
    {
        QString t = text.trimmed();
        t.replace("..", ".");
        return t;
    }
    // When resolves is false the window must not go on to ReadSymbolValue, and the unbound-symbol
    // case is checked through the read count.
    bool ResolveSymbol(bool) override { return resolves; }
    // Counts each read and returns readError as the window's error text. The tests set a message
    // here to see it passed on to the user unchanged.
    QString ReadSymbolValue() override
    {
        ++reads;
        return readError;
    }
    TInspectValue DescribeValue() override { return value; }
    // Records the requested range and answers one row per index, with ten times the index as text.
    // So index 3 reads "30", and a refresh of 5..7 gives three rows.
    bool ReadArrayRows(int first, int last, std::vector<std::pair<int, QString>> &rows, QString &) override
    {
        ranges.emplace_back(first, last);
        for (int i = first; i <= last; ++i)
            rows.emplace_back(i, QString::number(i * 10));
        return true;
    }
    // Applies the range rules the array page is tested against. A start outside 0..length-1 is
    // refused, and an empty or reversed range also sets focusLast. Otherwise last is clamped:
    // first 5, last 20, length 8 gives last 7. Each message holds two parts split by a form feed.
    QString CheckArrayRange(int first, int &last, int length, bool &focusLast) override
    {
        if (first < 0 || first >= length)
            return "Range starting index must be >= 0 and less than array size\fPlease enter correct value.";
        if (last - first + 1 <= 0) {
            focusLast = true;
            return "Range end index must be greater than start index and less than array size\fPlease enter "
                   "correct value.";
        }
        last = std::min(last, length - 1);
        return {};
    }
    // Logs the class with the reference in hex so the tests can count reads; 0x1200 gives
    // "com/acme/Motor@1200". An unknown class name inserts and returns an empty row list.
    std::vector<TInspectFieldRow> ObjectFieldRows(const QString &className, uint32_t reference) override
    {
        fieldReads.push_back(className + QString::asprintf("@%X", reference));
        return fields[className];
    }
    // Logs the text with the selected row after '#': "0xFF#-1" from the value page, "9#6" for
    // array index 6.
    bool SetNewValue(const QString &text, int selectedRow) override
    {
        newValues.push_back(text + QStringLiteral("#%1").arg(selectedRow));
        return true;
    }
    void AddWatch(const QString &text) override { watches << text; }
    // Ignores the symbol and returns whatever lookupClass the test set. With nullopt, Lookup
    // reports that the symbol is no object.
    std::optional<TLookupClass> LookupClassOfSymbol(const QString &) override { return lookupClass; }
    std::optional<TLookupClass> FindLoadedClass(const QString &name) override
    {
        auto it = classes.find(name);
        return it == classes.end() ? std::nullopt : std::optional<TLookupClass>(it->second);
    }
    // nullopt stands for having no session file. SaveHistory keeps the list, so a later window
    // loads it back.
    std::optional<QStringList> LoadHistory() override { return history; }
    void SaveHistory(const QStringList &h) override { history = h; }

    bool resolves = true;
    QString readError;
    TInspectValue value;
    std::map<QString, std::vector<TInspectFieldRow>> fields;
    std::map<QString, TLookupClass> classes;
    std::optional<TLookupClass> lookupClass;
    // Starts as an empty list, so a session file exists unless a test resets it.
    std::optional<QStringList> history = QStringList{};
    int inits = 0, reads = 0;
    std::vector<std::pair<int, int>> ranges;
    QStringList fieldReads, watches, newValues;
};

QString StoredPos(const char *key)
{
    TMyRegistry store;
    return store.ReadString(key, "<none>", "JavaDebugger");
}

void StorePos(const char *key, const QString &value)
{
    TMyRegistry store;
    store.WriteString(key, value, "JavaDebugger");
}

class Inspector : public ::testing::Test {
protected:
    // Blanks both stored positions so that one test's saved geometry does not change the size
    // another test sees.
    void TearDown() override
    {
        TMyRegistry store;
        store.WriteString("InspectPos", "", "JavaDebugger");
        store.WriteString("InspectFieldLookupPos", "", "JavaDebugger");
    }
    // Waits until the window is active so that key clicks reach it. A failed ASSERT here only
    // leaves this helper, not the test.
    void Open(bool addWatch, const QString &symbol = {}, bool evaluate = false)
    {
        form.Prepare(addWatch, symbol, evaluate);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Changes only the combo's edit text; the button test relies on the buttons' enabled state
    // following it.
    void Type(const QString &text)
    {
        form.SymbolBox()->setEditText(text);
    }

    vylatest::AnsweringUserInteraction user;
    ScriptedEngine engine;
    // form is built from engine, so engine must be declared before it; members are constructed in
    // declaration order.
    TInspectForm form{engine};
};

TEST_F(Inspector, AddWatchModeIsASmallFixedWindowThatKeepsNoPosition)
{
    // A position stored beforehand must survive, since add-watch mode keeps its fixed 420x92 size
    // and never writes the key.
    StorePos("InspectPos", "10;20;600;500");
    Open(true, "counter");
    EXPECT_EQ(form.windowTitle(), "Add Watch Symbol");
    EXPECT_EQ(form.minimumSize(), QSize(420, 92));
    EXPECT_EQ(form.maximumSize(), QSize(420, 92));
    EXPECT_EQ(form.size(), QSize(420, 92));
    EXPECT_FALSE(form.EvalButton()->isVisible());
    EXPECT_FALSE(form.Pages()->isVisible());
    EXPECT_EQ(form.SymbolBox()->lineEdit()->selectedText(), "counter");

    // Return in the symbol box adds the watch and closes the dialog as accepted.
    QTest::keyClick(form.SymbolBox()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(engine.watches, QStringList{"counter"});
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(StoredPos("InspectPos"), "10;20;600;500") << "not written in add-watch mode";
}

TEST_F(Inspector, InspectModeReadsOnlyWellFormedPositions)
{
    Open(false);
    EXPECT_EQ(form.windowTitle(), "Inspect Symbol");
    EXPECT_EQ(form.minimumSize(), QSize(360, 240));
    EXPECT_EQ(form.Pages()->currentIndex(), TInspectForm::ValuePage);
    EXPECT_FALSE(form.NewValueEdit()->isEnabled());
    // The designed size, which reject saves as the last two of the four fields.
    const QSize designed = form.size();
    form.reject();
    EXPECT_TRUE(StoredPos("InspectPos").endsWith(QStringLiteral(";%1;%2").arg(designed.width()).arg(designed.height())));

    struct Case {
        QString stored;
        bool applied;
        bool maximized;
    };
    // Three fields, five fields or a non-number leave the designed size. Four numbers apply
    // 500x400. A first field of -1 maximizes, and closing writes "-1;0;0;0" back.
    const Case cases[] = {
        {"10;20;500", false, false},
        {"10;20;500;400;7", false, false},
        {"10;20;x;400", false, false},
        {"10;20;500;400", true, false},
        {"-1;0;0;0", true, true},
    };
    for (const Case &c : cases) {
        StorePos("InspectPos", c.stored);
        TInspectForm window(engine);
        window.Prepare(false, {}, false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.isMaximized(), c.maximized) << c.stored.toStdString();
        // A maximized window's size depends on the screen, so only unmaximized cases check it.
        if (!c.maximized) {
            EXPECT_EQ(window.size() == QSize(500, 400), c.applied) << c.stored.toStdString();
        }
        window.reject();
        if (c.maximized) {
            EXPECT_EQ(StoredPos("InspectPos"), "-1;0;0;0");
        }
    }
}

TEST_F(Inspector, TheHistoryKeepsOneEntryPerSymbolNewestFirst)
{
    engine.value = TextValue("int: 5");
    Open(false);
    // Eleven symbols, then s5 again. The list keeps ten, newest first, so s1 falls off, and s5
    // moves from sixth place to the front instead of appearing twice.
    for (int i = 1; i <= 11; ++i) {
        Type(QStringLiteral("s%1").arg(i));
        form.Evaluate();
    }
    Type("s5");
    form.Evaluate();
    QStringList expected{"s5", "s11", "s10", "s9", "s8", "s7", "s6", "s4", "s3", "s2"};
    EXPECT_EQ(form.History(), expected);
    form.reject();
    // reject hands the list to SaveHistory.
    EXPECT_EQ(engine.history, expected) << "kept in the session file";

    // Shown again: the list comes back from the session file.
    TInspectForm again(engine);
    again.Prepare(false, {}, false);
    again.show();
    EXPECT_EQ(again.History(), expected);
    again.reject();

    // Without a session file nothing is loaded or written.
    engine.history.reset();
    TInspectForm none(engine);
    none.Prepare(false, {}, false);
    none.show();
    EXPECT_TRUE(none.History().isEmpty());
    none.reject();
    EXPECT_FALSE(engine.history.has_value());
}

TEST_F(Inspector, ButtonsNeedMoreThanATrailingPoint)
{
    Open(false);
    struct Case {
        QString text;
        bool enabled;
    };
    // Only an empty text or a lone point disables all three buttons; "obj." and ".." count as
    // symbols.
    for (const Case &c : {Case{"", false}, Case{".", false}, Case{"a", true}, Case{"obj.", true}, Case{"..", true}}) {
        Type(c.text);
        for (QPushButton *b : {form.EvalButton(), form.LookupButton(), form.AddWatchButton()})
            EXPECT_EQ(b->isEnabled(), c.enabled) << c.text.toStdString() << " " << b->objectName().toStdString();
    }
}

TEST_F(Inspector, ValuesGoToTheirPagesAndErrorsToTheMessageBox)
{
    Open(false);
    // A value the engine marks as settable enables the new-value edit.
    engine.value = TextValue("int: [0x000000FF]  255", true);
    Type("count");
    QTest::keyClick(form.SymbolBox()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form.ValuePanel()->text(), "int: [0x000000FF]  255");
    EXPECT_EQ(form.Pages()->currentIndex(), TInspectForm::ValuePage);
    EXPECT_TRUE(form.NewValueEdit()->isEnabled());

    // Blank text is refused with a message. Padded text reaches the engine trimmed, with row -1
    // from the value page.
    form.NewValueEdit()->setText("  ");
    QTest::keyClick(form.NewValueEdit(), Qt::Key_Return);
    EXPECT_EQ(user.texts.last(), "Input Error\fThe new value must not be blank");
    form.NewValueEdit()->setText(" 0xFF ");
    form.SetNewValue();
    EXPECT_EQ(engine.newValues, QStringList{"0xFF#-1"});

    // A read error goes to the user verbatim and leaves the value panel blank.
    engine.readError = "Unable to complete inspection of \"a.b\"";
    Type("a.b");
    form.Evaluate();
    EXPECT_EQ(user.texts.last(), "Unable to complete inspection of \"a.b\"");
    EXPECT_TRUE(form.ValuePanel()->text().isEmpty());

    engine.readError.clear();
    engine.resolves = false;
    // With resolution failing, the read count stays the same and the symbol is not added to the
    // history.
    const int reads = engine.reads;
    Type("nothing");
    form.Evaluate();
    EXPECT_EQ(engine.reads, reads) << "an unbound symbol is not read";
    EXPECT_FALSE(form.History().contains("nothing"));
}

TEST_F(Inspector, TheArrayPageRefusesBadRangesAndRefillsGoodOnes)
{
    Open(false);
    // An array of length 8 shown as 0..7 fills eight rows and reports its highest index, 7.
    engine.value.kind = TInspectValue::Array;
    engine.value.length = 8;
    engine.value.first = 0;
    engine.value.last = 7;
    engine.value.newValue = true;
    Type("arr");
    form.Evaluate();
    EXPECT_EQ(form.Pages()->currentIndex(), TInspectForm::ArrayPage);
    EXPECT_EQ(form.ArraySizeLabel()->text(), "(max. index: 7)");
    EXPECT_EQ(form.ArrayList()->topLevelItemCount(), 8);
    EXPECT_EQ(form.ArrayList()->topLevelItem(3)->text(1), "30");

    struct Case {
        QString from, to;
        QString message;
        QLineEdit *focus;
    };
    // Each bad range is refused with the engine's message, and the rows shown before stay. Focus
    // goes to the edit the engine names. "x" fails as an integer, and its case has no focus check.
    const Case cases[] = {
        {"-1", "3", "Range starting index must be >= 0 and less than array size\fPlease enter correct value.",
         form.FromEdit()},
        {"8", "9", "Range starting index must be >= 0 and less than array size\fPlease enter correct value.",
         form.FromEdit()},
        {"5", "2",
         "Range end index must be greater than start index and less than array size\fPlease enter correct value.",
         form.ToEdit()},
        {"2", "x", "\"x\" is not a valid integer value.", nullptr},
    };
    for (const Case &c : cases) {
        form.FromEdit()->setText(c.from);
        form.ToEdit()->setText(c.to);
        form.RefreshArray();
        EXPECT_EQ(user.texts.last(), c.message) << c.from.toStdString() << ".." << c.to.toStdString();
        if (c.focus) {
            EXPECT_TRUE(c.focus->hasFocus());
        }
        EXPECT_EQ(form.ArrayList()->topLevelItemCount(), 8) << "the rows stay";
    }

    // For 5..20 over eight elements, the engine clamps 20 to 7, the edit then shows 7, and rows 5,
    // 6 and 7 are read.
    form.FromEdit()->setText("5");
    form.ToEdit()->setText("20");
    QTest::keyClick(form.ToEdit(), Qt::Key_Return);
    EXPECT_EQ(form.ToEdit()->text(), "7") << "a range past the end stops at the last element";
    EXPECT_EQ(engine.ranges.back(), std::make_pair(5, 7));
    ASSERT_EQ(form.ArrayList()->topLevelItemCount(), 3);
    // The second row of the refilled list is array index 6, so the new value goes with row 6.
    form.ArrayList()->setCurrentItem(form.ArrayList()->topLevelItem(1));
    form.NewValueEdit()->setEnabled(true);
    form.NewValueEdit()->setText("9");
    form.SetNewValue();
    EXPECT_EQ(engine.newValues.last(), "9#6") << "the selected row's index";
}

TEST_F(Inspector, ObjectRowsAreReadWhenTheyAreExpanded)
{
    engine.value.kind = TInspectValue::Object;
    engine.value.className = "com/acme/Motor";
    engine.value.reference = 0x1200;
    // Rows as given: gear is openable with reference 0x1300 and class com/acme/Gear, while speed
    // and spare are not.
    engine.fields["com/acme/Motor"] = {
        {"speed", "int", "12", 1, false, 0, {}},
        {"gear", "Gear", "[0x00001300]", 0, true, 0x1300, "com/acme/Gear"},
        {"spare", "Gear", "null", 0, false, 0, {}},
    };
    engine.fields["com/acme/Gear"] = {{"teeth", "int", "40", 1, false, 0, {}}};
    Open(false);
    Type("motor");
    form.Evaluate();
    EXPECT_EQ(form.Pages()->currentIndex(), TInspectForm::ObjectPage);
    // The root shows the last part of the class name and the reference as eight hex digits.
    QTreeWidgetItem *root = form.ObjectTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Motor");
    EXPECT_EQ(root->text(2), "[0x00001200]");
    ASSERT_EQ(root->childCount(), 3);
    // Only the root's own fields are read when the symbol is evaluated.
    EXPECT_EQ(engine.fieldReads, QStringList{"com/acme/Motor@1200"});
    QTreeWidgetItem *gear = root->child(1);
    EXPECT_EQ(gear->childCount(), 1) << "a placeholder until it is opened";
    EXPECT_EQ(root->child(2)->childCount(), 0) << "a null object cannot be opened";

    // Opening gear reads Gear's fields for reference 0x1300 and swaps the placeholder for them;
    // closing and reopening reads nothing more.
    gear->setExpanded(true);
    EXPECT_EQ(engine.fieldReads, (QStringList{"com/acme/Motor@1200", "com/acme/Gear@1300"}));
    ASSERT_EQ(gear->childCount(), 1);
    EXPECT_EQ(gear->child(0)->text(0), "teeth");
    EXPECT_EQ(gear->child(0)->text(2), "40");
    gear->setExpanded(false);
    gear->setExpanded(true);
    EXPECT_EQ(engine.fieldReads.size(), 2) << "read once";
}

TEST_F(Inspector, TheEvaluateOnShowTimerReadsOnceOutsideAddWatchMode)
{
    engine.value = TextValue("boolean: true");
    // With evaluate set, the timer reads the symbol once after the window shows.
    Open(false, "flag", true);
    EXPECT_TRUE(vylatest::WaitUntil([&] { return form.ValuePanel()->text() == "boolean: true"; }, 5000));
    EXPECT_EQ(engine.reads, 1);
    form.reject();

    TInspectForm watch(engine);
    watch.Prepare(true, "flag", true);
    watch.show();
    // In add-watch mode the timer still runs and stops, but no read happens, so the count stays at
    // one.
    auto *timer = watch.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(vylatest::WaitUntil([&] { return !timer->isActive(); }, 5000));
    // Lets any queued events run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.reads, 1) << "add-watch mode reads nothing";
}

TEST_F(Inspector, LookupAppendsTheChosenFieldOrSaysWhyNot)
{
    Open(false);
    Type("motor");
    // With no lookupClass set, Lookup refuses the symbol with the message shown.
    form.Lookup();
    EXPECT_EQ(user.texts.last(), "Error finding Symbol\fSymbol \"motor\" must be an object or object array element.");

    // Motor's super class Base ends the chain with an empty super name.
    engine.lookupClass = TLookupClass{"com/acme/Motor", "com/acme/Base", {{"speed", "int"}}};
    engine.classes["com/acme/Base"] = TLookupClass{"com/acme/Base", "", {{"id", "int"}}};
    // Replaces the modal run. The callback picks the root's second row, Base.id, and accepts. "id"
    // is appended after a point, and the cursor goes to the end, position 8.
    form.ExecLookup = [](TInspectFieldLookupForm &lookup) {
        QTreeWidgetItem *root = lookup.Tree()->topLevelItem(0);
        lookup.Tree()->setCurrentItem(root->child(1));
        lookup.Select();
        return lookup.result();
    };
    form.Lookup();
    EXPECT_EQ(form.SymbolText(), "motor.id");
    EXPECT_EQ(form.SymbolBox()->lineEdit()->cursorPosition(), 8);

    // With Base gone the super class cannot be found, so Lookup reports it and leaves the symbol
    // text unchanged.
    engine.classes.clear();
    Type("motor");
    form.Lookup();
    EXPECT_EQ(user.texts.last(), "Error finding Symbol\fUnable to locate class info for \"com/acme/Base\".");
    EXPECT_EQ(form.SymbolText(), "motor");
}

// ------------------------------------------------------------ field lookup

class FieldLookup : public ::testing::Test {
protected:
    void TearDown() override
    {
        TMyRegistry store;
        store.WriteString("InspectFieldLookupPos", "", "JavaDebugger");
    }
    // Resolves a class from the fixture's map, nullopt when it is absent.
    std::optional<TLookupClass> Find(const QString &name)
    {
        auto it = classes.find(name);
        return it == classes.end() ? std::nullopt : std::optional<TLookupClass>(it->second);
    }
    // The finder captures this, so the fixture must outlive any form that uses it.
    TInspectFieldLookupForm::TFindClass Finder()
    {
        return [this](const QString &name) { return Find(name); };
    }
    // Lists the root's rows as name|type in display order.
    QStringList Rows(TInspectFieldLookupForm &form)
    {
        QStringList rows;
        QTreeWidgetItem *root = form.Tree()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            rows << root->child(i)->text(0) + "|" + root->child(i)->text(1);
        return rows;
    }

    vylatest::AnsweringUserInteraction user;
    // java/lang/Object has an empty super name, which ends each chain, and no fields, so it adds
    // no rows.
    std::map<QString, TLookupClass> classes{
        {"com/acme/Base", {"com/acme/Base", "java/lang/Object", {{"id", "int"}}}},
        {"java/lang/Object", {"java/lang/Object", "", {}}},
    };
};

TEST_F(FieldLookup, SuperclassFieldsAreNamedByTheirClassAndChosenByName)
{
    TInspectFieldLookupForm form;
    // Motor's own fields come first, then Base's, prefixed with Base's short name. Selecting
    // "Base.id" yields just "id".
    form.SetClass({"com/acme/Motor", "com/acme/Base", {{"speed", "int"}, {"name", "String"}}}, Finder());
    EXPECT_EQ(form.ClassLabel()->text(), "com/acme/Motor");
    EXPECT_EQ(form.Tree()->topLevelItem(0)->text(0), "Motor");
    EXPECT_EQ(Rows(form), (QStringList{"speed|int", "name|String", "Base.id|int"}));
    EXPECT_TRUE(form.SelectButton()->isEnabled());
    form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0)->child(2));
    form.Select();
    EXPECT_EQ(form.Result(), "id");
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FieldLookup, AClassWithoutFieldsOffersItsOwnName)
{
    TInspectFieldLookupForm form;
    // With no fields the select button starts disabled. Double-clicking the root itself returns
    // the short class name.
    form.SetClass({"com/acme/Empty", "java/lang/Object", {}}, Finder());
    EXPECT_FALSE(form.SelectButton()->isEnabled());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTreeWidgetItem *root = form.Tree()->topLevelItem(0);
    const QPoint at = form.Tree()->visualItemRect(root).center();
    QTest::mouseClick(form.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(form.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(form.Result(), "Empty");
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FieldLookup, AMissingSuperclassIsReported)
{
    TInspectFieldLookupForm form;
    try {
        // An unresolvable super class throws during SetClass, naming that class.
        form.SetClass({"com/acme/Motor", "com/acme/Gone", {{"speed", "int"}}}, Finder());
        FAIL() << "no error";
    } catch (const TLookupClassMissing &e) {
        EXPECT_EQ(e.ClassName(), "com/acme/Gone");
    }
}

TEST_F(FieldLookup, ThePositionNeedsAllFiveFields)
{
    struct Case {
        QString stored;
        bool applied;
    };
    // Four fields are ignored. Five set the size to 500x350 and column 0 to 170. After the column
    // is set to 111, Cancel still stores it as the last field.
    for (const Case &c : {Case{"30;40;500;350", false}, Case{"30;40;500;350;170", true}}) {
        StorePos("InspectFieldLookupPos", c.stored);
        TInspectFieldLookupForm form;
        // The designed column width, read before SetClass and show can apply a stored one.
        const int designedColumn = form.Tree()->columnWidth(0);
        form.SetClass({"com/acme/Base", "", {{"id", "int"}}}, Finder());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.size() == QSize(500, 350), c.applied) << c.stored.toStdString();
        EXPECT_EQ(form.Tree()->columnWidth(0), c.applied ? 170 : designedColumn) << c.stored.toStdString();
        form.Tree()->setColumnWidth(0, 111);
        form.reject();
        EXPECT_TRUE(StoredPos("InspectFieldLookupPos").endsWith(";111")) << "written on Cancel too";
    }
}

} // namespace
