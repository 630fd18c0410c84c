// The setup program's run: which boxes the user sees and what the main
// program finds in the settings store, through an installer that answers
// as the test says.
#include "foundation/MyRegistry.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "usb_setup/UsbSetup.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using vylatest::AnsweringUserInteraction;

namespace {

// Find returns `found` unchanged and Install counts each call in `installs`, so a case decides
// both answers up front; the cases read `found` as 1 for rules already present, 0 for rules absent
// and -1 for folders that could not be read.
class ScriptedInstaller : public IUsbRulesInstaller {
public:
    int found = 0;
    bool succeeds = true;
    int installs = 0;
    int Find() override { return found; }
    // The manual text is set only on failure, and it holds angle brackets so the failure test can
    // check that they reach the box escaped.
    bool Install(QString &manual) override
    {
        ++installs;
        if (!succeeds)
            manual = QStringLiteral("run <this> by hand");
        return succeeds;
    }
};

// 99 is the default for a missing key, so a run that stored nothing reads as 99 and cannot pass
// for any of the values 1, 0 or -1 that the cases expect.
int Stored()
{
    return TMyRegistry().ReadInteger(QStringLiteral("PackageInstalled"), 99, QStringLiteral("USB_Driver"));
}

// Deleting the key before each run keeps the answer stored by one case from satisfying the next
// case's check.
void ForgetStored() { TMyRegistry().DeleteKey(QStringLiteral("PackageInstalled"), QStringLiteral("USB_Driver")); }

} // namespace

