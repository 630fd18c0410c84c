/*
 * Tests the placement store. FitToDesktop and SizeForScale are tested as pure functions, then
 * TMyFormSave is tested writing a form's position, size, state and scale into an INI section and
 * restoring them. Each fixture test works on its own temporary Config.ini. Tests end by setting
 * SizePos to spNone, because a form that is destroyed while its store is switched on saves its
 * placement again and would overwrite what the test wrote. Two tests start this same binary again
 * as a second process: one at twice the display scale, one writing into the file at the same time.
 */
#include "platform/IniProfile.h"
#include "ui/dialogs/MyFormSave.h"
#include "ui/dialogs/PlacementFit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <climits>

namespace {

const QString kSection = QStringLiteral("ProgramSizeAndPosition");

// One row of the fitting table: the stored rectangle as 64-bit left, top, right and bottom; the
// desktop and its monitor count; and where the window should end up.
struct FitCase {
    const char *name;
    TPlacementRect rect;
    QRect desktop;
    int monitors;
    QRect expected;
};

TEST(PlacementFit, Table)
{
    const QRect desk(0, 0, 1920, 1080);
    const QRect twoDesks(0, 0, 3840, 1080);
    // Rectangles that fit are kept. A size that fits but lies outside is either placed 50 pixels
    // in from the desktop's corner or pushed in flush with its far edges. A size that does not
    // fit, or is empty or negative, becomes three quarters of the desktop, with the width divided
    // by the monitor count: 1920 * 0.75 = 1440, 1080 * 0.75 = 810, and 3840 * 0.75 / 2 = 1440. The
    // huge rows are fitted without overflow.
    const FitCase cases[] = {
        {"inside stays", {100, 100, 900, 700}, desk, 1, QRect(100, 100, 800, 600)},
        {"touching the edges stays", {0, 0, 1920, 1080}, desk, 1, QRect(0, 0, 1920, 1080)},
        {"wholly on a monitor that is gone", {2500, 200, 3300, 800}, desk, 1, QRect(50, 50, 800, 600)},
        {"partly outside keeps its size", {1500, 900, 2300, 1500}, desk, 1, QRect(50, 50, 800, 600)},
        {"moved but pushed back inside", {-1900, -10, 0, 1040}, desk, 1, QRect(20, 30, 1900, 1050)},
        {"negative desktop origin", {-5000, 0, -4200, 600}, QRect(-1920, 0, 3840, 1080), 2, QRect(-1870, 50, 800, 600)},
        {"wider than the desktop", {0, 0, 2000, 500}, desk, 1, QRect(50, 50, 1440, 810)},
        {"higher than the desktop", {0, 0, 500, 1200}, desk, 1, QRect(50, 50, 1440, 810)},
        {"two monitors divide the width", {0, 0, 5000, 500}, twoDesks, 2, QRect(50, 50, 1440, 810)},
        {"empty", {300, 300, 300, 300}, desk, 1, QRect(50, 50, 1440, 810)},
        {"negative size", {300, 300, 100, 100}, desk, 1, QRect(50, 50, 1440, 810)},
        {"huge width, no overflow", {2147483000LL, 10, 2147483000LL + 2147483000LL, 500}, desk, 1, QRect(50, 50, 1440, 810)},
        {"huge left", {INT_MAX, INT_MAX, int64_t(INT_MAX) + 800, int64_t(INT_MAX) + 600}, desk, 1, QRect(50, 50, 800, 600)},
    };
    for (const FitCase &c : cases)
        EXPECT_EQ(FitToDesktop(c.rect, c.desktop, c.monitors), c.expected) << c.name;
}

// A size restored at another scale than it was stored at.
TEST(PlacementFit, SizeForScale)
{
    // Only a larger current scale grows the size, by current / stored: 300x200 stored at 1.0 and
    // shown at 2.0 becomes 600x400. The result is capped at the room in each direction separately,
    // and tooSmall reports the cap, so 500x100 becomes 796x200. A stored scale of 0 leaves the
    // size unchanged.
    const QSize room(796, 470);
    struct Case {
        const char *name;
        QSize restored;
        double stored, current;
        QSize expected;
        bool tooSmall;
    };
    const Case cases[] = {
        {"same scale stays", QSize(535, 385), 2.0, 2.0, QSize(535, 385), false},
        {"smaller scale stays", QSize(1070, 770), 1.0, 0.5, QSize(1070, 770), false},
        {"twice the scale: the size it had", QSize(300, 200), 1.0, 2.0, QSize(600, 400), false},
        {"one and a half", QSize(400, 200), 1.0, 1.5, QSize(600, 300), false},
        {"too large for the room: the room", QSize(535, 385), 1.0, 2.0, QSize(796, 470), true},
        {"too wide only", QSize(500, 100), 1.0, 2.0, QSize(796, 200), true},
        {"no stored scale", QSize(300, 200), 0.0, 2.0, QSize(300, 200), false},
    };
    for (const Case &c : cases) {
        const TScaledSize got = SizeForScale(c.restored, c.stored, c.current, room);
        EXPECT_EQ(got.size, c.expected) << c.name;
        EXPECT_EQ(got.tooSmall, c.tooSmall) << c.name;
    }
}

class FormSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Each test gets a fresh file in its own temporary directory.
        path_ = dir_.filePath(QStringLiteral("Config.ini"));
    }
    // A form with a placement store on the test's file, SizePos spBoth.
    std::unique_ptr<QWidget> MakeForm(TMyFormSave **save)
    {
        auto form = std::make_unique<QWidget>();
        form->resize(400, 300);
        // The store is attached to the form, and *save hands it to the test so it can be set up,
        // and switched off before the form is destroyed.
        auto *s = new TMyFormSave(form.get());
        s->IniFileName = path_;
        s->RelativPath = false;
        s->Location = TMyFormSave::slIniFile;
        s->IniFileSection = kSection;
        s->SizePos = TMyFormSave::spBoth;
        *save = s;
        return form;
    }
    void Write(const QString &key, const QString &value) { TIniProfile(path_).WriteString(kSection, key, value); }
    QString Read(const QString &key) const { return TIniProfile(path_).ReadString(kSection, key, QStringLiteral("<none>")); }
    static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(FormSaveTest, HasDataByStoredKeys)
{
    // GetHasData reports spPosOnly for Left and Top, spSizeOnly for Width, Height and State, and
    // spBoth for all five. An incomplete set, such as Left without Top, counts as nothing, and
    // SizePos is left unchanged.
    struct Case {
        QStringList keys;
        TMyFormSave::TSizePos expected;
    } cases[] = {
        {{}, TMyFormSave::spNone},
        {{"Left", "Top"}, TMyFormSave::spPosOnly},
        {{"Left", "Top", "Width", "Height", "State"}, TMyFormSave::spBoth},
        {{"Width", "Height", "State"}, TMyFormSave::spSizeOnly},
        {{"Left", "Width", "Height"}, TMyFormSave::spNone},
    };
    for (const Case &c : cases) {
        QFile::remove(path_);
        // Another section is written first so the file exists even for the row with no keys.
        TIniProfile(path_).WriteString(QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("1"));
        for (const QString &k : c.keys)
            Write(k, QStringLiteral("10"));
        TMyFormSave *save = nullptr;
        auto form = MakeForm(&save);
        save->SizePos = TMyFormSave::spNone;
        EXPECT_EQ(save->GetHasData(), c.expected) << c.keys.join(',').toStdString();
        EXPECT_EQ(save->SizePos, TMyFormSave::spNone);
    }
}

