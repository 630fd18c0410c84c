// The message box as a real dialog, offscreen, driven with QTest while its
// event loop runs, over a real settings file.
#include "UiTestHelpers.h"

#include "tests/support/AnsweringUserInteraction.h"
#include "foundation/StoredAnswer.h"
#include "ui/MsgBoxHook.h"
#include "ui/ProgramIcon.h"
#include "ui/html/HtmlLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Lists the captions of the buttons that are not hidden, in order from 1 to 3. Unused buttons are
// hidden rather than removed, so Button(i) exists for every i from 1 to 3.
QStringList VisibleCaptions(TMBWarnForm *box)
{
    QStringList captions;
    for (int i = 1; i <= 3; ++i)
        if (!box->Button(i)->isHidden())
            captions << box->Button(i)->text();
    return captions;
}

// This is the opening font tag that wraps the body after a form feed, used to build the expected
// Html strings below.
const QString kBody = QStringLiteral("<FONT size=\"8\" color=\"#000000\" face=\"Tahoma\">");

// Each test gets its own Settings, whose registry the box reads remembered answers from and writes
// them to.
class MsgBox : public ::testing::Test {
protected:
    Settings settings;
};

} // namespace

// For each value of flags, every button is clicked in turn through WhenBoxUp, which acts on the
// box while its modal loop runs. Note that the single OK of flags 0 answers 6, while the OK of
// flags 1 answers 1. For example, flags 3 with button 3 (&Cancel) answers 2.
TEST_F(MsgBox, FlagsGiveButtonsAndResults)
{
    struct Case {
        unsigned flags;
        QStringList captions;
        std::vector<int> results;
    } cases[] = {
        {0, {"&OK"}, {6}},
        {1, {"&OK", "&Cancel"}, {1, 2}},
        {2, {"&Abort", "&Retry", "&Ignore"}, {3, 4, 5}},
        {3, {"&Yes", "&No", "&Cancel"}, {6, 7, 2}},
        {4, {"&Yes", "&No"}, {6, 7}},
        {5, {"&Retry", "&Cancel"}, {4, 2}},
    };
    for (const Case &c : cases) {
        for (size_t button = 0; button < c.results.size(); ++button) {
            SCOPED_TRACE(testing::Message() << "flags " << c.flags << " button " << button);
            QStringList seen;
            // button is captured by value so that each round's callback clicks that round's own
            // button.
            WhenBoxUp([&, button](TMBWarnForm *box) {
                seen = VisibleCaptions(box);
                QTest::mouseClick(box->Button(int(button) + 1), Qt::LeftButton);
            });
            EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("Question\fBody"), QStringLiteral("T"), c.flags), c.results[button]);
            EXPECT_EQ(seen, c.captions);
            EXPECT_FALSE(IsMsgBoxOpen());
        }
    }
}

// A box opens over the window the user works in, not in the middle of the
// screen.
TEST_F(MsgBox, TheBoxCentresOnTheActiveWindow)
{
    QWidget owner;
    owner.setWindowTitle("Owner");
    owner.setGeometry(20, 30, 520, 380);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    // The owner's centre is taken before the box shows, and the box's centre is taken inside the
    // callback while it is up.
    QPoint boxCentre, ownerCentre = owner.frameGeometry().center();
    WhenBoxUp([&](TMBWarnForm *box) {
        boxCentre = box->frameGeometry().center();
        QTest::mouseClick(box->Button(1), Qt::LeftButton);
    });
    ShowMsgBoxTitled(QStringLiteral("Placed\fOver its owner"), QStringLiteral("T"), 0);
    // Within a few pixels: the box settles its size as it shows.
    EXPECT_LE((boxCentre - ownerCentre).manhattanLength(), 8)
        << boxCentre.x() << "," << boxCentre.y() << " vs " << ownerCentre.x() << "," << ownerCentre.y();
}