// Each case fixes what the installer reports and answers, then checks that RunUsbSetup returns the
// same value it stores, how often Install was reached, and the first line of every box in the
// order shown.
TEST(UsbSetupRun, BoxesAndStoredAnswerFollowTheOutcomeAndSwitches)
{
    struct Case {
        const char *name;
        QStringList args;
        int found;
        bool succeeds;
        int stored;
        int installs;
        QStringList boxes; // first line of each box, in order
    };
    const QString notice = "Vyla USB driver installation";
    const QString success = "Vyla Controller driver package successfully installed";
    const QString already = "Driver package is already installed";
    const QString error = "Error encountered";
    // For example, "success, quiet" stores 1, installs once and shows nothing, and adding
    // /showsuccess brings back the success box alone; "/quieter" is not "/quiet", so that run
    // behaves as a loud one; with found -1 Install is never called, -1 is stored and the error box
    // shows even under /quiet.
    const Case cases[] = {
        {"already, loud", {}, 1, true, 1, 0, {already}},
        {"already, quiet", {"/quiet"}, 1, true, 1, 0, {already}},
        {"success, loud", {}, 0, true, 1, 1, {notice, success}},
        {"success, quiet", {"/quiet"}, 0, true, 1, 1, {}},
        {"success, quiet showsuccess", {"/quiet", "/showsuccess"}, 0, true, 1, 1, {success}},
        {"switches in any case", {"/QUIET", "/ShowSuccess"}, 0, true, 1, 1, {success}},
        {"only whole switches count", {"/quieter", "/showsuccessful"}, 0, true, 1, 1, {notice, success}},
        {"failure, quiet", {"/quiet"}, 0, false, 0, 1, {error}},
        {"unreadable folders", {"/quiet"}, -1, true, -1, 0, {error}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ForgetStored();
        // A fresh interaction per case, so `texts` holds only the boxes of this run.
        AnsweringUserInteraction ui;
        ScriptedInstaller installer;
        installer.found = c.found;
        installer.succeeds = c.succeeds;
        EXPECT_EQ(RunUsbSetup(c.args, installer), c.stored);
        EXPECT_EQ(Stored(), c.stored);
        EXPECT_EQ(installer.installs, c.installs);
        QStringList firstLines;
        // A box's text is its title, a form feed, then its body; section keeps the part before the
        // first form feed.
        for (const QString &t : ui.texts)
            firstLines << t.section(QLatin1Char('\f'), 0, 0);
        EXPECT_EQ(firstLines, c.boxes);
    }
}

// Under /quiet a failure still shows exactly one box, whose whole text is the error title, a form
// feed and the message, with the hand icon.
TEST(UsbSetupRun, FailureTellsWhatToRunByHand)
{
    struct Case {
        const char *name;
        int found;
        const char *says;
    };
    // After a failed install the message carries the installer's manual text with "<" and ">"
    // escaped; for unreadable folders Install is not reached, so no manual text follows.
    const Case cases[] = {
        {"install failed", 0, "Failed to install the Vyla Controller driver package.\n\nrun &lt;this&gt; by hand"},
        {"unreadable", -1, "Failed to retrieve Vyla Controller driver packages."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AnsweringUserInteraction ui;
        ScriptedInstaller installer;
        installer.found = c.found;
        installer.succeeds = false;
        RunUsbSetup({"/quiet"}, installer);
        ASSERT_EQ(ui.texts.size(), 1);
        EXPECT_EQ(ui.texts[0], QString("Error encountered\f") + c.says);
        EXPECT_EQ(ui.lastFlags, unsigned(MB_ICONHAND));
    }
}

// A setup program that cannot raise its rights (a build without the root
// helper, a helper in the program folder, no pkexec) says so at once and
// gives the commands, without first asking to confirm an installation that
// cannot come.
TEST(UsbSetupRun, ASetupThatCannotRaiseItsRightsSaysSoAndGivesTheCommands)
{
    const QString root = vylatest::MakeScratchDir(QStringLiteral("setuproot"));
    // Every box here ends with these commands: the shipped rules file copied with its path in
    // single quotes, then udevadm reloading and triggering.
    const QString commands = "install -m 0644 '" + vylatest::ProgramDir() +
                             "/USB_Driver/70-vyla-controllers.rules' /etc/udev/rules.d/\nudevadm control --reload\n"
                             "udevadm trigger";
    const QString noHelper = "This build installs no USB access rules\fThe USB access rules for Vyla controllers are "
                             "not installed, and this build of Panelsmith has no helper program that could install "
                             "them.\n\nRun these commands as root:\n" +
                             commands;
    const QString replug = "\n\nIf your Vyla panel is connected via USB, unplug it and plug it in again once the rules "
                           "are in place.";
    // `make` builds a new installer for each argument set because a unique_ptr installer cannot be
    // shared between runs; `box` is the exact full text expected.
    const struct {
        const char *what;
        std::function<std::unique_ptr<IUsbRulesInstaller>()> make;
        QString box;
    } cases[] = {
        {"the build's own program folder",
         [] { return std::make_unique<TPkexecRulesInstaller>(vylatest::ProgramDir()); }, noHelper + replug},
        {"a missing helper",
         [&] {
             // pkexec is pointed at an existing program, so the missing helper alone is what leads
             // to the no-helper box.
             return std::make_unique<TPkexecRulesInstaller>(vylatest::ProgramDir(), root + "/none", "/usr/bin/env", root);
         },
         noHelper + replug},
        {"the helper of the program folder",
         [&] {
             // The helper here exists, yet it sits in the program folder, and it gets the same box
             // as a missing one.
             return std::make_unique<TPkexecRulesInstaller>(
                 vylatest::ProgramDir(), vylatest::ProgramDir() + "/vyla-udev-helper", "/usr/bin/env", root);
         },
         noHelper + replug},
        {"no pkexec",
         [&] {
             // The helper is /usr/bin/env, a file under root's own folders, so the missing pkexec
             // path is what the box names.
             return std::make_unique<TPkexecRulesInstaller>(vylatest::ProgramDir(), "/usr/bin/env", root + "/pkexec",
                                                            root);
         },
         "The USB access rules cannot be installed from here\fThe installer cannot ask for administrator rights: " +
             root + "/pkexec is missing.\n\nRun these commands as root:\n" + commands + replug},
    };
    for (const auto &c : cases) {
        // Loud and quiet runs must both give the same single box, with no confirming notice before
        // it.
        for (const QStringList &args : {QStringList{}, QStringList{"/quiet", "/showsuccess"}}) {
            SCOPED_TRACE(std::string(c.what) + " " + args.join(' ').toStdString());
            ForgetStored();
            AnsweringUserInteraction ui;
            std::unique_ptr<IUsbRulesInstaller> installer = c.make();
            // This installer looks at the real system's rules folder; rules already there would
            // turn the run into an "already installed" one.
            if (c.what == std::string("the build's own program folder") && installer->Find() != 0)
                continue; // this machine has the rules already
            // Each case returns and stores 0 and shows one box with the exclamation icon.
            EXPECT_EQ(RunUsbSetup(args, *installer), 0);
            EXPECT_EQ(Stored(), 0);
            ASSERT_EQ(ui.texts.size(), 1) << ui.texts.join(u'|').toStdString();
            EXPECT_EQ(ui.texts[0].toStdString(), c.box.toStdString());
            EXPECT_EQ(ui.lastFlags, unsigned(MB_ICONEXCLAMATION));
        }
    }
}

// The folder name holds a single quote, so the command must close the quote, escape it and reopen:
// "it's" becomes it'\''s inside the quoted path.
TEST(UsbSetupRun, ManualInstallerNamesTheShippedRulesQuoted)
{
    const QString root = vylatest::MakeScratchDir(QStringLiteral("setuproot"));
    const QString folder = vylatest::MakeScratchDir(QStringLiteral("it's a folder"));
    TManualRulesInstaller installer(folder, root);
    EXPECT_EQ(installer.Find(), 0);
    QString manual;
    EXPECT_FALSE(installer.Install(manual));
    EXPECT_TRUE(manual.contains("install -m 0644 '" + QString(folder).replace("'", "'\\''") +
                                "/USB_Driver/70-vyla-controllers.rules' /etc/udev/rules.d/"))
        << manual.toStdString();
    EXPECT_TRUE(manual.contains("udevadm control --reload\nudevadm trigger"));
    // Find looks only for the rules file's existence below the given root, so an empty file is
    // enough to turn its answer from 0 to 1.
    QDir(root).mkpath("etc/udev/rules.d");
    QFile f(root + "/etc/udev/rules.d/70-vyla-controllers.rules");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(installer.Find(), 1);
}