// The scale goes with the size; a store without it (or with a number no
// scale has) was written at 100 %.
TEST_F(FormSaveTest, TheStoredScaleGoesWithTheSize)
{
    {
        TMyFormSave *save = nullptr;
        auto form = MakeForm(&save);
        form->setGeometry(120, 110, 500, 400);
        save->SaveFormSettings();
        // ScalePercent is the form's device pixel ratio times 100, rounded.
        EXPECT_EQ(Read("ScalePercent").toInt(), qRound(form->devicePixelRatioF() * 100));
        save->SizePos = TMyFormSave::spNone;
    }
    // Only usable percentages are taken. A missing, zero, negative, huge or non-numeric value
    // gives a ratio of 1.0.
    const struct {
        const char *text;
        double ratio;
    } cases[] = {{"200", 2.0}, {"150", 1.5}, {"<none>", 1.0}, {"0", 1.0}, {"-100", 1.0}, {"100000", 1.0}, {"abc", 1.0}};
    for (const auto &c : cases) {
        if (QString::fromLatin1(c.text) == "<none>")
            TIniProfile(path_).DeleteKey(kSection, QStringLiteral("ScalePercent"));
        else
            Write(QStringLiteral("ScalePercent"), QString::fromLatin1(c.text));
        TMyFormSave *save = nullptr;
        auto form = MakeForm(&save);
        double seen = -1;
        // OnRestore fires during LoadFormSettings, after the stored ratio has been read.
        save->OnRestore = [&](TMyFormSave *sender, QRect &, int &, TMyFormSave::TDefPosition &, TMyFormSave::TSizePos &,
                              TMyFormSave::TSizePos) { seen = sender->StoredPixelRatio(); };
        save->LoadFormSettings();
        EXPECT_DOUBLE_EQ(seen, c.ratio) << c.text;
        save->SizePos = TMyFormSave::spNone;
    }
}

