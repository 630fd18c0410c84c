/*
 * Checks TEditFields, a registry that takes over the handlers of kit controls and decides which
 * events reach the form. The table test builds a form with one registered spin edit and drives it
 * with focus moves, typing, pasting, Return and spin clicks. It then compares the form's logged
 * handler calls and the final text with the expected values. The other tests check spin value
 * conversion and range codes, which classes registration accepts, suspend flags, removal of
 * records on destruction, refusal from another thread, and the return of handlers once the
 * registry is gone.
 */
#include "foundation/Error.h"
#include "tests/ui/kit/KitTestHelpers.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/SpinEdit.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A spin edit of another class name: the registry does not take it.
class TDerivedSpinEdit : public TKitSpinEdit {
    Q_OBJECT
public:
    using TKitSpinEdit::TKitSpinEdit;
};

// A form with one registered spin edit (0 to 255), a field to move the
// focus to, and a log of the form's own handler calls.
class EditFieldsForm {
public:
    // The handlers are assigned before AddField, so the registry finds them on the control when it
    // registers it.
    EditFieldsForm(const QString &startText, bool commitOnLeave, TSpinType type = sptNormal)
    {
        auto *layout = new QVBoxLayout(&window);
        spin = new TKitSpinEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(spin);
        layout->addWidget(other);
        spin->SetSpinType(type);
        spin->SetRange(0, 255);
        spin->SetText(startText);
        spin->OnEnter = [this](QObject *) { log << "enter"; };
        spin->OnExit = [this](QObject *) { log << "exit"; };
        // The value is read back through the registry, so each change entry carries the number it
        // sees, for example change=12 after pasting 12.
        spin->OnChange = [this](QObject *s) { log << QStringLiteral("change=%1").arg(fields.GetSpinValue(static_cast<TKitSpinEdit *>(s))); };
        spin->OnUpClick = [this](QObject *) { log << "up"; };
        spin->OnDownClick = [this](QObject *) { log << "down"; };
        spin->OnKeyPress = [this](QObject *, QChar &c) {
            // Only Return (13) and a null character are logged. The key0 entries in the table show
            // Return arriving as a null character when Enter corrected an out-of-range value.
            if (c == QChar(13) || c.isNull())
                log << QStringLiteral("key%1").arg(c.unicode());
        };
        fields.AddField(spin, &suspended, commitOnLeave);
        // Focus is parked on the other field and the log is cleared, so every sequence starts with
        // the spin unfocused and without calls made during setup.
        EXPECT_TRUE(kittest::ShowActive(window));
        other->setFocus();
        kittest::PumpUntil([&] { return other->hasFocus(); });
        log.clear();
    }
    void Run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            if (step == "enter") {
                spin->setFocus();
                kittest::PumpUntil([&] { return spin->LineEdit()->hasFocus(); });
            } else if (step == "leave") {
                other->setFocus();
                kittest::PumpUntil([&] { return other->hasFocus(); });
            } else if (step.startsWith("type:")) {
                // keyClicks sends one key at a time, so each partial value ("3", "30", "300")
                // passes the rules in turn.
                spin->LineEdit()->selectAll();
                QTest::keyClicks(spin->LineEdit(), step.mid(5));
            } else if (step.startsWith("paste:")) {
                spin->LineEdit()->selectAll();
                // Unlike typing, insert replaces the whole selection in one edit, so no
                // intermediate valid value is ever seen.
                spin->LineEdit()->insert(step.mid(6));
            } else if (step == "clear") {
                spin->LineEdit()->clear();
            } else if (step == "Return") {
                QTest::keyClick(spin->LineEdit(), Qt::Key_Return);
            } else if (step == "Up") {
                QTest::keyClick(spin->LineEdit(), Qt::Key_Up);
            } else if (step == "button-up") {
                QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
            } else if (step == "button-down") {
                QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
            } else if (step == "suspend") {
                // This flag is the one given to AddField. The suspended rows show that it stops
                // change reaching the form while enter, exit, key and spin calls still arrive.
                suspended = true;
            } else {
                // ADD_FAILURE records the bad step without stopping the loop.
                ADD_FAILURE() << "unknown step " << step.toStdString();
            }
        }
    }
    QWidget window;
    TKitSpinEdit *spin;
    QLineEdit *other;
    TEditFields fields;
    bool suspended = false;
    QStringList log;
};