TEST_F(MsgBox, EscapeAndCloseButton)
{
    // For these flags, Escape ends the box with IDCANCEL, even for the OK-only box of flags 0, and
    // the title bar has a close button.
    for (unsigned flags : {0u, 1u, 3u, 5u}) {
        SCOPED_TRACE(flags);
        bool closeButton = false;
        WhenBoxUp([&](TMBWarnForm *box) {
            closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("x"), QStringLiteral("T"), flags), IDCANCEL);
        EXPECT_TRUE(closeButton);
    }
    // Abort/Retry/Ignore and Yes/No have no cancelling button. Escape, close() and reject() are
    // all refused and the box stays up without a close button, until a click on button 1 ends it
    // with Abort or Yes.
    for (unsigned flags : {2u, 4u}) {
        SCOPED_TRACE(flags);
        bool stillOpen = false, closeButton = true;
        WhenBoxUp([&](TMBWarnForm *box) {
            closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            box->reject();
            QCoreApplication::processEvents();
            stillOpen = box->isVisible();
            QTest::mouseClick(box->Button(1), Qt::LeftButton);
        });
        const int result = ShowMsgBoxTitled(QStringLiteral("x"), QStringLiteral("T"), flags);
        EXPECT_EQ(result, flags == 2 ? IDABORT : IDYES);
        EXPECT_TRUE(stillOpen);
        EXPECT_FALSE(closeButton);
    }
}

// A Yes/No question of no weight (MB_ESCAPEISNO) takes Escape and its close
// button as No, and a ticked box remembers that No as the button would.
TEST_F(MsgBox, AQuestionOfNoWeightTakesEscapeAsNo)
{
    struct Case {
        const char *way;
        bool tick;
    } cases[] = {{"escape", false}, {"close button", false}, {"escape", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.way << (c.tick ? " ticked" : ""));
        // The key is reset each round so that a No remembered by an earlier round cannot keep this
        // round's box from showing.
        settings.registry.WriteInteger(QStringLiteral("LightQuestion"), 0, QStringLiteral("Messages"));
        bool closeButton = false;
        WhenBoxUp([&](TMBWarnForm *box) {
            closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            box->CheckBox()->setChecked(c.tick);
            if (QString(c.way) == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
            // A box that stayed is answered Yes, which the test refuses.
            QCoreApplication::processEvents();
            if (box->isVisible())
                QTest::mouseClick(box->Button(1), Qt::LeftButton);
        });
        EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("Question\fBody"), QStringLiteral("T"),
                                   MB_YESNO | MB_ICONQUESTION | MB_ESCAPEISNO, QStringLiteral("LightQuestion")),
                  IDNO);
        EXPECT_TRUE(closeButton);
        // Only the ticked round stores its No (IDNO). Escape or close without a tick stores 0, so
        // the question will be asked again.
        EXPECT_EQ(settings.Message(QStringLiteral("LightQuestion")), c.tick ? IDNO : 0);
    }
}

