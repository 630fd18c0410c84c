/*
 * Checks the controller-choice prompt against a table of stored settings and user actions, then
 * checks its fixed texts and its position-to-model mapping. Before each case the fixture clears
 * the two settings sections. Ask then polls with a short timer for the modal dialog that
 * AskController opens, runs the case's action on it and hands back AskController's result. Cases
 * that expect no dialog rely on dialogSeen_ staying false, and in that case Ask frees the
 * still-running timer itself. The table loop calls SetUp by hand, because a TEST_F runs SetUp only
 * once.
 */
#include "foundation/MyRegistry.h"
#include "ui/dialogs/AskController.h"
#include "ui/html/HtmlLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

class AskControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Erasing both sections makes each case start as if nothing had ever been stored, which
        // the "first use" row depends on.
        settings_.EraseSection(QStringLiteral("NewProject"));
        settings_.EraseSection(QStringLiteral("Messages"));
    }
    // Runs AskController and drives its dialog with the action once it is up.
    int Ask(bool &openSettings, std::function<void(TAskController &)> action)
    {
        dialogSeen_ = false;
        auto *timer = new QTimer;
        timer->setInterval(5);
        // The timer polls because AskController blocks in its own event loop. The lambda runs
        // inside that loop and returns early until the active modal widget is a visible
        // TAskController.
        QObject::connect(timer, &QTimer::timeout, [this, timer, action] {
            auto *dialog = qobject_cast<TAskController *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The timer is stopped before the action runs, so a later tick cannot act on the
            // dialog twice. deleteLater is used because the timer is still inside its own timeout
            // signal.
            timer->stop();
            timer->deleteLater();
            dialogSeen_ = true;
            action(*dialog);
        });
        timer->start();
        const int result = AskController(openSettings);
        // No dialog appeared (the don't-ask path), so the timer is still live and must be stopped
        // and freed here, or it would fire into later cases.
        if (!dialogSeen_) {
            timer->stop();
            delete timer;
        }
        return result;
    }
    // Returns def, which is -1 by default, when the key is absent.
    int Stored(const char *key, const char *section, int def = -1)
    {
        return settings_.ReadInteger(QString::fromLatin1(key), def, QString::fromLatin1(section));
    }

    TMyRegistry settings_;
    bool dialogSeen_ = false;
};

TEST_F(AskControllerTest, CasesTable)
{
    struct Case {
        const char *name;
        int storedRecent; // -1: nothing stored
        // A nonzero value writes the don't-ask flag; zero leaves it unset.
        int storedAsk;
        std::function<void(TAskController &)> action;
        int expectedPosition; // -1: no dialog expected
        int expectedResult;
        bool expectedSettings;
    };
    // Return on the combo box accepts whatever position was preselected.
    const auto pressOk = [](TAskController &d) { QTest::keyClick(d.Controller(), Qt::Key_Return); };
    const auto escape = [](TAskController &d) { QTest::keyClick(&d, Qt::Key_Escape); };
    // Position 2 maps to model 35 (see ModelForPosition below). Ticking the box is expected to
    // make later calls skip the dialog.
    const auto choose6350Ticked = [](TAskController &d) {
        d.Controller()->setCurrentIndex(2);
        d.DontAskAgainCB()->setChecked(true);
        d.OkButton()->click();
    };
    // Selects position 3 (model 32) and then emits the settings link directly. The note-link row
    // expects 32 back and openSettings set.
    const auto note = [](TAskController &d) {
        d.Controller()->setCurrentIndex(3);
        emit d.NoteHTMLabel()->anchorClicked(QStringLiteral("GoSettings:0"));
    };
    // Closing the window instead of pressing OK still returns and stores the selection: position 2
    // gives 35.
    const auto closeBox = [](TAskController &d) {
        d.Controller()->setCurrentIndex(2);
        d.close();
    };
    // Example: "most recent 55" stores 55, which PositionForModel maps to position 0, so Escape
    // returns 39. An unknown 77 falls back to position 1 (38), the same as nothing stored. With
    // don't-ask set, a stored 55 comes back unchanged, but 77 becomes 38.
    const Case cases[] = {
        {"first use", -1, 0, pressOk, 1, 38, false},
        {"most recent 55", 55, 0, escape, 0, 39, false},
        {"unknown most recent", 77, 0, pressOk, 1, 38, false},
        {"ticked choice", -1, 0, choose6350Ticked, 1, 35, false},
        {"note link", 39, 0, note, 0, 32, true},
        {"close box stores the choice", 32, 0, closeBox, 3, 35, false},
        {"don't ask: stored 35", 35, 1, nullptr, -1, 35, false},
        {"don't ask: stored 55", 55, 1, nullptr, -1, 55, false},
        {"don't ask: unknown id", 77, 1, nullptr, -1, 38, false},
    };
    for (const Case &c : cases) {
        // Clears the sections between rows, since all rows run inside one test.
        SetUp();
        if (c.storedRecent >= 0)
            settings_.WriteInteger(QStringLiteral("MostRecentQKT63xx"), c.storedRecent, QStringLiteral("NewProject"));
        if (c.storedAsk)
            settings_.WriteInteger(QStringLiteral("AskRecentQKT63xx"), c.storedAsk, QStringLiteral("Messages"));
        int position = -1;
        QString mark;
        // Starts true so that each row shows whether AskController clears or sets it.
        bool openSettings = true;
        const int result = Ask(openSettings, [&](TAskController &d) {
            position = d.Controller()->currentIndex();
            // The preselected item must carry the status text, and the loop checks that the other
            // three items carry none.
            mark = d.Controller()->itemData(position, TAskController::StatusRole).toString();
            for (int i = 0; i < 4; ++i)
                if (i != position) {
                    EXPECT_TRUE(d.Controller()->itemData(i, TAskController::StatusRole).toString().isEmpty()) << c.name;
                }
            if (c.action)
                c.action(d);
        });
        EXPECT_EQ(dialogSeen_, c.expectedPosition >= 0) << c.name;
        EXPECT_EQ(position, c.expectedPosition) << c.name;
        if (c.expectedPosition >= 0) {
            EXPECT_EQ(mark, QStringLiteral("Most recently used\u2007")) << c.name;
            // Whenever a dialog appeared, the returned model must also be written back as the most
            // recent one.
            EXPECT_EQ(Stored("MostRecentQKT63xx", "NewProject"), c.expectedResult) << c.name;
        }
        EXPECT_EQ(result, c.expectedResult) << c.name;
        EXPECT_EQ(openSettings, c.expectedSettings) << c.name;
    }
    // The ticked choice is answered without a dialog from then on.
    SetUp();
    // The first call ticks don't-ask with model 35. The second call must then return 35 without
    // any dialog, so pressOk never runs.
    bool openSettings = false;
    Ask(openSettings, choose6350Ticked);
    EXPECT_EQ(Stored("AskRecentQKT63xx", "Messages"), 1);
    EXPECT_EQ(Ask(openSettings, pressOk), 35);
    EXPECT_FALSE(dialogSeen_);
}

