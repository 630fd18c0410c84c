// The debugger's error texts, how they reach the user, and the VM's exit reasons.
#include "java/debugger/JavaErrors.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugErrors, TextsFollowTheCode)
{
    // Each case gives a code and the text passed in, and expects the full user text built from
    // them.
    struct Case {
        int code;
        QString text;
        QString expected;
    };
    // The stopped heading ends in a form feed, as the interface error heading does, so both texts
    // have a heading part and a body part.
    const QString stopped = QStringLiteral("Debugging has been stopped \f");
    const Case cases[] = {
        {7, "Java VM is not running.", "Java VM Interface Error\fJava VM is not running."},
        {7, "Not connected to remote VM", "Java VM Interface Error\fNot connected to remote VM"},
        {2, "", stopped + "Timed out waiting for response from Java VM.\n"},
        {10, "kept \f as it is", "kept \f as it is"},
        {12, "x", stopped + "An error occured.\nx"},
        {4, "Debug port not open.", stopped + "USB communication problem with Java VM.\nDebug port not open."},
        {8, "", stopped + "Unexpected single step command.\n"},
    };
    for (const Case &c : cases) {
        // what() is expected to be the source name, then " - ", then the same user text that
        // UserText() returns.
        const EJavaError e(c.code, c.text, "TDbgPlugin::SendRequest()");
        EXPECT_EQ(e.UserText(), c.expected) << c.code;
        EXPECT_EQ(QString::fromUtf8(e.what()), "TDbgPlugin::SendRequest() - " + c.expected) << c.code;
    }
}

TEST(DebugErrors, ReportShowsOrRethrows)
{
    vylatest::AnsweringUserInteraction user;
    // A code 7 error with the last flag set is shown once to the user with the hand icon, not
    // thrown.
    ReportJavaError(EJavaError(7, "Not connected to remote VM", QString(), true));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], "Java VM Interface Error\fNot connected to remote VM");
    EXPECT_EQ(user.lastFlags, unsigned(MB_ICONHAND));

    struct Thrown {
        EJavaError error;
    };
    // Each of these is expected to come back out of ReportJavaError as an EJavaError with the same
    // code and what() text.
    const Thrown rethrown[] = {
        {EJavaError(7, "Java VM is not running.", "X::Y()", false)}, // not meant for the user
        {EJavaError(5, "why", "X::Y()", true)},                      // two form feeds
        {EJavaError(11, "why", QString(), true)},
    };
    for (const Thrown &t : rethrown) {
        try {
            ReportJavaError(t.error);
            ADD_FAILURE() << t.error.what();
        } catch (const EJavaError &e) {
            EXPECT_EQ(e.Code(), t.error.Code());
            EXPECT_STREQ(e.what(), t.error.what());
        }
    }
    // Only the first report reached the user, so none of the rethrown errors was also shown.
    EXPECT_EQ(user.texts.size(), 1);
}

TEST(DebugErrors, ExitReasons)
{
    struct Case {
        uint16_t code;
        const char *text;
    };
    // Neighbours of listed codes, such as 0x0140 and 0x0156, are included to check that unlisted
    // values give "Unknown reason."
    const Case cases[] = {
        {0x0532, "Program has ended"},
        {0x0132, "Program has ended"},
        {0x0131, "Invalid run-time excep. count"},
        {0x0139, "Args create failed"},
        {0x0500, "Null pointer"},
        {0x0C00, "Native function not supported in simulator mode"},
        {0x0D00, "Unknown reason."},
        {0x0000, "Unknown reason."},
        {0x0140, "Unknown reason."},
        {0x0151, "Heap overflow.\nCheck memory status"},
        {0x0255, "Mem alloc"},
        {0x0156, "Unknown reason."},
    };
    // The hex manipulator makes a failing case print its code in the same form as the table.
    for (const Case &c : cases)
        EXPECT_EQ(GetVMExitReason(c.code), QString::fromLatin1(c.text)) << std::hex << c.code;
}

} // namespace