// Bits 0x100 and 0x200 pick the second or third button as the default. 0x124 on Yes/No gives
// default and focus 2. 0x204 on Yes/No names a third button that does not exist, so no button is
// default and focus goes to button 1. 0x100 on OK-only falls back to button 1, and 0x203 on
// Yes/No/Cancel gives button 3.
TEST_F(MsgBox, DefaultButtonAndFocus)
{
    struct Case {
        unsigned flags;
        int defaultButton; // 0: none
        int focused;
    } cases[] = {{0x124, 2, 2}, {0x204, 0, 1}, {0x100, 1, 1}, {0x203, 3, 3}, {0x004, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        TMBWarnForm box(nullptr, QStringLiteral("T"), QStringLiteral("Text"), c.flags, QString(), QString());
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(box.Button(i)->isDefault(), i == c.defaultButton) << i;
        EXPECT_EQ(box.focusWidget(), box.Button(c.focused));
    }
}

TEST_F(MsgBox, Icons)
{
    // Kinds 0x10 to 0x40 show a picture and push the text to x 64. 0x80 shows OopsPicture. 0x50,
    // 0x60 and 0xF0 count as no icon: the picture is hidden, the text sits at 14, and the bits are
    // cleared from Flags().
    for (unsigned icon : {0x10u, 0x20u, 0x30u, 0x40u}) {
        TMBWarnForm box(nullptr, QStringLiteral("T"), QStringLiteral("Text"), icon, QString(), QString());
        EXPECT_EQ(box.IconKind(), icon);
        EXPECT_FALSE(box.IconImage()->isHidden());
        EXPECT_FALSE(box.IconImage()->pixmap().isNull());
        EXPECT_EQ(box.TextLabel()->x(), 64);
    }
    TMBWarnForm oops(nullptr, QStringLiteral("T"), QStringLiteral("Text"), 0x80, QString(), QString());
    EXPECT_EQ(oops.IconKind(), 0x80u);
    EXPECT_EQ(oops.IconImage()->pixmap().toImage(), OopsPicture().toImage());
    for (unsigned icon : {0x00u, 0x50u, 0x60u, 0xF0u}) {
        TMBWarnForm none(nullptr, QStringLiteral("T"), QStringLiteral("Text"), icon, QString(), QString());
        EXPECT_EQ(none.IconKind(), 0u);
        EXPECT_TRUE(none.IconImage()->isHidden());
        EXPECT_EQ(none.TextLabel()->x(), 14);
        EXPECT_EQ(none.Flags() & 0xF0, 0u);
    }
}

// A first form feed splits the heading from the body, which is wrapped in kBody after two breaks.
// Later form feeds are dropped, so A\fB\fC gives BC, and CR LF becomes <BR>. Text after a vertical
// tab is left out until the details are opened.
TEST_F(MsgBox, MarkupFromTheControlCharacters)
{
    struct Case {
        const char *text;
        QString html;
    } cases[] = {
        {"Head\fBody\vMore", QStringLiteral("Head") + kBody + QStringLiteral("<BR><BR>Body</FONT>")},
        {"Plain heading only", QStringLiteral("Plain heading only")},
        {"A\fB\fC", QStringLiteral("A") + kBody + QStringLiteral("<BR><BR>BC</FONT>")},
        {"A\r\nB", QStringLiteral("A<BR>B")},
        {"Body\vHidden\vAgain", QStringLiteral("Body")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TMBWarnForm box(nullptr, QStringLiteral("T"), QString::fromUtf8(c.text), 0, QString(), QString());
        box.show();
        EXPECT_EQ(box.Html(), c.html);
        EXPECT_GE(box.width(), 300);
        // The details label is shown exactly when the text holds a vertical tab.
        EXPECT_EQ(box.DetailsLabel()->isHidden(), !QString::fromUtf8(c.text).contains(QLatin1Char('\v')));
    }

    // The details: the width stays, the height grows.
    TMBWarnForm box(nullptr, QStringLiteral("T"), QStringLiteral("Head\fBody\vMore\vEven more"), 0x40, QString(),
                    QString());
    box.show();
    const QSize before = box.size();
    EXPECT_EQ(box.DetailsLabel()->html(), QStringLiteral("Show details"));
    // Opening the details appends them after two breaks and drops the second vertical tab, which
    // joins "More" and "Even more".
    QTest::mouseClick(box.DetailsLabel(), Qt::LeftButton);
    EXPECT_TRUE(box.DetailsShown());
    EXPECT_EQ(box.Html(),
              QStringLiteral("Head") + kBody + QStringLiteral("<BR><BR>Body<BR><BR>MoreEven more</FONT>"));
    EXPECT_EQ(box.DetailsLabel()->html(), QStringLiteral("Hide details"));
    EXPECT_EQ(box.width(), before.width());
    EXPECT_GT(box.height(), before.height());
    // The label never runs into the button panel.
    EXPECT_LE(box.TextLabel()->y() + box.TextLabel()->height(), box.ButtonPanel()->y());
    // Hiding the details again brings the height back to what it was before they were shown.
    box.ToggleDetails();
    EXPECT_EQ(box.height(), before.height());

    // A bell fixes the column at the width of the text before it.
    const QString longText = QStringLiteral("Short\a and then a much longer body text that has to wrap within the "
                                            "width of the first words rather than the full width of the box");
    TMBWarnForm bell(nullptr, QStringLiteral("T"), longText, 0, QString(), QString());
    bell.show();
    EXPECT_EQ(bell.TextLabel()->autoSize(), THtmlLabel::TAutoSize::HeightOnly);
    const int shortWidth = MeasureHtml(QStringLiteral("Short"), bell.TextLabel()->font(), QColor(0x00, 0x33, 0xBC), 450).width();
    EXPECT_EQ(bell.TextLabel()->width(), shortWidth + 6);
    EXPECT_GE(bell.width(), 300);
}

// With 1 stored for the key, the box is not shown at all. The call answers 0 and the hook's
// before-show callback is never called.
TEST_F(MsgBox, SilencedKeysAndTheCheckBox)
{
    int beforeShow = 0;
    TMsgBoxHook hook(nullptr, [&] { ++beforeShow; });
    settings.registry.WriteInteger(QStringLiteral("Quiet"), 1, QStringLiteral("Messages"));
    EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("x"), QStringLiteral("T"), MB_YESNO, QStringLiteral("Quiet")), 0);
    EXPECT_EQ(beforeShow, 0);
    EXPECT_FALSE(IsMsgBoxOpen());

    // Ticked and answered No: silenced all the same.
    QString checkCaption;
    WhenBoxUp([&](TMBWarnForm *box) {
        checkCaption = box->CheckBox()->text();
        EXPECT_FALSE(box->CheckBox()->isHidden());
        // The check box is as wide as its caption's text plus 23 pixels.
        EXPECT_EQ(box->CheckBox()->width(),
                  QFontMetrics(box->CheckBox()->font()).horizontalAdvance(QStringLiteral("Don't ask this question again")) +
                      23);
        box->CheckBox()->setChecked(true);
        QTest::mouseClick(box->Button(2), Qt::LeftButton);
    });
    // A ticked No is remembered, so the next call for the same key answers 0 without showing a
    // box.
    EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("x"), QStringLiteral("T"), MB_YESNO, QStringLiteral("Asked")), IDNO);
    EXPECT_EQ(beforeShow, 1);
    EXPECT_EQ(checkCaption, QStringLiteral("&Don't ask this question again"));
    EXPECT_EQ(settings.Message(QStringLiteral("Asked")), IDNO) << "a remembered No reads back as No";
    EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("x"), QStringLiteral("T"), MB_YESNO, QStringLiteral("Asked")), 0);

    // Not ticked: 0 is stored; a given caption replaces the default one.
    WhenBoxUp([&](TMBWarnForm *box) {
        checkCaption = box->CheckBox()->text();
        QTest::mouseClick(box->Button(1), Qt::LeftButton);
    });
    // An MB_OK box with a key still shows the check box, with the given caption. Left unticked, it
    // stores 0, and its OK answers IDYES.
    EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("x"), QStringLiteral("T"), MB_OK, QStringLiteral("Told"),
                               QStringLiteral("Never again")),
              IDYES);
    EXPECT_EQ(checkCaption, QStringLiteral("Never again"));
    EXPECT_EQ(settings.Message(QStringLiteral("Told")), 0);

    // Without a key there is no check box; custom captions replace the buttons'.
    QStringList captions;
    bool checkHidden = false;
    WhenBoxUp([&](TMBWarnForm *box) {
        captions = VisibleCaptions(box);
        checkHidden = box->CheckBox()->isHidden();
        QTest::mouseClick(box->Button(2), Qt::LeftButton);
    });
    // The two given captions replace those of buttons 1 and 2, button 3 keeps &Cancel, and button
    // 2 still answers IDNO. With no key, the check box is hidden.
    EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("x"), QStringLiteral("T"), MB_YESNOCANCEL, QString(), QString(),
                               QStringLiteral("&Setup"), QStringLiteral("&Flash")),
              IDNO);
    EXPECT_EQ(captions, (QStringList{"&Setup", "&Flash", "&Cancel"}));
    EXPECT_TRUE(checkHidden);

    // Without a settings store keys are ignored.
    SetMyRegistry(nullptr);
    WhenBoxUp([&](TMBWarnForm *box) {
        checkHidden = box->CheckBox()->isHidden();
        QTest::mouseClick(box->Button(1), Qt::LeftButton);
    });
    EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("x"), QStringLiteral("T"), MB_YESNO, QStringLiteral("Quiet")), IDYES);
    EXPECT_TRUE(checkHidden);
    SetMyRegistry(&settings.registry);
}