TEST_F(AskControllerTest, TextsAndTable)
{
    // Shown directly rather than through AskController, so its widgets can be inspected without a
    // modal loop.
    TAskController dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Vyla Controller"));
    const QStringList expected{QStringLiteral("QKT6390 Vyla Controller  (128 MByte memory)"),
                               QStringLiteral("QKT6380 Vyla Controller  (32 MByte memory)"),
                               QStringLiteral("QKT6350 Vyla Controller  (2 MByte memory)"),
                               QStringLiteral("QKT6320 Vyla Controller  (2 MByte memory)")};
    ASSERT_EQ(dialog.Controller()->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog.Controller()->itemText(i), expected[i]);
    EXPECT_EQ(dialog.NoteHTMLabel()->html(),
              QStringLiteral("Note, that the Vyla controller type used for the project can be changed anytime by clicking to "
                             "the <A href=\"GoSettings:0\">Settings page</A>."));
    EXPECT_EQ(dialog.TheHTMLabel()->html(),
              QStringLiteral("Select Vyla controller to calculate memory usage<BR><FONT color=\"#000000\" size=\"8\" "
                             "face=\"Tahoma\">The project file does not contain the Vyla controller type, but the family "
                             "name only.<BR>To calculate memory usage automatically the controller type must be selected "
                             "first.</FONT>"));
    EXPECT_EQ(dialog.DontAskAgainCB()->text(),
              QStringLiteral("&Don't ask me this question again, always use most recently selected"));
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    // Another anchor does nothing.
    emit dialog.NoteHTMLabel()->anchorClicked(QStringLiteral("Other:1"));
    // An anchor other than GoSettings leaves the dialog open and SettingsRequested false.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.SettingsRequested);
    dialog.reject();

    // The round trip checks that both mapping directions agree for each of the four positions.
    const int models[] = {39, 38, 35, 32};
    for (int pos = 0; pos < 4; ++pos) {
        EXPECT_EQ(TAskController::ModelForPosition(pos), models[pos]);
        EXPECT_EQ(TAskController::PositionForModel(models[pos]), pos);
    }
    // Models outside the table fall back to a position: 55 gives 0 and 0 gives 1. Positions
    // outside 0..3 give -1.
    EXPECT_EQ(TAskController::PositionForModel(55), 0);
    EXPECT_EQ(TAskController::PositionForModel(0), 1);
    EXPECT_EQ(TAskController::ModelForPosition(-1), -1);
    EXPECT_EQ(TAskController::ModelForPosition(4), -1);
}

} // namespace