// One table row holds the start text, whether a held change is committed on leaving, the steps,
// the expected handler log, and the expected final text.
struct TSequence {
    const char *name;
    const char *start;
    bool commitOnLeave;
    QStringList steps;
    QStringList expected;
    const char *text;
};

TEST(EditFields, SequencesReachTheFormOnlyAsTheRulesSay)
{
    // In "spin below range", a down click on 300 yields 255, not 299: the value is brought into
    // range before it is handed on. In "suspended correction", the text still ends at 255 although
    // no change entry appears.
    const TSequence table[] = {
        // Typed key by key, 3 and 30 are valid changes; Enter corrects and is swallowed.
        {"typed 300", "10", true, {"enter", "type:300", "Return", "leave"}, {"enter", "key0", "change=255", "exit"}, "255"},
        // Pasted at once: no valid change was typed, so leaving hands nothing on.
        {"pasted 300", "10", true, {"enter", "paste:300", "Return", "leave"}, {"enter", "key0", "exit"}, "255"},
        {"pasted 300 left", "10", true, {"enter", "paste:300", "leave"}, {"enter", "exit"}, "255"},
        {"12 then Enter", "10", true, {"enter", "paste:12", "Return", "leave"}, {"enter", "change=12", "key13", "exit"}, "12"},
        {"12 then leave", "10", true, {"enter", "paste:12", "leave"}, {"enter", "change=12", "exit"}, "12"},
        {"12 then spin", "10", true, {"enter", "paste:12", "button-up", "leave"}, {"enter", "up", "change=13", "exit"}, "13"},
        {"12 at once", "10", false, {"enter", "paste:12", "Return", "leave"}, {"enter", "change=12", "key13", "exit"}, "12"},
        {"cleared", "10", true, {"enter", "clear", "leave"}, {"enter", "exit"}, "10"},
        {"cleared without value", "", true, {"enter", "leave"}, {"enter", "exit"}, ""},
        {"Up key", "10", true, {"enter", "Up", "leave"}, {"enter", "up", "change=11", "exit"}, "11"},
        {"spin below range", "10", true, {"enter", "paste:300", "button-down", "leave"}, {"enter", "down", "change=255", "exit"}, "255"},
        {"suspended change", "10", true, {"suspend", "enter", "paste:12", "Return", "leave"}, {"enter", "key13", "exit"}, "12"},
        {"suspended correction", "10", true, {"suspend", "enter", "paste:300", "Return", "button-up", "leave"}, {"enter", "key0", "up", "exit"}, "255"},
    };
    for (const TSequence &c : table) {
        // SCOPED_TRACE attaches the row name to any failure, and each row gets a fresh form.
        SCOPED_TRACE(c.name);
        EditFieldsForm form(QString::fromLatin1(c.start), c.commitOnLeave);
        form.Run(c.steps);
        EXPECT_EQ(form.log, c.expected);
        EXPECT_EQ(form.spin->Text(), QString::fromLatin1(c.text));
    }
}

TEST(EditFields, SpinTypesAndRanges)
{
    TEditFields fields;
    TKitSpinEdit hex;
    hex.SetSpinType(sptHex);
    hex.SetRange(0, 255);
    hex.SetText("FF");
    EXPECT_EQ(fields.GetSpinValue(&hex), 255);
    // CheckSpinRange returns 0 inside the range and 1 above it; 0x100 is 256, past the maximum of
    // 255.
    EXPECT_EQ(fields.CheckSpinRange(&hex), 0);
    hex.SetText("100");
    EXPECT_EQ(fields.CheckSpinRange(&hex), 1);
    // 171 is written in hex as "AB".
    fields.SetSpinValue(&hex, 171);
    EXPECT_EQ(hex.Text(), "AB");
    // Typing in a hex field is upper-cased and filtered by kind only.
    hex.SetText("");
    QTest::keyClicks(hex.LineEdit(), "1fz");
    // The lower-case f is upper-cased and the z, not a hex digit, is dropped.
    EXPECT_EQ(hex.Text(), "1F");

    TKitSpinEdit floating;
    floating.SetSpinType(sptFloat);
    floating.SetText("12.5");
    // For a float spin, GetSpinValue gives 0 and SetSpinValue leaves the text alone.
    EXPECT_EQ(fields.GetSpinValue(&floating), 0);
    fields.SetSpinValue(&floating, 7);
    EXPECT_EQ(floating.Text(), "12.5");

    EXPECT_EQ(fields.GetSpinValue(nullptr), 0);
    EXPECT_EQ(fields.CheckSpinRange(nullptr), 2);
    TKitSpinEdit plain;
    plain.SetRange(-5, 5);
    plain.SetText("");
    EXPECT_EQ(fields.CheckSpinRange(&plain), 2);
    plain.SetText("-6");
    EXPECT_EQ(fields.CheckSpinRange(&plain), -1);
    // SetValue clamps; typing is never refused by range.
    plain.SetValue(99);
    EXPECT_EQ(plain.Text(), "5");
    plain.SetText("");
    // The x is filtered out, while -99 is kept even though it lies outside -5..5.
    QTest::keyClicks(plain.LineEdit(), "-x99");
    EXPECT_EQ(plain.Text(), "-99");
}