// A ticked box is remembered for every button that carries the action out,
// never for one that stops it: a remembered box is not shown again and its
// caller reads the answer back (a No as No).
TEST_F(MsgBox, TickIsRememberedOnlyForAnAnswerThatGoesAhead)
{
    // stored is 1 for a button that goes ahead, IDNO for a No, and 0 for Cancel, Abort or Escape.
    // StoredAnswer reads 1 back as IDYES. For example, OK on MB_OKCANCEL answers IDOK but stores
    // 1, which reads back as IDYES.
    struct Case {
        unsigned flags;
        int button; // 0: Escape
        int result;
        int stored;
        int answer; // what StoredAnswer reads back
    } cases[] = {
        {MB_OK, 1, IDYES, 1, IDYES},          {MB_OKCANCEL, 1, IDOK, 1, IDYES},        {MB_OKCANCEL, 2, IDCANCEL, 0, 0},
        {MB_YESNO, 1, IDYES, 1, IDYES},       {MB_YESNO, 2, IDNO, IDNO, IDNO},         {MB_YESNOCANCEL, 1, IDYES, 1, IDYES},
        {MB_YESNOCANCEL, 2, IDNO, IDNO, IDNO}, {MB_YESNOCANCEL, 3, IDCANCEL, 0, 0},     {MB_ABORTRETRYIGNORE, 1, IDABORT, 0, 0},
        {MB_ABORTRETRYIGNORE, 2, IDRETRY, 1, IDYES}, {MB_ABORTRETRYIGNORE, 3, IDIGNORE, 1, IDYES},
        {MB_RETRYCANCEL, 1, IDRETRY, 1, IDYES}, {MB_RETRYCANCEL, 2, IDCANCEL, 0, 0},   {MB_OKCANCEL, 0, IDCANCEL, 0, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.button);
        // Each case gets a fresh key so that an answer remembered by one case cannot silence the
        // next.
        const QString key = QStringLiteral("Ticked%1").arg(++n);
        WhenBoxUp([&](TMBWarnForm *box) {
            box->CheckBox()->setChecked(true);
            if (c.button == 0)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTest::mouseClick(box->Button(c.button), Qt::LeftButton);
        });
        EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("Set Filters to Default\fSure?"), QStringLiteral("T"), c.flags, key),
                  c.result);
        EXPECT_EQ(settings.Message(key), c.stored);
        EXPECT_EQ(StoredAnswer(key), c.answer);
        // Not remembered: the next call asks again.
        if (c.stored == 0) {
            // With 0 stored, the box shows again and its first button answers something other than
            // 0.
            bool shown = false;
            WhenBoxUp([&](TMBWarnForm *box) {
                shown = true;
                QTest::mouseClick(box->Button(1), Qt::LeftButton);
            });
            EXPECT_NE(ShowMsgBoxTitled(QStringLiteral("again"), QStringLiteral("T"), c.flags, key), 0);
            EXPECT_TRUE(shown);
        }
    }
}