TEST_F(FormSaveTest, MaximisedRoundTrip)
{
    {
        TMyFormSave *save = nullptr;
        auto form = MakeForm(&save);
        form->setGeometry(120, 110, 500, 400);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The normal geometry is set before maximising, so the save has a real restore rectangle
        // to store.
        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
        save->SaveFormSettings();
        // State 2 marks maximised, and the stored bounds are the normal ones, not those of the
        // maximised window.
        EXPECT_EQ(Read("State"), "2");
        EXPECT_EQ(Read("Left"), "120");
        EXPECT_EQ(Read("Top"), "110");
        EXPECT_EQ(Read("Width"), "500");
        EXPECT_EQ(Read("Height"), "400");
        save->SizePos = TMyFormSave::spNone;
    }
    TMyFormSave *save = nullptr;
    auto form = MakeForm(&save);
    save->LoadFormSettings();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    // Loading maximises the form again and keeps the stored bounds as its normal geometry for
    // leaving the maximised state.
    EXPECT_EQ(form->normalGeometry(), QRect(120, 110, 500, 400));
    save->SizePos = TMyFormSave::spNone;
}

TEST_F(FormSaveTest, NormalRoundTripAndMinimisedRestoresNormal)
{
    Write("Left", "30");
    Write("Top", "40");
    Write("Width", "640");
    Write("Height", "480");
    // State 1 (minimised) is restored as a normal window.
    Write("State", "1");
    TMyFormSave *save = nullptr;
    auto form = MakeForm(&save);
    save->LoadFormSettings();
    EXPECT_EQ(form->geometry(), QRect(30, 40, 640, 480));
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    // Out-of-range states count as normal too.
    Write("State", "7");
    // The resize shows that the load applies the stored size again rather than leaving the old one
    // in place.
    form->resize(100, 100);
    save->LoadFormSettings();
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    EXPECT_EQ(form->geometry(), QRect(30, 40, 640, 480));
    save->SizePos = TMyFormSave::spNone;
}

TEST_F(FormSaveTest, PosOnlyWritesAndMovesWithoutResizing)
{
    TMyFormSave *save = nullptr;
    auto form = MakeForm(&save);
    // With spPosOnly, only Left and Top are written. Loading moves the form but keeps its size and
    // state, even when size and state keys are present.
    save->SizePos = TMyFormSave::spPosOnly;
    form->setGeometry(70, 80, 300, 200);
    save->SaveFormSettings();
    EXPECT_EQ(Read("Left"), "70");
    EXPECT_EQ(Read("Top"), "80");
    EXPECT_EQ(Read("Width"), "<none>");
    EXPECT_EQ(Read("State"), "<none>");
    Write("Width", "900");
    Write("Height", "900");
    Write("State", "2");
    form->setGeometry(10, 10, 250, 150);
    save->LoadFormSettings();
    EXPECT_EQ(form->geometry(), QRect(70, 80, 250, 150));
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    save->SizePos = TMyFormSave::spNone;
}

TEST_F(FormSaveTest, DamagedValuesAreFittedWithoutOverflow)
{
    Write("Left", "2147483000");
    Write("Top", "5");
    Write("Width", "2147483000");
    Write("Height", "-5");
    Write("State", "abc");
    TMyFormSave *save = nullptr;
    auto form = MakeForm(&save);
    // "State" unreadable counts as missing: position only.
    EXPECT_EQ(save->GetHasData(), TMyFormSave::spPosOnly);
    // With State readable, the size counts. The damaged width and the negative height are replaced
    // by the default: 50 pixels in from the desktop's corner, at three quarters of its height and
    // of its width per monitor.
    Write("State", "0");
    save->LoadFormSettings();
    const QRect desk = TMyFormSave::DesktopRect();
    EXPECT_EQ(form->geometry(), QRect(desk.left() + 50, desk.top() + 50, int(desk.width() * 0.75 / TMyFormSave::MonitorCount()),
                                      int(desk.height() * 0.75)));
    save->SizePos = TMyFormSave::spNone;
}