TEST(EditFields, RegistrationTakesExactClassesAndPicksUpNewHandlers)
{
    TEditFields fields;
    QLineEdit line;
    TDerivedSpinEdit derived;
    fields.AddField(&line, nullptr, true);
    fields.AddField(&derived, nullptr, true);
    // Neither a plain QLineEdit nor a subclass of the spin edit gets a record.
    EXPECT_EQ(fields.FieldCount(), 0);

    TKitEdit edit;
    QStringList log;
    edit.OnChange = [&](QObject *) { log << "first"; };
    fields.AddField(&edit, nullptr, true);
    fields.AddField(&edit, nullptr, true); // twice: one record, never forwards to itself
    EXPECT_EQ(fields.FieldCount(), 1);
    edit.SetText("a");
    // One "first" shows that setting the text forwards exactly once.
    EXPECT_EQ(log, QStringList{"first"});
    edit.OnChange = [&](QObject *) { log << "second"; };
    bool suspend = false;
    // Registering again updates the existing record's flags and picks up the handler assigned
    // since the first registration.
    fields.AddField(&edit, &suspend, false);
    EXPECT_EQ(fields.FindField(&edit)->SuspendFlag, &suspend);
    EXPECT_FALSE(fields.FindField(&edit)->CommitOnLeave);
    edit.SetText("b");
    suspend = true;
    edit.SetText("c");
    // "c" is missing because the suspend flag was set before it.
    EXPECT_EQ(log, (QStringList{"first", "second"}));

    TGlowButton button("Fixed");
    int clicks = 0;
    button.OnClick = [&](QObject *) { ++clicks; };
    bool buttonSuspend = true;
    fields.AddField(&button, &buttonSuspend, true);
    button.click();
    buttonSuspend = false;
    button.click();
    // The first click happens while suspended and is swallowed, so only the second counts.
    EXPECT_EQ(clicks, 1);
}

TEST(EditFields, DestroyedControlsLeaveNoRecordAndWorkersAreRefused)
{
    TEditFields fields;
    auto *spin = new TKitSpinEdit;
    fields.AddField(spin, nullptr, true);
    EXPECT_EQ(fields.FieldCount(), 1);
    delete spin;
    // Deleting the control removes its record without any call to the registry.
    EXPECT_EQ(fields.FieldCount(), 0);

    TKitSpinEdit other;
    bool threw = false;
    QString text;
    std::thread worker([&] {
        try {
            // AddField called off the thread that owns the registry throws an EVylaError named
            // after the method and adds no record.
            fields.AddField(&other, nullptr, true);
        } catch (const EVylaError &e) {
            threw = true;
            text = e.Text();
        }
    });
    worker.join();
    EXPECT_TRUE(threw);
    EXPECT_TRUE(text.startsWith("TEditFields::AddField()")) << text.toStdString();
    EXPECT_EQ(fields.FieldCount(), 0);
}

TEST(EditFields, ControlsOutlivingTheRegistryGetTheFormsHandlersBack)
{
    TKitSpinEdit spin;
    int changes = 0;
    spin.OnChange = [&](QObject *) { ++changes; };
    {
        TEditFields fields;
        fields.AddField(&spin, nullptr, true);
        spin.SetText("5");
        // While registered, the change does not reach the form's handler here.
        EXPECT_EQ(changes, 0);
    }
    spin.SetText("6");
    // Once the registry is destroyed, the control's own OnChange is called directly again.
    EXPECT_EQ(changes, 1);
}

} // namespace

#include "EditFieldsTest.moc"