// The check box starts unticked with the given caption. Ticked, Yes answers 14 and No answers 13;
// unticked, they answer 6 and 7. Cancel answers 2 whether ticked or not.
TEST_F(MsgBox, RememberChoice)
{
    struct Case {
        bool tick;
        int button;
        int result;
    } cases[] = {{true, 1, 14}, {true, 2, 13}, {false, 1, 6}, {false, 2, 7}, {true, 3, 2}, {false, 3, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tick << " " << c.button);
        WhenBoxUp([&](TMBWarnForm *box) {
            EXPECT_FALSE(box->CheckBox()->isChecked());
            EXPECT_EQ(box->CheckBox()->text(), QStringLiteral("&Remember my choice for all items"));
            box->CheckBox()->setChecked(c.tick);
            QTest::mouseClick(box->Button(c.button), Qt::LeftButton);
        });
        EXPECT_EQ(ShowMsgBoxRemember(QStringLiteral("Replace?"), MB_YESNOCANCEL,
                                     QStringLiteral("&Remember my choice for all items")),
                  c.result);
    }
}

TEST_F(MsgBox, ConfirmationTexts)
{
    // The confirmations ask through the answering object instead of a real box, and it hands out
    // the listed answers in order. Its first answer, 0, stands for a silenced question, and
    // ConfirmMoveItem turns it into 6.
    vylatest::AnsweringUserInteraction user;
    user.answers = {0, 7, 0, 6, 6};
    EXPECT_EQ(ConfirmMoveItem(QStringLiteral("graphic")), 6);
    EXPECT_EQ(user.texts.back(),
              QStringLiteral(
                  "Moving graphic item\fYou are about to move a graphic item causing items' indices to be renumbered.\n"
                  "Be aware that this can lead to unwanted effects when addressing the item by index.\n\n<FONT "
                  "color=\"#D20000\">Checking the box below will disable this warning for all graphic, font, macro and "
                  "message items.<FONT color=\"#0\">\n\nMove the item anyway?\vAfter moving, macro commands addressing "
                  "renumbered items by index will access different items as intended. Commands adressing items by name "
                  "will not be affected."));
    // Moving asks with flags 0x134 under the key "MoveItemQuery", while removing one item asks
    // with 0x124 under "ItemRemoveQuery".
    EXPECT_EQ(user.lastFlags, 0x134u);
    EXPECT_EQ(user.keys.back(), QStringLiteral("MoveItemQuery"));
    EXPECT_EQ(ConfirmMoveItem(QStringLiteral("font")), 7);

    EXPECT_EQ(ConfirmRemoveItem(QStringLiteral("macro")), 6); // silenced counts as yes
    EXPECT_EQ(user.texts.back(),
              QStringLiteral("Remove current macro item?\fYou are about to remove the current macro item causing "
                             "following items' indices to be renumbered.\n\nBe aware that this can lead to unwanted "
                             "effects when addressing an item by index.\n\n<FONT color=\"#D20000\">Checking the box "
                             "below will disable this warning for all graphic, font, macro and message items.<FONT "
                             "color=\"#0\">\n\nRemove the item anyway?\vAfter removing, macro commands addressing "
                             "renumbered items by index will access different items as intended. Commands adressing "
                             "items by name will not be affected."));
    EXPECT_EQ(user.lastFlags, 0x124u);
    EXPECT_EQ(user.keys.back(), QStringLiteral("ItemRemoveQuery"));

    const QString tail = QStringLiteral("\vAfter removing, macro commands addressing renumbered items by index will "
                                        "access different items as intended. Commands adressing items by name will "
                                        "not be affected.");
    // Removing selected items asks with no key, so there is no check box to silence it. The
    // wording switches between singular and plural by count: 1 gives "item", 3 gives "items".
    EXPECT_EQ(ConfirmRemoveSelectedItems(QStringLiteral("message"), 1), 6);
    EXPECT_EQ(user.texts.back(),
              QStringLiteral("Remove 1 selected message item?\fYou are about to remove an item causing items' indices "
                             "to be renumbered.\n\nBe aware that this can lead to unwanted effects when addressing an "
                             "item by index.\n\nRemove selected item anyway?") +
                  tail);
    EXPECT_TRUE(user.keys.back().isEmpty());
    EXPECT_EQ(user.lastFlags, 0x124u);
    EXPECT_EQ(ConfirmRemoveSelectedItems(QStringLiteral("graphic"), 3), 6);
    EXPECT_EQ(user.texts.back(),
              QStringLiteral("Remove 3 selected graphic items?\fYou are about to remove multiple items causing items' "
                             "indices to be renumbered.\n\nBe aware that this can lead to unwanted effects when "
                             "addressing an item by index.\n\nRemove selected items anyway?") +
                  tail);
}