TEST_F(FormSaveTest, DefaultPositionWhenNothingStored)
{
    TMyFormSave *save = nullptr;
    auto form = MakeForm(&save);
    // Nothing is stored, so LoadFormSettings falls back to DefPosition.
    form->setGeometry(3, 4, 200, 100);
    save->DefPosition = TMyFormSave::dpNoChange;
    save->LoadFormSettings();
    EXPECT_EQ(form->geometry(), QRect(3, 4, 200, 100));
    save->DefPosition = TMyFormSave::dpScreenCenter;
    save->LoadFormSettings();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The form is centred on the primary screen's available area, allowing 2 pixels for rounding,
    // and its size is kept.
    EXPECT_LE((form->geometry().center() - area.center()).manhattanLength(), 2);
    EXPECT_EQ(form->size(), QSize(200, 100));
    save->SizePos = TMyFormSave::spNone;
}

TEST_F(FormSaveTest, SaveAndRestoreEventsChangeThePlacement)
{
    TMyFormSave *save = nullptr;
    auto form = MakeForm(&save);
    form->setGeometry(10, 20, 300, 200);
    int begins = 0;
    save->OnBeginSave = [&](TMyFormSave *) { ++begins; };
    // OnSave may edit the bounds before they are written, so Left is stored as 15 rather than 10.
    save->OnSave = [](TMyFormSave *, QRect &bounds, int &, TMyFormSave::TSizePos &) { bounds.moveLeft(15); };
    save->SaveFormSettings();
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(Read("Left"), "15");

    int restored = 0;
    // OnRestore sees what the store holds, may move the bounds, and sets doRestore to choose what
    // is applied. Here the saved Left of 15 and the edited Top of 33 both take effect.
    save->OnRestore = [&](TMyFormSave *, QRect &bounds, int &, TMyFormSave::TDefPosition &, TMyFormSave::TSizePos &doRestore,
                          TMyFormSave::TSizePos hasData) {
        ++restored;
        EXPECT_EQ(hasData, TMyFormSave::spBoth);
        bounds.moveTop(33);
        doRestore = TMyFormSave::spBoth;
    };
    save->LoadFormSettings();
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(form->geometry(), QRect(15, 33, 300, 200));
    save->SizePos = TMyFormSave::spNone;
}

TEST_F(FormSaveTest, UnusableStorageWritesNothing)
{
    // Each row makes the store unusable in a different way: no file name, no section, or the
    // registry location instead of an INI file. None of them may create the file, report data or
    // move the form.
    struct Case {
        const char *name;
        TMyFormSave::TLocation location;
        QString file;
        QString section;
        QString key;
    } cases[] = {
        {"empty file name", TMyFormSave::slIniFile, QString(), kSection, QString()},
        {"empty section", TMyFormSave::slIniFile, "self", QString(), QString()},
        {"registry", TMyFormSave::slRegistry, "self", kSection, "Software\\X"},
    };
    for (const Case &c : cases) {
        TMyFormSave *save = nullptr;
        auto form = MakeForm(&save);
        save->Location = c.location;
        // "self" stands for the fixture's own file path.
        save->IniFileName = c.file == "self" ? path_ : c.file;
        save->IniFileSection = c.section;
        save->RegistryKey = c.key;
        form->setGeometry(5, 6, 200, 100);
        save->SaveFormSettings();
        EXPECT_FALSE(QFile::exists(path_)) << c.name;
        EXPECT_EQ(save->GetHasData(), TMyFormSave::spNone) << c.name;
        save->LoadFormSettings();
        EXPECT_EQ(form->geometry(), QRect(5, 6, 200, 100)) << c.name;
        save->SizePos = TMyFormSave::spNone;
    }
}

TEST_F(FormSaveTest, OwnerErrors)
{
    QWidget form;
    QWidget child(&form);
    // The owner must be a top-level form; a child widget is refused with an exception.
    try {
        TMyFormSave bad(&child);
        FAIL() << "no error";
    } catch (const TMyFormSave::EFormSaveError &e) {
        EXPECT_STREQ(e.what(), "Control parent must be a form!");
    }
    // A second store on the same form is refused as well.
    new TMyFormSave(&form);
    try {
        TMyFormSave second(&form);
        FAIL() << "no error";
    } catch (const TMyFormSave::EFormSaveError &e) {
        EXPECT_STREQ(e.what(), "The form already contains a TFormSize component");
    }
}

TEST_F(FormSaveTest, SavedWhenFormIsDestroyedOnlyWhileSwitchedOn)
{
    {
        TMyFormSave *save = nullptr;
        auto form = MakeForm(&save);
        // Switched off before destruction, so no file is written.
        save->SizePos = TMyFormSave::spNone;
        form->setGeometry(11, 12, 210, 110);
    }
    EXPECT_FALSE(QFile::exists(path_));
    {
        TMyFormSave *save = nullptr;
        auto form = MakeForm(&save);
        // Left switched on, the store writes the placement when the form is destroyed at the end
        // of the block.
        form->setGeometry(11, 12, 210, 110);
    }
    EXPECT_EQ(Read("Left"), "11");
    EXPECT_EQ(Read("Width"), "210");
}

// Placement is stored in the screen's pixels: a run at twice the scale
// (a child run of this test with QT_SCALE_FACTOR=2) shows the stored
// place at half the logical size and leaves the numbers as they were, so
// the next run at 100 % gets its window back at full size.
TEST_F(FormSaveTest, ARunAtTwiceTheScaleKeepsTheStoredPixels)
{
    // This variable is set only when the parent run starts this binary again; that scaled process
    // then loads, checks and saves.
    const QString child = qEnvironmentVariable("VYLA_FORMSAVE_SCALED");
    if (!child.isEmpty()) {
        path_ = child;
        TMyFormSave *save = nullptr;
        auto form = MakeForm(&save);
        ASSERT_DOUBLE_EQ(form->devicePixelRatioF(), 2.0);
        save->LoadFormSettings();
        // At a scale of 2, the stored 100, 80, 600, 400 pixels appear as 50, 40, 300, 200 logical
        // units, and saving writes the same pixels back.
        EXPECT_EQ(form->geometry(), QRect(50, 40, 300, 200));
        save->SaveFormSettings();
        save->SizePos = TMyFormSave::spNone;
        return;
    }
    Write("Left", "100");
    Write("Top", "80");
    Write("Width", "600");
    Write("Height", "400");
    Write("State", "0");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VYLA_FORMSAVE_SCALED"), path_);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    // The offscreen platform lets the scaled process run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=FormSaveTest.ARunAtTwiceTheScaleKeepsTheStoredPixels")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QByteArray output = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // The summary line shows that the scaled process really ran the test rather than just exiting
    // cleanly.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // The pixels are unchanged after the scaled run, so a load at 100 % gets the full size back.
    EXPECT_EQ(Read("Left"), "100");
    EXPECT_EQ(Read("Top"), "80");
    EXPECT_EQ(Read("Width"), "600");
    EXPECT_EQ(Read("Height"), "400");
    TMyFormSave *save = nullptr;
    auto form = MakeForm(&save);
    save->LoadFormSettings();
    EXPECT_EQ(form->geometry(), QRect(100, 80, 600, 400));
    save->SizePos = TMyFormSave::spNone;
}

// The second process of the concurrency test: writes keys of its own into
// the file named by the environment.
TEST(FormSaveChild, WriteOtherKeys)
{
    const QString path = qEnvironmentVariable("VYLA_FORMSAVE_CHILD");
    // Skipped in an ordinary run; only the concurrency test starts it, with the path set.
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the second process";
    TIniProfile ini(path);
    for (int i = 0; i < 60; ++i)
        ini.WriteString(QStringLiteral("Child"), QStringLiteral("Key%1").arg(i), QString::number(i));
}

TEST_F(FormSaveTest, ConcurrentWriterLosesNothing)
{
    // Both processes write the same file at once: the child writes its Child keys, and this
    // process writes the placement and its Extra keys.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VYLA_FORMSAVE_CHILD"), path_);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FormSaveChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    TMyFormSave *save = nullptr;
    auto form = MakeForm(&save);
    for (int i = 0; i < 60; ++i) {
        form->setGeometry(10 + i, 20, 300, 200);
        save->SaveFormSettings();
        // The form's own values go into its section through the settings
        // store, between two saves of the placement.
        Write(QStringLiteral("Extra%1").arg(i), QString::number(i));
    }
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    TIniProfile ini(path_);
    // No key written by either side may be lost when the other side rewrites the file.
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(ini.ReadString(QStringLiteral("Child"), QStringLiteral("Key%1").arg(i), QString()), QString::number(i));
        EXPECT_EQ(Read(QStringLiteral("Extra%1").arg(i)), QString::number(i));
    }
    // The last save used a Left of 10 + 59.
    EXPECT_EQ(Read("Left"), "69");
    // Replaced whole: no temporary file is left beside it.
    QStringList left = QDir(dir_.path()).entryList(QDir::Files);
    left.removeAll(QStringLiteral("Config.ini"));
    // A lock file may remain; any other file left in the directory counts as a failure.
    left.removeAll(QStringLiteral("Config.ini.lock"));
    EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
    save->SizePos = TMyFormSave::spNone;
}

} // namespace