TEST_F(MsgBox, LinksReachTheHook)
{
    QStringList calls;
    // The hook's callback receives the link's name before the colon and a number derived from the
    // part after it.
    TMsgBoxHook hook([&](const QString &name, int number) { calls << name + QLatin1Char('=') + QString::number(number); });
    // A ribbon link's page name is turned into its index in this list, so DeviceAP gives 2.
    hook.PageNames = [] { return QStringList{"FileAP", "GraphicsAP", "DeviceAP"}; };

    // Clicks the centre of the first layout run that carries an href, and fails the test if the
    // label has no link.
    auto clickLink = [](TMBWarnForm *box) {
        const auto &runs = box->TextLabel()->layout().Runs();
        for (const auto &r : runs)
            if (!r.href.isEmpty()) {
                QTest::mouseClick(box->TextLabel(), Qt::LeftButton, {}, r.rect.center().toPoint());
                return;
            }
        ADD_FAILURE() << "no link";
    };
    WhenBoxUp(clickLink);
    EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("Lost\fOpen <A href=\"GoRibbon:DeviceAP\">the device page</A>."),
                               QStringLiteral("T")),
              IDLINK);
    EXPECT_EQ(calls, QStringList{"GoRibbon=2"});

    // Links that cannot be split or read call nothing.
    for (const char *bad : {"GoOptions:x", ":1", "GoOptions:", "NoColon"})
        EXPECT_FALSE(hook.HandleLink(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(hook.HandleLink(QStringLiteral("GoSettings:0")));
    EXPECT_TRUE(hook.HandleLink(QStringLiteral("GoRibbon:Unknown")));
    EXPECT_EQ(calls, (QStringList{"GoRibbon=2", "GoSettings=0", "GoRibbon=0"}));

    // A caller may clear the callback for one box: the click still answers 32.
    hook.OnLink = nullptr;
    WhenBoxUp(clickLink);
    EXPECT_EQ(ShowMsgBoxTitled(QStringLiteral("<A href=\"GoOptions:3\">options</A>"), QStringLiteral("T")), IDLINK);
    EXPECT_EQ(calls.size(), 3);
    EXPECT_FALSE(hook.HandleLink(QStringLiteral("GoOptions:3")));
}

// While the USB box is up, a second ShowUsbConnectionLostBox answers 0 at once without opening
// another box. CloseUsbConnectionLostBox then ends the outer box with IDCANCEL.
TEST_F(MsgBox, UsbConnectionLostBoxOneAtATime)
{
    int inner = -1;
    bool openMeanwhile = false, shownMeanwhile = false;
    WhenBoxUp([&](TMBWarnForm *) {
        openMeanwhile = IsMsgBoxOpen();
        shownMeanwhile = IsUsbConnectionLostBoxShown();
        inner = ShowUsbConnectionLostBox(QStringLiteral("again"));
        CloseUsbConnectionLostBox();
    });
    EXPECT_EQ(ShowUsbConnectionLostBox(QStringLiteral("USB connection lost\fThe port is gone.")), IDCANCEL);
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(openMeanwhile);
    EXPECT_TRUE(shownMeanwhile);
    EXPECT_FALSE(IsUsbConnectionLostBoxShown());
    EXPECT_FALSE(IsMsgBoxOpen());

    // With HideUSBConnectionLost stored as 1 under ProgramOptions, the box is silenced and answers
    // 0.
    settings.registry.WriteInteger(QStringLiteral("HideUSBConnectionLost"), 1, QStringLiteral("ProgramOptions"));
    EXPECT_EQ(ShowUsbConnectionLostBox(QStringLiteral("x")), 0);
}

TEST_F(MsgBox, FollowUpLeavesAClosedBoxAlone)
{
    // The box is shown and freed before its posted follow-up runs.
    auto *box = new TMBWarnForm(nullptr, QStringLiteral("T"), QStringLiteral("Text"), 0, QString(), QString());
    RegisterOpenMsgBox(box);
    box->show();
    EXPECT_TRUE(IsMsgBoxOpen());
    // CloseMsgBox takes the pointer by reference, frees the box and sets the pointer to null.
    CloseMsgBox(box);
    EXPECT_EQ(box, nullptr);
    PumpFor(30); // the follow-up runs now and must not touch the freed box
    EXPECT_FALSE(IsMsgBoxOpen());
}

namespace {

// Every window of a program carries the program's own icon, boxes too.
TEST(ProgramIcon, WindowsCarryTheProgramsIcon)
{
    // The program icon comes in one 256x256 size. After SetProgramIcon, new windows and boxes take
    // it as the application icon, which is cleared at the end so that later tests start without
    // it.
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    SetProgramIcon();
    QWidget window;
    EXPECT_EQ(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    TMBWarnForm box(nullptr, QStringLiteral("T"), QStringLiteral("x"), MB_OK, QString(), QString());
    EXPECT_FALSE(box.windowIcon().isNull());
    QApplication::setWindowIcon(QIcon());
}

} // namespace
