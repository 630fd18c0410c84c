// The File view offscreen: the frame and its menu, the Recent page, the
// project dialogs on real project files, the New page on catalogue
// fixtures, and the view inside the main window.
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/filepage/DescriptionViewer.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/filepage/ProjectBrowser.h"
#include "mainwindow/filepage/ProjectFileDialog.h"
#include "mainwindow/filepage/RecentPage.h"
#include "platform/SharedMailslot.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "device/session/DeviceComm.h"
#include "tests/device/ScriptedController.h"
#include "tests/mainwindow/FolderLock.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/PanelPictureProbe.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/Actions.h"
#include "ui/kit/ButtonedItem.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/pagequery/RibbonPageQuery.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <future>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A GoogleTest suite that drives the File view offscreen with real widgets, real key and mouse
// events and real files in a per-test scratch folder. FilePageTest installs a fresh settings file
// as the global registry and writes a small catalogue that replaces the global
// PanelsAndControllers; Frame() then builds the frame on first use, so tests write the catalogue
// before first calling it. The AnsweringUserInteraction member records every message box text and
// flag set and replays queued answers. DialogDriver answers file dialogs from a timer, and the
// derived fixtures add an open default project, the whole main window, or the shipped catalogue
// and samples. One test reruns itself in a child process at twice the scale.
template <typename F> bool WaitFor(F condition, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        // Pumping events in the loop lets timers, queued signals and lists filled later run while
        // the test waits; without it a condition that depends on the event loop never turns true
        // and the wait only ends after ms milliseconds with false.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void WriteFile(const QString &path, const QByteArray &data)
{
    // Missing parent folders are created first, so fixtures can write into Data/Projects/Info
    // under a scratch folder that starts empty.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // An ASSERT in a void helper only returns from the helper, so after a failed open the calling
    // test keeps running but is marked failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

void Key(QWidget *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Only a press is sent, with no release, through sendEvent, so the target's key handling has
    // already run when Key returns and the next check sees its effect.
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
}

// The settings file, a catalogue with its pages, and the program's catalogue pointer.
class FilePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own scratch folder, so files, settings and recent lists never carry
        // over from one test to the next.
        dir_ = vylatest::MakeScratchDir(QStringLiteral("filepage"));
        registry_ = std::make_unique<TMyRegistry>(dir_ + QStringLiteral("/Config.ini"), true);
        // The registry is installed globally, so everything the frame reads or stores under
        // settings goes to this test's Config.ini.
        SetMyRegistry(registry_.get());
        // data_ ends in a slash and info_ lies below it; WriteCatalogue writes the catalogue and
        // description pages into info_, and Frame() points the description viewer at data_.
        data_ = dir_ + QStringLiteral("/Data/");
        info_ = data_ + QStringLiteral("Projects/Info/");
    }
    void TearDown() override
    {
        // The frame goes first, while the registry and catalogue it may use are still installed;
        // the global catalogue is then freed and nulled so the next WriteCatalogue deletes nothing
        // stale, and the registry pointer is cleared before registry_ itself is destroyed with the
        // fixture.
        frame_.reset();
        SetProjectFileDialog(nullptr);
        delete PanelsAndControllers;
        PanelsAndControllers = nullptr;
        SetMyRegistry(nullptr);
    }
    // Prefix mode; panels 1139, 1143 and an invisible 1150, controllers 2001, 2038, 2055.
    void WriteCatalogue(bool withPanels = true, bool withControllers = true)
    {
        // The flags let the empty-catalogue test leave out either group. Panel 1150 has Visible=0
        // and no HTMLFile, so it is expected neither in the list nor with a page; Missing.html is
        // the page named for entries whose own file is gone.
        QByteArray ini = "[General]\nPanelSectionPrefix=Panel_\nControllerSectionPrefix=Controller_\n"
                         "HTMLFileMissing=Missing.html\n\n";
        if (withPanels) {
            ini += "[Panel_1139]\nID=1139\nVisible=1\nDescription=320x240 pixels\nWidth=320\nHeight=240\nChipID=35\n"
                   "HTMLFile=P1139.html\n\n";
            ini += "[Panel_1143]\nID=1143\nVisible=1\nDescription=480x272 pixels\nWidth=480\nHeight=272\nChipID=38\n"
                   "HTMLFile=P1143.html\n\n";
            ini += "[Panel_1150]\nID=1150\nVisible=0\nDescription=Hidden\nWidth=1\nHeight=1\nChipID=38\n\n";
        }
        if (withControllers) {
            ini += "[Controller_2001]\nID=2001\nVisible=1\nDescription=QKT41xx\nChipID=1\n\n";
            ini += "[Controller_2038]\nID=2038\nVisible=1\nDescription=QKT6380\nChipID=38\n\n";
            ini += "[Controller_2055]\nID=2055\nVisible=1\nDescription=QKM7550 & more\nChipID=55\n\n";
        }
        WriteFile(info_ + "Catalogue.vylp-cinfo", ini);
        // The 1143 page holds three links used by the viewer test: one to the web, one to a
        // sibling page inside the data folder and one to an absolute path outside it.
        WriteFile(info_ + "P1143.html", "<html><body><h1>Seven inch</h1><a href=\"https://example.invalid/x\">web</a>"
                                        "<a href=\"P1139.html\">other</a><a href=\"/etc/passwd\">outside</a></body></html>");
        WriteFile(info_ + "P1139.html", "<html><body><h1>Three and a half</h1></body></html>");
        WriteFile(info_ + "Missing.html", "<html><body><p>No description</p></body></html>");
        // Deleting a null pointer does nothing, so this works both on first use and when a test
        // writes a second catalogue.
        delete PanelsAndControllers;
        PanelsAndControllers = new TPanelsAndControllers(info_ + "Catalogue.vylp-cinfo");
    }
    TFileFrame &Frame()
    {
        // The frame is built on first use and kept in frame_; a test that wants a frame on a new
        // catalogue resets frame_ first. The data folder is set before Init so description pages
        // resolve under the scratch Data folder, and 1000 by 600 is the default window size the
        // gallery test relies on.
        if (!frame_) {
            frame_ = std::make_unique<TFileFrame>();
            frame_->resize(1000, 600);
            frame_->NewPage()->Viewer()->SetDataFolder(data_);
            frame_->Init();
        }
        return *frame_;
    }
    // Builds a project file path inside the scratch folder, which the dialog tests hand to the
    // file dialog.
    QString Project(const QString &name) const { return dir_ + u'/' + name; }

    // Shared with the code under test as the message box layer: tests read texts and lastFlags
    // after an action and fill answers before it.
    vylatest::AnsweringUserInteraction user_;
    QString dir_, data_, info_;
    std::unique_ptr<TMyRegistry> registry_;
    std::unique_ptr<TFileFrame> frame_;
};

// ------------------------------------------------------------------ frame

TEST_F(FilePageTest, PagesMenuPositionsAndWidths)
{
    WriteCatalogue();
    TFileFrame &frame = Frame();
    frame.show();
    frame.ShowPage(TFileFrame::PageNew);
    // 5 and -1 are not page numbers the frame knows, so ShowPage ignores them and the New page
    // shown before stays current.
    for (int page : {5, -1}) {
        frame.ShowPage(page);
        EXPECT_EQ(frame.CurrentPage(), TFileFrame::PageNew) << page;
    }
    frame.ShowPage(TFileFrame::PageRecent);
    ASSERT_NE(frame.Menu()->SelectedItem(), nullptr);
    EXPECT_EQ(frame.Menu()->SelectedItem()->Tag, TFileFrame::PageRecent);
    // Clicking the selected entry again keeps it.
    const int recentIndex = frame.Menu()->SelectedIndex();
    QTest::mouseClick(frame.Menu()->viewport(), Qt::LeftButton, {}, frame.Menu()->ItemRect(recentIndex).center());
    EXPECT_EQ(frame.Menu()->SelectedIndex(), recentIndex);
    EXPECT_EQ(frame.CurrentPage(), TFileFrame::PageRecent);

    // Menu entry tops: the first five are 30 pixels apart (10 to 130), then a 35 pixel step
    // begins, so the sixth sits at 165 and the last at 340.
    const int positions[] = {10, 40, 70, 100, 130, 165, 200, 235, 270, 305, 340};
    ASSERT_EQ(frame.Menu()->Count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(frame.Menu()->ItemRect(i).top(), positions[i]) << i;
    // Pages that do not exist and actions without a handler show nothing.
    for (int page : {TFileFrame::PageInfo, TFileFrame::PageExport, TFileFrame::PageHelp})
        EXPECT_TRUE(frame.IsMenuEntryShown(page)) << page;
    // No handler has been set for meSave in this fixture and its entry is hidden, while Exit is
    // shown without one.
    EXPECT_FALSE(frame.IsMenuEntryShown(TFileFrame::meSave));
    EXPECT_TRUE(frame.IsMenuEntryShown(TFileFrame::meExit));

    // The page width is what lies right of the menu, kept between 600 and 1200: 400 extra is
    // raised to 600, 2000 is cut to 1200, and 700 stays 700.
    for (auto [extra, page] : {std::pair{400, 600}, {2000, 1200}, {700, 700}}) {
        frame.ResizePage(frame.MenuWidth() + extra, 500);
        EXPECT_EQ(frame.PageWidth(), page);
        // Both recent lists and the second header split what the spacer leaves equally; with a
        // page of 700 and a spacer of s, each gets (700 - s) / 2, rounded down by integer
        // division.
        const int half = (page - frame.Recent()->SpacerWidth()) / 2;
        EXPECT_EQ(frame.Recent()->ListControl(0)->width(), half);
        EXPECT_EQ(frame.Recent()->ListControl(1)->width(), half);
        EXPECT_EQ(frame.Recent()->Header(1)->width(), half);
    }
    // With no recent project the frame starts on New; once one is listed, on Recent, and with true
    // on Info.
    EXPECT_EQ(frame.StartPage(false), TFileFrame::PageNew);
    frame.AddRecentProject("/w/a.vylp-flash");
    EXPECT_EQ(frame.StartPage(false), TFileFrame::PageRecent);
    EXPECT_EQ(frame.StartPage(true), TFileFrame::PageInfo);
}

TEST_F(FilePageTest, HidingGivesTheTargetBackAndIdleStatesChangeOnlyOnChange)
{
    WriteCatalogue();
    TDevice device;
    // The device and EEPROM live on the stack and are handed to the frame as target objects, so
    // the frame sees the family and model set on them.
    TEEProm eeprom(device, true);
    device.SetFamily(3);
    device.SetProjectModel(38);
    TFileFrame &frame = Frame();
    frame.SetTargetObjects(&device, &eeprom, nullptr);
    frame.PrepareShow();
    EXPECT_TRUE(frame.isVisible());
    // The target is changed while the view is shown; on hide the frame must put back the family
    // and model that were in force at PrepareShow, 3 and 38 here.
    device.SetFamily(4);
    device.SetProjectModel(55);
    frame.PrepareHide();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(device.target_family, 3);
    EXPECT_EQ(device.project_model, 38);

    int saves = 0, closes = 0;
    frame.SetMenuHandler(TFileFrame::meSave, [&] { ++saves; });
    frame.SetMenuHandler(TFileFrame::meSaveAs, [] {});
    frame.SetMenuHandler(TFileFrame::meClose, [&] { ++closes; });
    frame.UpdateMenuStates(true, true);
    for (int tag : {TFileFrame::meSave, TFileFrame::meSaveAs, TFileFrame::meClose})
        EXPECT_TRUE(frame.IsMenuEntryEnabled(tag)) << tag;
    // MenuStateChanges counts real changes of entry state; calling UpdateMenuStates again with the
    // same arguments must leave the count alone, so repeated idle updates cost nothing.
    const int changes = frame.MenuStateChanges();
    frame.UpdateMenuStates(true, true);
    EXPECT_EQ(frame.MenuStateChanges(), changes);
    frame.ActivateMenuEntry(TFileFrame::meSave);
    EXPECT_EQ(saves, 1);
    // With no project open and nothing modified, Save As and Close go disabled, and activating the
    // disabled Close entry must not run its handler, so closes stays 0.
    frame.UpdateMenuStates(false, false);
    EXPECT_FALSE(frame.IsMenuEntryEnabled(TFileFrame::meSaveAs));
    EXPECT_FALSE(frame.IsMenuEntryEnabled(TFileFrame::meClose));
    frame.ActivateMenuEntry(TFileFrame::meClose);
    EXPECT_EQ(closes, 0);
}

TEST_F(FilePageTest, WheelOverAListWithoutScrollBarReachesNoParent)
{
    WriteCatalogue();
    TFileFrame &frame = Frame();
    frame.show();
    frame.ShowPage(TFileFrame::PageRecent);
    int reached = 0;
    // Counts wheel events that reach the frame or the Recent page; it returns false so every event
    // still goes on to its target.
    class Counter : public QObject {
    public:
        explicit Counter(int &n) : n_(n) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Wheel)
                ++n_;
            return false;
        }
        int &n_;
    } counter(reached);
    frame.installEventFilter(&counter);
    frame.Recent()->installEventFilter(&counter);
    // The Recent projects list, the menu and the New page's create list have no scroll bar at this
    // size, so a wheel over them must be used up there and never bubble to a parent.
    for (QWidget *viewport : {frame.Recent()->ListControl(0)->viewport(), frame.Menu()->viewport(),
                              frame.NewPage()->CreateList()->viewport()}) {
        // An angle delta of -120 is one notch of a standard wheel turned down.
        QWheelEvent wheel(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_EQ(reached, 0);
    // The filters are removed while the counter on the stack still exists, so the frame kept in
    // frame_ holds no filter to it after the test body ends.
    frame.removeEventFilter(&counter);
    frame.Recent()->removeEventFilter(&counter);
}

// ------------------------------------------------------------ recent page

TEST_F(FilePageTest, RecentListsClickPopupPinsAndRemoval)
{
    WriteCatalogue();
    TFileFrame &frame = Frame();
    frame.show();
    QStringList opened, graphics;
    // The handlers only record paths, so the clicks below can be checked without opening anything.
    frame.OnOpenProject = [&](const QString &p) { opened << p; };
    frame.OnOpenGraphicsFolder = [&](const QString &p) { graphics << p; };
    // One project and one graphics folder give the places list two entries: the project's folder
    // and the graphics folder, which is why the wait below looks for a count of 2.
    frame.AddRecentProject("/w/one/first.vylp-flash");
    frame.AddRecentGraphicsFolder("/w/pictures");
    frame.ShowPage(TFileFrame::PageRecent);
    TRecentPage &page = *frame.Recent();
    // The places list may be filled only once events run, so the test waits instead of reading it
    // at once.
    ASSERT_TRUE(WaitFor([&] { return page.ListControl(1)->Count() == 2; }));

    // Clicks raise the events with a file, or a folder and "/".
    for (int list : {0, 1}) {
        TPolyList *control = page.ListControl(list);
        for (int i = 0; i < control->Count(); ++i) {
            const QRect r = control->ItemRect(i);
            // Each entry is clicked 40 pixels in from its left edge at mid-height.
            QTest::mouseClick(control->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
        }
    }
    // The project list reports the file; the place built from it reports its folder with a
    // trailing slash, and the graphics folder is also reported with a slash added.
    EXPECT_EQ(opened, (QStringList{"/w/one/first.vylp-flash", "/w/one/"}));
    EXPECT_EQ(graphics, (QStringList{"/w/pictures/"}));

    // Pop-up captions by list, kind and stuck state.
    TRecentFileObject *project = page.List(0).Entry(0);
    // ShowPopup builds the menu for list 0, entry 0 at no particular point; its actions are then
    // found by object name, so captions and enabled states can be read without the menu on screen.
    page.ShowPopup(0, 0, QPoint(), false);
    auto caption = [&](const char *name) { return page.PopupMenu()->findChild<QAction *>(name)->text(); };
    auto enabled = [&](const char *name) { return page.PopupMenu()->findChild<QAction *>(name)->isEnabled(); };
    EXPECT_EQ(caption("OpenProjectMI"), "&Open project");
    EXPECT_EQ(caption("StickToRecentMI"), "&Stick to recent list");
    EXPECT_TRUE(enabled("RemoveUnstickedMI"));
    // Pinning flips the caption to unstick and disables removal of unstuck entries for a stuck
    // entry.
    page.TogglePin(0, project);
    EXPECT_TRUE(project->Stuck);
    page.ShowPopup(0, 0, QPoint(), false);
    EXPECT_EQ(caption("StickToRecentMI"), "&Unstick from recent list");
    EXPECT_FALSE(enabled("RemoveUnstickedMI"));
    for (int i = 0; i < page.ListControl(1)->Count(); ++i) {
        TRecentFileObject *entry = page.EntryOf(page.ListControl(1)->Item(i));
        page.ShowPopup(1, i, QPoint(), false);
        // In the places list, an entry of kind 1 is a graphics folder and offers to open that; any
        // other kind is a project folder.
        EXPECT_EQ(caption("OpenProjectMI"), entry->Kind == 1 ? "&Open graphics folder" : "&Open project folder");
    }

    // The six pin hints.
    EXPECT_EQ(TRecentPage::PinHint(0, 0, true), "Unstick this document from the Recent Projects list");
    // PinHint takes the list, the kind and the stuck state; in the projects list the kind does not
    // change the text, so six texts cover every case.
    EXPECT_EQ(TRecentPage::PinHint(0, 0, false), "Stick this document to the Recent Projects list");
    EXPECT_EQ(TRecentPage::PinHint(1, 0, true), "Unstick this project path from the Recent Places list");
    EXPECT_EQ(TRecentPage::PinHint(1, 1, true), "Unstick this graphics path from the Recent Places list");
    EXPECT_EQ(TRecentPage::PinHint(1, 0, false), "Stick this project path to the Recent Places list");
    EXPECT_EQ(TRecentPage::PinHint(1, 1, false), "Stick this graphics path to the Recent Places list");

    // Re-adding touches the project and its folder but brings no removed place back.
    TRecentFileObject *place = page.List(1).Find(0, "/w/one", false);
    ASSERT_NE(place, nullptr);
    page.RemoveEntry(1, place);
    // Setting the stamp back to a fixed past time makes the refresh visible: re-adding the same
    // project must move its stamp past that year.
    project->SetTimeStamp(QDateTime(QDate(2020, 1, 1), QTime(0, 0, 1)));
    frame.AddRecentProject("/w/one/first.vylp-flash");
    EXPECT_GT(project->TimeStamp().date().year(), 2020);
    // Re-adding the project refreshes its own entry but must not recreate the folder place that
    // was removed.
    EXPECT_EQ(page.List(1).Find(0, "/w/one", false), nullptr);

    // Removing the last project shows the placeholder.
    project->Stuck = false;
    page.RemoveEntry(0, project);
    EXPECT_FALSE(frame.HasRecentProjects());
    // The placeholder row is an item of the control but not a recent project, so the control holds
    // one item while HasRecentProjects is false and the most recent project is empty.
    ASSERT_EQ(page.ListControl(0)->Count(), 1);
    EXPECT_EQ(page.ListControl(0)->Item(0)->Caption, "No recent projects to display");
    EXPECT_EQ(frame.GetMostRecentProject(), QString());
}

TEST_F(FilePageTest, RecentKeyboardLongFoldersAndFolderQuestions)
{
    WriteCatalogue();
    // The deep path is long enough that its folder cannot fit beside the entry on a narrow page,
    // which forces the cut with an ellipsis checked below.
    const QString deep = dir_ + "/a-rather-long-folder-name/that-goes-on-and-on/and-on-even-further/still-going";
    QDir().mkpath(deep);
    TFileFrame &frame = Frame();
    frame.resize(700, 500);
    frame.show();
    QStringList opened;
    frame.OnOpenProject = [&](const QString &p) { opened << p; };
    frame.AddRecentProject(deep + "/Clock.vylp-flash");
    frame.AddRecentGraphicsFolder(deep);
    frame.ShowPage(TFileFrame::PageRecent);
    // MenuWidth plus 400 gives the smallest page of 600, as the menu test showed, so the lists are
    // at their narrowest.
    frame.ResizePage(frame.MenuWidth() + 400, 500);
    TRecentPage &page = *frame.Recent();
    ASSERT_TRUE(WaitFor([&] { return page.ListControl(1)->Count() == 2; }));
    frame.activateWindow();

    EXPECT_EQ(frame.GetMostRecentProject(), deep + "/Clock.vylp-flash");
    EXPECT_EQ(frame.GetGraphicsFolder(), deep + "/");
    // Once the folder is gone, the graphics folder falls back to the default path of the places
    // list.
    QDir(deep).removeRecursively();
    EXPECT_EQ(frame.GetGraphicsFolder(), TRecentPage::GetDefaultPath(1)); // gone: documents folder

    // A long folder is cut with "…" and fits (DejaVu Sans).
    QFont dejavu(QStringLiteral("DejaVu Sans"), 9);
    // A fixed font is set so the width check does not hang on the platform default; grabbing the
    // viewport paints it, which lays out and cuts the description before it is read.
    page.ListControl(0)->setFont(dejavu);
    (void)page.ListControl(0)->viewport()->grab();
    auto *item = dynamic_cast<TImageTextButtonItem *>(page.ListControl(0)->Item(0));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Description.endsWith(QChar(0x2026))) << item->Description.toStdString();
    // The room is the entry width less the space the item keeps for picture and pin (TextRoom) and
    // a further 40 pixel margin; the cut text must fit within it.
    const int room = page.ListControl(0)->ItemRect(0).width() - item->TextRoom() - 40;
    EXPECT_LE(QFontMetrics(dejavu).horizontalAdvance(item->Description), room);

    // Keyboard only: Tab from the menu reaches Recent Projects, Enter opens,
    // Right goes to Recent Places, Shift+F10 opens the pop-up.
    frame.Menu()->setFocus();
    // Focus changes arrive through events, so each move is waited for before the next key.
    ASSERT_TRUE(WaitFor([&] { return frame.Menu()->hasFocus(); }));
    QTest::keyClick(frame.Menu(), Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return page.ListControl(0)->hasFocus(); }));
    Key(page.ListControl(0), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{deep + "/Clock.vylp-flash"});
    Key(page.ListControl(0), Qt::Key_Right);
    ASSERT_TRUE(WaitFor([&] { return page.ListControl(1)->hasFocus(); }));
    bool popupSeen = false;
    // The check right after Shift+F10 relies on the pop-up running its own event loop, in which
    // this zero timer fires; it records that the menu is visible and closes it so the key call can
    // return.
    QTimer::singleShot(0, [&] {
        popupSeen = page.PopupMenu()->isVisible();
        page.PopupMenu()->close();
    });
    Key(page.ListControl(1), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(popupSeen);
    // Delete removes an unpinned entry.
    const int before = page.List(1).Count();
    // Delete acts on the current entry of the places list, which is not pinned, so the count drops
    // by one.
    Key(page.ListControl(1), Qt::Key_Delete);
    EXPECT_EQ(page.List(1).Count(), before - 1);
}

TEST_F(FilePageTest, ListsSurviveShutdownAndInitAndAReadOnlyStoreAtShutdown)
{
    WriteCatalogue();
    {
        TFileFrame &frame = Frame();
        // A path with characters that are special in file names and settings keys must survive
        // being stored and read back.
        frame.AddRecentProject("/w/a|b>c?d/x.vylp-flash");
        frame.AddRecentProject("/w/b.vylp-flash");
        // Shutdown writes the lists to the settings file; the frame is then destroyed so the next
        // Frame() call builds a new one that must read them back.
        frame.Shutdown();
        frame_.reset();
    }
    // Both projects are stored as values of the FilePath\Projects section.
    EXPECT_EQ(registry_->ReadSectionValues("FilePath\\Projects").size(), 2);
    {
        TFileFrame &frame = Frame();
        EXPECT_EQ(frame.Recent()->List(0).Count(), 2);
        EXPECT_EQ(frame.RecentProjectCount(), 2);
        EXPECT_TRUE(frame.Recent()->List(0).Find(0, "/w/a|b>c?d/x.vylp-flash", false));
        frame.AddRecentProject("/w/c.vylp-flash");
        // The locked scratch folder makes the settings file unwritable, so storing three projects
        // fails and the file keeps the two stored before.
        ASSERT_TRUE(SetFolderLocked(dir_, true));
        frame.Shutdown(); // logged, not thrown
        frame_.reset();
        // Unlocking after the reset lets the scratch folder be written and removed again by later
        // code.
        SetFolderLocked(dir_, false);
    }
    EXPECT_EQ(registry_->ReadSectionValues("FilePath\\Projects").size(), 2);
}

// ------------------------------------------------------------------ dialogs

class DialogDriver {
public:
    // Each step sees the open dialog and returns the file to accept ("" cancels).
    using TStep = std::function<QString(QFileDialog &)>;
    // The timer polls every 5 ms for the active modal widget. A file dialog blocks the call that
    // opened it in its own event loop, and the timer's slot runs inside that loop, takes the next
    // step and then rejects or accepts the dialog so the blocked call returns.
    explicit DialogDriver(std::vector<TStep> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Ticks with no visible file dialog up, such as while a message box is modal, or after
            // every step has run, do nothing.
            if (!dialog || !dialog->isVisible() || next_ >= steps_.size())
                return;
            const QString file = steps_[next_++](*dialog);
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(file);
                static_cast<QDialog *>(dialog)->accept();
            }
        });
        timer_.start();
    }
    // The number of steps taken so far, which is the number of dialogs answered.
    size_t Shown() const { return next_; }

private:
    std::vector<TStep> steps_;
    size_t next_ = 0;
    // Declared last, the timer is destroyed before steps_, so no tick can reach steps that are
    // already freed.
    QTimer timer_;
};

class ProjectDialogTest : public FilePageTest {
protected:
    void SetUp() override
    {
        // The base sets up the scratch folder and registry; the catalogue is written here so every
        // dialog test has one before Frame() is first called.
        FilePageTest::SetUp();
        WriteCatalogue();
        device_.SetProjectModel(38);
        // The shipped default project for kind 3 is opened as a new project; the failure message
        // shows every message box text the load produced.
        const QString defaults = vylatest::ProgramDir() + "/Data/Projects/Defaults/" + TProject::DefaultFileName(3);
        ASSERT_TRUE(project_.Open(defaults, TProject::KIND_NEW)) << user_.texts.join('|').toStdString();
        // Marking it open with no file name makes it look like an unsaved project, so Save As has
        // something to write and no name of its own.
        project_.is_open = true;
        project_.file_name.clear();
        Frame().SetTargetObjects(&device_, &eeprom_, &project_);
    }
    // Declaration order is also construction order: the EEPROM takes the device and the project
    // takes the EEPROM, so these three must stay in this order.
    TDevice device_;
    TEEProm eeprom_{device_, true};
    TProject project_{eeprom_};
};

TEST_F(ProjectDialogTest, OpenDialogReturnsARealProjectAndCancelChangesNothing)
{
    const QString file = Project("Real.vylp-flash");
    ASSERT_TRUE(project_.Save(file));
    QString title, filter, suffix, folder;
    bool existingOnly = false;
    // The first step records how the open dialog is set up and accepts the saved project; the
    // second cancels the next dialog.
    DialogDriver driver({[&](QFileDialog &d) {
                             title = d.windowTitle();
                             filter = d.nameFilters().join(';');
                             suffix = d.defaultSuffix();
                             folder = d.directory().absolutePath();
                             existingOnly = d.fileMode() == QFileDialog::ExistingFile;
                             return file;
                         },
                         [&](QFileDialog &) { return QString(); }});
    // dir_ is passed as the folder the dialog starts in, which the first step reads back.
    EXPECT_EQ(Frame().OpenProjectDialog(dir_), file);
    EXPECT_EQ(title, "Open Project");
    EXPECT_EQ(filter, "Flash Data (*.vylp-flash)");
    EXPECT_EQ(suffix, "vylp-flash");
    EXPECT_EQ(folder, QDir(dir_).absolutePath());
    EXPECT_TRUE(existingOnly);
    // Accepting a file adds it to the projects list and its folder to the places list.
    EXPECT_TRUE(Frame().Recent()->List(0).Find(0, file, false));
    EXPECT_TRUE(Frame().Recent()->List(1).Find(0, dir_, false));

    const int projects = Frame().Recent()->List(0).Count();
    // Cancelling returns an empty name and leaves the projects list as it was.
    EXPECT_EQ(Frame().OpenProjectDialog(QString()), QString());
    EXPECT_EQ(Frame().Recent()->List(0).Count(), projects);
    EXPECT_EQ(driver.Shown(), 2u);
}

TEST_F(ProjectDialogTest, SaveAsOwnNameOverwriteQuestionAndFailures)
{
    const QString own = Project("Own.vylp-flash");
    ASSERT_TRUE(project_.Save(own));
    const QString other = Project("Other.vylp-flash");
    WriteFile(other, "old contents");

    // Its own name: saved without a question.
    {
        QString title;
        bool confirms = true;
        DialogDriver driver({[&](QFileDialog &d) {
            title = d.windowTitle();
            // confirms is true when the dialog would ask about overwriting itself; the frame
            // switches that off and asks through the user layer instead.
            confirms = !d.testOption(QFileDialog::DontConfirmOverwrite);
            return own;
        }});
        // The argument is the project's current name; choosing that same file saves at once
        // without a question, so no text is recorded.
        EXPECT_TRUE(Frame().SaveProjectAs(own));
        EXPECT_EQ(title, "Save Project");
        EXPECT_FALSE(confirms);
        EXPECT_TRUE(user_.texts.isEmpty());
    }
    // Another existing file: Cancel writes nothing.
    user_.answers = {IDCANCEL};
    {
        DialogDriver driver({[&](QFileDialog &) { return other; }});
        EXPECT_FALSE(Frame().SaveProjectAs(own));
    }
    ASSERT_EQ(user_.texts.size(), 1);
    // The recorder keeps each box as caption, form feed, message.
    EXPECT_EQ(user_.texts[0], "Project file already exists\fDo you want to replace the existing file?");
    EXPECT_EQ(user_.lastFlags, 291u);
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    }
    // No shows the dialog again with an empty name; Yes then saves.
    user_.answers = {IDNO, IDYES};
    QString secondName = "unset";
    {
        DialogDriver driver({[&](QFileDialog &) { return other; },
                             [&](QFileDialog &d) {
                                 secondName = d.selectedFiles().value(0);
                                 return other;
                             }});
        EXPECT_TRUE(Frame().SaveProjectAs(own));
        EXPECT_EQ(driver.Shown(), 2u);
    }
    // The second showing must not come back with the project's own file chosen.
    EXPECT_FALSE(QFileInfo(secondName).isFile() && secondName.endsWith("Own.vylp-flash"));
    // The file held the 12 bytes of old contents; more than 100 bytes shows a real project was
    // written over it.
    EXPECT_GT(QFileInfo(other).size(), 100);
    EXPECT_TRUE(Frame().Recent()->List(0).Find(0, other, false));

    // A read-only folder: the save fails and nothing is added.
    const QString locked = vylatest::MakeScratchDir("locked");
    // The folder is made read-only so the save must fail; it is unlocked at once after the call,
    // before any check, so the scratch folder stays writable for later code.
    ASSERT_TRUE(SetFolderLocked(locked, true));
    const QString target = locked + "/New.vylp-flash";
    {
        DialogDriver driver({[&](QFileDialog &) { return target; }});
        const bool saved = Frame().SaveProjectAs(QString());
        SetFolderLocked(locked, false);
        EXPECT_FALSE(saved);
        EXPECT_EQ(Frame().Recent()->List(0).Find(0, target, false), nullptr);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// ---------------------------------------------------------------- new page

TEST_F(FilePageTest, NewPageItemsChoiceAndRecords)
{
    WriteCatalogue();
    TFileFrame &frame = Frame();
    frame.show();
    frame.ShowPage(TFileFrame::PageNew);
    TNewPage &page = *frame.NewPage();
    QStringList panels, controllers;
    // Items are sorted by level into panels and controllers, each written as tag and shown
    // caption.
    for (int i = 0; i < page.List()->Count(); ++i) {
        auto *item = dynamic_cast<TImageTextButtonItem *>(page.List()->Item(i));
        if (item->Level == TNewProjectChoice::PanelLevel)
            panels << QString::number(item->Tag) + "=" + item->ShownCaption();
        if (item->Level == TNewProjectChoice::ControllerLevel)
            controllers << QString::number(item->Tag) + "=" + item->ShownCaption();
    }
    // Panel 1150 has Visible=0 in the catalogue, so only 1139 and 1143 are listed.
    EXPECT_EQ(panels, (QStringList{"1139=320x240 pixels", "1143=480x272 pixels"}));
    EXPECT_EQ(controllers, (QStringList{"2001=QKT41xx", "2038=QKT6380", "2055=QKM7550 & more"}));

    // Nothing stored: 1139 preselected, no panel marked as recently used.
    ASSERT_NE(page.List()->SelectedItem(), nullptr);
    EXPECT_EQ(page.List()->SelectedItem()->Tag, 1139);
    for (int tag : {1139, 1143})
        EXPECT_EQ(page.ItemByTag(tag)->PictureName, "Blank");
    // Even with nothing stored, controller 2038 carries the recently used picture and hint, while
    // neither panel does.
    EXPECT_EQ(page.ItemByTag(2038)->PictureName, "RecentlyUsed");
    EXPECT_EQ(page.ItemByTag(2038)->Hint, "This Vyla controller has been used most recently");
    // The preselected panel's description page is the one the catalogue names for it.
    EXPECT_EQ(page.Viewer()->ShownPage(), info_ + "P1139.html");

    // Without a handler nothing can be created.
    EXPECT_FALSE(frame.CreateNewProject(false));

    std::vector<project_attributes_t> records;
    bool answer = true;
    // A new project has no file yet, so the handler expects an empty path; its return value
    // decides whether creation counts as done.
    frame.OnOpenProjectFile = [&](const QString &path, const project_attributes_t &r) {
        EXPECT_TRUE(path.isEmpty());
        records.push_back(r);
        return answer;
    };
    // The record is flattened to a vector so a whole record can be compared in one check.
    auto fields = [](const project_attributes_t &r) {
        return std::vector<int>{r.ProjectType,      r.PanelId,          r.MinChipId, r.MaxChipId,
                                r.MinDisplayWidth,  r.MaxDisplayWidth,  r.MinDisplayHeight,
                                r.MaxDisplayHeight, r.ModelId,          r.DisplayWidth,
                                r.DisplayHeight,    r.PanelSetting};
    };
    ASSERT_TRUE(page.SelectTag(1143));
    page.NewItemClick(page.ItemByTag(1143));
    EXPECT_TRUE(frame.CreateNewProject(false));
    // Panel 1143 gives ModelId 38 from its ChipID and 480 by 272 from its Width and Height;
    // project type 1 and panel id 1000 are fixed, and every range field is 0.
    EXPECT_EQ(fields(records.back()), (std::vector<int>{1, 1000, 0, 0, 0, 0, 0, 0, 38, 480, 272, 0}));
    EXPECT_EQ(registry_->ReadInteger("MostRecentController", 0, "NewProject"), 38);
    // A successful creation stores both the controller model and the panel tag under NewProject,
    // and the panel then carries the recently used picture.
    EXPECT_EQ(registry_->ReadInteger("MostRecentPanel", 0, "NewProject"), 1143);
    EXPECT_EQ(page.ItemByTag(1143)->PictureName, "RecentlyUsed");

    // The open panel header ignores a click; the controller header opens its group.
    page.OpenGroup(TNewPage::PanelHeaderTag);
    EXPECT_EQ(page.List()->SelectedItem()->Tag, 1143);
    page.OpenGroup(TNewPage::ControllerHeaderTag);
    EXPECT_TRUE(page.ItemByTag(2055)->Visible);
    EXPECT_FALSE(page.ItemByTag(1143)->Visible);
    ASSERT_TRUE(page.SelectTag(2055));
    // Enter on a controller runs "Create New".
    page.List()->setFocus();
    // Controller 2055 gives ModelId 55 from its ChipID and a display of 0 by 0, since controllers
    // have no size in the catalogue; the stored panel value is then removed.
    Key(page.List(), Qt::Key_Return);
    EXPECT_EQ(fields(records.back()), (std::vector<int>{1, 1000, 0, 0, 0, 0, 0, 0, 55, 0, 0, 0}));
    EXPECT_FALSE(registry_->ValueExists("MostRecentPanel", "NewProject"));

    // A refusing handler: false and nothing stored.
    answer = false;
    page.OpenGroup(TNewPage::PanelHeaderTag);
    ASSERT_TRUE(page.SelectTag(1143));
    EXPECT_FALSE(frame.CreateNewProject(false));
    // The refusing handler makes creation fail, so the stored controller stays at 55 from the last
    // success.
    EXPECT_EQ(registry_->ReadInteger("MostRecentController", 0, "NewProject"), 55);
}

TEST_F(FilePageTest, EmptyCatalogueWarnsOnceAndCreatesNothing)
{
    // One round has controllers but no panels, the other panels but no controllers.
    for (auto [panels, controllers] : {std::pair{false, true}, {true, false}}) {
        // The frame is rebuilt each round so it reads the new catalogue, and the texts are cleared
        // so each round counts its own warnings.
        frame_.reset();
        user_.texts.clear();
        WriteCatalogue(panels, controllers);
        TFileFrame &frame = Frame();
        frame.ShowPage(TFileFrame::PageNew);
        // The New page is shown twice but the installation warning must appear once.
        frame.ShowPage(TFileFrame::PageNew);
        ASSERT_EQ(user_.texts.size(), 1);
        EXPECT_TRUE(user_.texts[0].startsWith("Installation issues encountered\f"));
        EXPECT_EQ(user_.lastFlags, 16u);
        frame.OnOpenProjectFile = [](const QString &, const project_attributes_t &) { return true; };
        EXPECT_FALSE(frame.CreateNewProject(false));
        int entries = 0;
        for (int i = 0; i < frame.NewPage()->List()->Count(); ++i)
            entries += dynamic_cast<TImageTextButtonItem *>(frame.NewPage()->List()->Item(i))->Level != 0;
        EXPECT_EQ(entries, 0);
    }
}

TEST_F(FilePageTest, DescriptionViewerFallsBackAndFollowsOnlySafeLinks)
{
    WriteCatalogue();
    TFileFrame &frame = Frame();
    frame.ShowPage(TFileFrame::PageNew);
    TNewPage &page = *frame.NewPage();
    TDescriptionViewer &viewer = *page.Viewer();

    // ShowDescription loads the page the catalogue names for the entry and records it as
    // ShownPage.
    page.ShowDescription(page.ItemByTag(1143));
    EXPECT_EQ(viewer.ShownPage(), info_ + "P1143.html");
    EXPECT_TRUE(viewer.toPlainText().contains("Seven inch"));
    // Links: inside Data/ shown, outside ignored, the web goes to the opener.
    viewer.FollowLink(QUrl("/etc/passwd"));
    viewer.FollowLink(QUrl("file:///etc/passwd"));
    EXPECT_EQ(viewer.ShownPage(), info_ + "P1143.html");
    // A relative link resolves beside the current page, inside the data folder, so it is followed.
    viewer.FollowLink(QUrl("P1139.html"));
    EXPECT_EQ(viewer.ShownPage(), info_ + "P1139.html");

    // An "https://" link reaches a recording opener first in PATH.
    const QString bin = vylatest::MakeScratchDir("opener");
    const QString record = bin + "/opened.txt";
    // A script placed first on PATH under the name the desktop uses to open links writes its first
    // argument to a record file, so the launch can be seen without a browser.
    WriteFile(bin + "/xdg-open", QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n").arg(record).toUtf8());
    ::chmod(QFile::encodeName(bin + "/xdg-open").constData(), 0755);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    // The scheme is written in capitals; the record shows it in lower case.
    viewer.FollowLink(QUrl("HTTPS://example.invalid/x"));
    // PATH is restored right after the call, and the record file is awaited because the launched
    // process writes it later.
    qputenv("PATH", path);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(record).size() > 0; }));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), QByteArray("https://example.invalid/x"));

    // Fallbacks as files go: the entry's page, the default page, nothing.
    QFile::remove(info_ + "P1143.html");
    page.ShowDescription(page.ItemByTag(1143));
    EXPECT_EQ(viewer.ShownPage(), info_ + "Missing.html");
    QFile::remove(info_ + "Missing.html");
    page.ShowDescription(page.ItemByTag(1143));
    EXPECT_EQ(viewer.ShownPage(), QString());
    EXPECT_TRUE(viewer.toPlainText().isEmpty());
}

TEST_F(FilePageTest, AutoSetSelectsTheConnectedPanelAndRefusesABusyLink)
{
    WriteCatalogue();
    TFileFrame &frame = Frame();
    frame.show();
    frame.ShowPage(TFileFrame::PageNew);
    frame.PrepareShow();
    TNewPage &page = *frame.NewPage();
    bool idle = true;
    // In the record, the first value of the identity comes back as the model, the third and fourth
    // as the display size and the fifth as the panel setting.
    TNewProjectChoice::TIdentity identity{38, 143, 480, 272, 1};
    bool answers = true;
    // The stubs stand in for the device link: IsLinkIdle says whether Auto-Set may run, and
    // IdentifyPanel fills the identity and reports success.
    page.IsLinkIdle = [&] { return idle; };
    page.IdentifyPanel = [&](TNewProjectChoice::TIdentity &id) {
        id = identity;
        return answers;
    };
    // IdleUpdate reads IsLinkIdle to enable or disable the Auto-Set action and item.
    frame.IdleUpdate();
    EXPECT_TRUE(page.AutoSetAction()->isEnabled());
    // The caption colour while enabled is kept, so the busy case below can show it changed.
    const QColor enabledColour = page.AutoSetItem()->ButtonCaptionColor;

    std::vector<project_attributes_t> records;
    frame.OnOpenProjectFile = [&](const QString &, const project_attributes_t &r) {
        records.push_back(r);
        return true;
    };
    // With true, CreateNewProject first runs Auto-Set, selects the panel matching the identity,
    // marks it and the Auto-Set item, then creates.
    EXPECT_TRUE(frame.CreateNewProject(true));
    EXPECT_EQ(page.List()->SelectedItem()->Tag, 1143);
    EXPECT_EQ(page.ItemByTag(1143)->PictureName, "AutoSet");
    EXPECT_EQ(page.AutoSetItem()->PictureName, "Checked");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ModelId, 38);
    EXPECT_EQ(records[0].DisplayWidth, 480);
    EXPECT_EQ(records[0].DisplayHeight, 272);
    EXPECT_EQ(records[0].PanelSetting, 1);
    // After Auto-Set the chosen item flashes; once that ends its caption must be black again.
    EXPECT_TRUE(WaitFor([&] { return !page.IsFlashing(); }));
    EXPECT_EQ(page.ItemByTag(1143)->CaptionColor, QColor(Qt::black));

    // Controller match, then no answer: false, the choice unchanged, no box of our own.
    identity = {55, 255, 800, 480, 2};
    // Model 55 matches controller 2055, which RunAutoSet selects.
    EXPECT_TRUE(page.RunAutoSet());
    EXPECT_EQ(page.List()->SelectedItem()->Tag, 2055);
    answers = false;
    const int selected = page.List()->SelectedItem()->Tag;
    // A failed identification leaves the choice as it was and shows no box from the page itself.
    EXPECT_FALSE(frame.CreateNewProject(true));
    EXPECT_EQ(page.List()->SelectedItem()->Tag, selected);
    EXPECT_TRUE(user_.texts.isEmpty());

    // A busy link, right after a successful Auto-Set.
    answers = true;
    EXPECT_TRUE(page.RunAutoSet());
    // A busy link after a successful Auto-Set disables the action, changes its caption colour and
    // refuses creation with one message.
    idle = false;
    frame.IdleUpdate();
    EXPECT_FALSE(page.AutoSetAction()->isEnabled());
    EXPECT_NE(page.AutoSetItem()->ButtonCaptionColor, enabledColour);
    const size_t before = records.size();
    EXPECT_FALSE(frame.CreateNewProject(true));
    EXPECT_EQ(records.size(), before);
    ASSERT_EQ(user_.texts.size(), 1);
    EXPECT_EQ(user_.texts[0], "Unable to auto-set Vyla panel\fA data transfer to or from the Vyla panel is currently "
                              "active.\nPlease try again later or cancel data transfer first");
    EXPECT_EQ(user_.lastFlags, 16u);
}

// ------------------------------------------------------------ main window

class FilePageFormTest : public FilePageTest {
protected:
    static void SetUpTestSuite()
    {
        // A mailslot scope that includes the process id keeps parallel test processes from sharing
        // a group table.
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("fp") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        FilePageTest::SetUp();
        WriteCatalogue();
        // The registered start-up steps are cleared and only the file page's are added, so each
        // test's window starts the same way; TearDown clears them again and removes the group
        // table.
        TMForm::ClearRegisteredSteps();
        RegisterFilePageSteps();
    }
    void TearDown() override
    {
        TMForm::ClearRegisteredSteps();
        TSharedMailslot::RemoveGroupTable("VylaStudio");
        FilePageTest::TearDown();
    }
};

TEST_F(FilePageFormTest, TheFileButtonShowsTheViewAndEscapeAndExitLeaveIt)
{
    TActionUpdater updater;
    bool allowClose = false;
    int asked = 0;
    // The close query step counts its calls and answers with allowClose, so Exit can be refused
    // and then allowed.
    TMForm::RegisterStep("CloseQuery", "modified project", [&](TMForm &) {
        ++asked;
        return allowClose;
    });
    auto form = std::make_unique<TMForm>(QStringList{});
    form->show();
    // The window starts up through events, so the test waits until it reports being started.
    ASSERT_TRUE(WaitFor([&] { return form->IsStarted(); }));
    TFileFrame *frame = FileFrameOf(*form);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsInitialised());
    EXPECT_NE(PanelsAndControllers, nullptr);
    // A first start (no recent project, no file named) opens on the New page.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->CurrentPage(), TFileFrame::PageNew);
    // Escape in the menu leaves the view; the File button's click handler brings it back on the
    // same page.
    Key(frame->Menu(), Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
    ASSERT_TRUE(form->Pager()->FileButton()->isVisibleTo(form.get()));
    form->Pager()->FileButton()->OnClick(form->Pager()->FileButton());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->CurrentPage(), TFileFrame::PageNew);
    // While the view covers the pages the query answers 7, also from a
    // worker, and help opens the File topic.
    EXPECT_EQ(form->GetRibbonPageIndex(), 7);
    // The query is also made from another thread through std::async, and must give the same page
    // while the view is shown.
    EXPECT_EQ(std::async(std::launch::async, [] { return GetActiveRibbonPage(); }).get(), 7);
    EXPECT_FALSE(form->IsRibbonShown());
    EXPECT_EQ(form->HelpTopic(), "File");
    // Below the ribbon's tabs, over the page area, the work area and the
    // status bar, also after a resize.
    const auto expected = [&] {
        TRibbonPager *pager = form->Pager();
        const int top = pager->mapTo(form.get(), pager->PageAreaRect().topLeft()).y();
        const QRect central = form->centralWidget()->geometry();
        return QRect(central.left(), top, central.width(), form->height() - top);
    };
    EXPECT_EQ(frame->geometry(), expected());
    form->resize(1300, 800);
    EXPECT_EQ(frame->geometry(), expected());
    // The page width follows the same rule as in the frame test: what lies right of the menu, kept
    // between 600 and 1200.
    EXPECT_EQ(frame->PageWidth(), std::clamp(frame->width() - frame->MenuWidth(), 600, 1200));

    // The action entries follow the main window's actions and the project.
    auto *save = new TKitAction("Save", form.get());
    save->setObjectName("SaveProjectA");
    int saved = 0;
    QObject::connect(save, &QAction::triggered, [&] { ++saved; });
    form->AddAction(save);
    updater.UpdateActionsNow();
    EXPECT_TRUE(frame->IsMenuEntryShown(TFileFrame::meSave));
    EXPECT_FALSE(frame->IsMenuEntryEnabled(TFileFrame::meSave)); // nothing open
    form->Project()->is_open = true;
    // Marking the EEPROM modified makes the open project report itself modified, which enables
    // Save on the next update.
    form->EEProm()->SetModified(true);
    updater.UpdateActionsNow();
    ASSERT_TRUE(form->Project()->IsModified());
    EXPECT_TRUE(frame->IsMenuEntryEnabled(TFileFrame::meSave));
    frame->ActivateMenuEntry(TFileFrame::meSave);
    EXPECT_EQ(saved, 1);
    // Activating an entry hides the view first and returns to the ribbon at page 0.
    EXPECT_FALSE(frame->isVisible()); // the view gives way to the action
    EXPECT_TRUE(form->IsRibbonShown());
    EXPECT_EQ(form->GetRibbonPageIndex(), 0);
    // The view is shown again through its action, and the project marked closed again, for the
    // checks that follow.
    form->FindAction("ShowFileFrameA")->trigger();
    form->Project()->is_open = false;

    // Escape leaves; Exit closes through the close query.
    ASSERT_TRUE(frame->isVisible());
    Key(frame->Menu(), Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(form->IsRibbonShown());
    EXPECT_EQ(form->HelpTopic(), "Graphics");
    form->FindAction("ShowFileFrameA")->trigger();
    // The first Exit goes through the close query, which refuses, so the window stays; the second
    // is allowed and the window hides.
    frame->ActivateMenuEntry(TFileFrame::meExit);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(form->isVisible());
    allowClose = true;
    frame->ActivateMenuEntry(TFileFrame::meExit);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(form->isVisible());
    form.reset();
}

// Alt pressed and released alone, then the given letter, in the window's
// focused widget.
void HintKeys(TMForm &form, const char *letter = nullptr)
{
    // Keys go to the focused widget, or to the window when nothing has focus, as a user's keys
    // would.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
    QTest::keyPress(target, Qt::Key_Alt);
    QTest::keyRelease(target, Qt::Key_Alt, Qt::AltModifier);
    if (letter)
        QTest::keyClick(target, *letter);
}

TEST_F(FilePageFormTest, TheDebugLockTakesTheFileButtonsShortCutHintAndGivesItBack)
{
    TActionUpdater updater;
    auto form = std::make_unique<TMForm>(QStringList{});
    form->show();
    form->activateWindow();
    // The window must be active so a focused widget exists to receive the Alt keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(WaitFor([&] { return form->IsStarted(); }));
    TFileFrame *frame = FileFrameOf(*form);
    ASSERT_NE(frame, nullptr);
    // A first start opens the New page, so it is hidden before the hint keys are tried on the
    // ribbon.
    HideFilePage(*form, true); // the first start's New page
    TRibbonPager *pager = form->Pager();
    bool debugging = false;
    TJavaIdeHooks hooks;
    // The hook reads a local flag, so the test can start and end a debug session between action
    // updates.
    hooks.IsDebugging = [&] { return debugging; };
    form->SetJavaIdeHooks(hooks);
    updater.UpdateActionsNow();
    EXPECT_EQ(pager->FileShortCutHint(), "F");
    HintKeys(*form);
    EXPECT_TRUE(pager->ShownShortCutHints().contains("F"));
    // Pressing and releasing Alt alone toggles the hints, so a second press turns them off.
    HintKeys(*form); // and off again
    EXPECT_FALSE(pager->ShortCutHintsShown());

    // A debug session: the File button keeps no letter, and its letter
    // opens nothing.
    debugging = true;
    // While debugging, the File action is disabled and the File button loses its letter, so
    // pressing it opens nothing.
    updater.UpdateActionsNow();
    EXPECT_FALSE(form->FindAction("ShowFileFrameA")->isEnabled());
    EXPECT_EQ(pager->FileShortCutHint(), "");
    HintKeys(*form, "f");
    EXPECT_FALSE(pager->ShownShortCutHints().contains("F"));
    EXPECT_FALSE(frame->isVisible());
    // Escape clears whatever hint state the previous keys left before the next update.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Escape);
    updater.UpdateActionsNow(); // unchanged: nothing moves
    EXPECT_EQ(pager->FileShortCutHint(), "");

    // Over: the same letter returns and opens the File view.
    debugging = false;
    updater.UpdateActionsNow();
    EXPECT_TRUE(form->FindAction("ShowFileFrameA")->isEnabled());
    EXPECT_EQ(pager->FileShortCutHint(), "F");
    HintKeys(*form);
    EXPECT_TRUE(pager->ShownShortCutHints().contains("F"));
    // Once the letter is back, pressing it hides the hints and opens the File view, which answers
    // page 7 again.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), 'f');
    EXPECT_FALSE(pager->ShortCutHintsShown());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(form->GetRibbonPageIndex(), 7);
    form.reset();
}

} // namespace

namespace {

// At twice the scale (a child run of this test with QT_SCALE_FACTOR=2) the
// menu keeps its order and spacing, captions fit or end in "…", and the
// pictures are drawn from the 2x source.
TEST_F(FilePageTest, TwiceTheScaleKeepsTheMenuAndSharpPictures)
{
    // The parent run starts a child of the same binary at scale 2 on the offscreen platform and
    // checks its result; only the child, marked by the variable, runs the checks below.
    if (qEnvironmentVariableIsEmpty("VYLA_FILEPAGE_SCALED_CHILD")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", "2");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VYLA_FILEPAGE_SCALED_CHILD", "1");
        // The child runs its one test whole, whatever shard of the suite
        // this process is.
        for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
            env.remove(QString::fromLatin1(name));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child runs the same executable filtered to this one test.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=FilePageTest.TwiceTheScaleKeepsTheMenuAndSharpPictures"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // gtest exits with 0 when the filter matches no test, so the passed line is also checked
        // to prove the test really ran.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    WriteCatalogue();
    TFileFrame &frame = Frame();
    frame.show();
    frame.ShowPage(TFileFrame::PageRecent);
    // The child asserts the scale took effect before checking anything else.
    ASSERT_DOUBLE_EQ(frame.devicePixelRatioF(), 2.0);
    // The tops are the same as at normal scale, since they are in device independent pixels.
    const int positions[] = {10, 40, 70, 100, 130, 165, 200, 235, 270, 305, 340};
    for (int i = 0; i < frame.Menu()->Count(); ++i) {
        EXPECT_EQ(frame.Menu()->ItemRect(i).top(), positions[i]) << i;
        auto *item = dynamic_cast<TImageTextButtonItem *>(frame.Menu()->Item(i));
        const int room = frame.Menu()->ItemRect(i).width() - item->TextRoom();
        QString shown = item->Caption;
        // The & marks a mnemonic and is not drawn, so it is removed before measuring the caption.
        shown.remove(u'&');
        EXPECT_LE(QFontMetrics(frame.Menu()->font()).horizontalAdvance(shown), room) << i;
    }
    frame.AddRecentProject("/w/scaled/Clock.vylp-flash");
    frame.Recent()->ArrangeLists();
    auto *entry = dynamic_cast<TImageTextButtonItem *>(frame.Recent()->ListControl(0)->Item(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_DOUBLE_EQ(entry->Picture.devicePixelRatio(), 2.0);
    // A picture drawn from the 2x source has a pixel ratio of 2 and twice as many pixels across as
    // its logical size.
    EXPECT_EQ(entry->Picture.width(), 2 * entry->PictureSize);
}

} // namespace

namespace {

// Auto-Set through the real device session against the scripted controller.
TEST_F(FilePageTest, AutoSetIdentifiesTheScriptedController)
{
    WriteCatalogue();
    vylatest::ScriptedController panel;
    // The scripted controller is installed so the real device session talks to it; its id, panel
    // byte, display size and setup table decide what Auto-Set reads.
    panel.Install();
    panel.controllerId = "QKT6380 rev B";
    panel.panelByte = 143;
    panel.displayWidth = 480;
    panel.displayHeight = 272;
    panel.setupTable = QByteArray(374, '\0');
    panel.setupTable[313] = 1;
    TDeviceComm session;
    TFileFrame &frame = Frame();
    frame.show();
    frame.ShowPage(TFileFrame::PageNew);
    frame.PrepareShow();
    TNewPage &page = *frame.NewPage();
    // The page gets the session through a callback, and IdleUpdate asks it whether the link is
    // ready.
    page.ConnectDeviceSession([&]() -> TDeviceComm * { return &session; });
    frame.IdleUpdate();
    EXPECT_FALSE(page.AutoSetAction()->isEnabled()); // not ready yet
    // The action enables only after the session is ready and its devices are enumerated.
    session.SetReady(true);
    session.EnumerateDevices(true);
    frame.IdleUpdate();
    ASSERT_TRUE(page.AutoSetAction()->isEnabled());

    std::vector<project_attributes_t> records;
    frame.OnOpenProjectFile = [&](const QString &, const project_attributes_t &r) {
        records.push_back(r);
        return true;
    };
    ASSERT_TRUE(frame.CreateNewProject(true)) << user_.texts.join('|').toStdString();
    EXPECT_EQ(page.List()->SelectedItem()->Tag, 1143);
    EXPECT_EQ(page.ItemByTag(1143)->PictureName, "AutoSet");
    ASSERT_EQ(records.size(), 1u);
    // The scripted 480 by 272 display and the model of panel 1143 reach the record, with the fixed
    // type and panel id as on the New page.
    EXPECT_EQ((std::vector<int>{records[0].ProjectType, records[0].PanelId, records[0].ModelId,
                                records[0].DisplayWidth, records[0].DisplayHeight, records[0].PanelSetting}),
              (std::vector<int>{1, 1000, 38, 480, 272, 1}));

    // Each case sets the controller id and panel byte, empties the setup table, and expects
    // Auto-Set to select the given tag.
    struct Case {
        const char *id;
        uint8_t code;
        int selected;
    } cases[] = {{"QKT6380 rev B", 137, 1139}, {"QKM7550", 255, 2055}, {"QKT4130", 99, 2001}};
    for (const Case &c : cases) {
        panel.controllerId = c.id;
        panel.panelByte = c.code;
        panel.setupTable.clear();
        EXPECT_TRUE(page.RunAutoSet()) << c.id;
        ASSERT_NE(page.List()->SelectedItem(), nullptr);
        EXPECT_EQ(page.List()->SelectedItem()->Tag, c.selected) << c.id;
    }
    // Nothing in the catalogue fits: false, the choice unchanged, no box of the page's own.
    panel.controllerId = "QKT5260";
    panel.panelByte = 99;
    user_.texts.clear();
    EXPECT_FALSE(page.RunAutoSet());
    EXPECT_EQ(page.List()->SelectedItem()->Tag, 2001);
    EXPECT_TRUE(user_.texts.isEmpty());
}

} // namespace

namespace {

// The New page on the catalogue and the samples the program ships.
class FilePageGalleryTest : public FilePageTest {
protected:
    void SetUp() override
    {
        FilePageTest::SetUp();
        delete PanelsAndControllers;
        // The shipped catalogue replaces the one the base would write, so the New page shows the
        // real panels and controllers.
        PanelsAndControllers =
            new TPanelsAndControllers(vylatest::ProgramDir() + "/Data/Projects/Info/PanelsAndControllers.vylp-cinfo");
    }
};

TEST_F(FilePageGalleryTest, TheNewPageBrowsesTheShippedSamplesForTheChosenHardware)
{
    TFileFrame &frame = Frame();
    TNewPage &page = *frame.NewPage();
    // Both viewers read from the shipped Data folder, where the description pages and samples
    // live.
    page.Viewer()->SetDataFolder(vylatest::ProgramDir() + "/Data/");
    TProjectBrowser &browser = *page.Browser();
    browser.Viewer()->SetDataFolder(vylatest::ProgramDir() + "/Data/");
    frame.show();
    frame.ShowPage(TFileFrame::PageNew);

    // Two panels of one size are told apart by their names.
    QStringList panels;
    for (int i = 0; i < page.List()->Count(); ++i) {
        auto *item = dynamic_cast<TImageTextButtonItem *>(page.List()->Item(i));
        if (item->Level == TNewProjectChoice::PanelLevel)
            panels << item->ShownCaption();
    }
    EXPECT_TRUE(panels.contains("800x480 pixels (Vyla Colour 7.0 (T))")) << panels.join('|').toStdString();
    EXPECT_TRUE(panels.contains("800x480 pixels (Vyla Colour 7.0 PCAP)")) << panels.join('|').toStdString();
    // removeDuplicates returns the number removed, so 0 means every panel caption is distinct.
    EXPECT_EQ(panels.removeDuplicates(), 0);
    EXPECT_TRUE(panels.contains("480x272 pixels"));

    // The home view: create, demos, samples.
    EXPECT_EQ(browser.View(), TProjectBrowser::ViewHome);
    EXPECT_EQ(browser.ShownCaptions(),
              (QStringList{"Create a new empty project", "Browse for demo projects", "Browse for sample projects"}));
    EXPECT_FALSE(browser.ForwardButton()->isEnabled());

    // The 7" resistive panel (QKM7550): its description names the
    // controller, and two samples suit it (the second with a Java App).
    ASSERT_TRUE(page.SelectTag(1143));
    EXPECT_TRUE(page.Viewer()->toPlainText().contains("QKM7550")) << page.Viewer()->toPlainText().toStdString();
    EXPECT_FALSE(page.Viewer()->toPlainText().contains("model"));
    // No picture file of its own: the panel is drawn, its display in the
    // panel's proportions; a controller is drawn as a board, and so is a
    // sample's controller.
    const auto picture = [](TDescriptionViewer *viewer) {
        // The drawn picture is read back as the image resource NoPicture.png of the viewer's
        // document.
        return viewer->document()->resource(QTextDocument::ImageResource, QUrl("NoPicture.png")).value<QImage>();
    };
    const QRect glass = vylatest::DisplayAreaOf(picture(page.Viewer()));
    ASSERT_FALSE(glass.isEmpty());
    const TPanelsAndControllersInfo *seven = PanelsAndControllers->FindPanel(1143);
    // The display area's width over height must be within 0.2 of the panel's catalogue width over
    // height.
    EXPECT_NEAR(double(glass.width()) / glass.height(), double(seven->Width) / seven->Height, 0.2);
    page.OpenGroup(TNewPage::ControllerHeaderTag);
    ASSERT_TRUE(page.SelectTag(2055));
    EXPECT_FALSE(vylatest::BoardOf(picture(page.Viewer())).isEmpty());
    page.OpenGroup(TNewPage::PanelHeaderTag);
    ASSERT_TRUE(page.SelectTag(1143));
    browser.ShowBrowser(TProjectBrowser::ViewSamples, false);
    EXPECT_EQ(browser.Title()->text(), "Browse Sample Project Files");
    // With the show-all box cleared, only samples suited to the chosen panel are listed.
    EXPECT_EQ(browser.ShownCaptions(), (QStringList{"Sample project for QKM7550", "Java touch sample for QKM7550"}));
    EXPECT_TRUE(browser.Viewer()->isVisibleTo(&frame));
    EXPECT_TRUE(browser.Viewer()->toPlainText().contains("QKM7550")) << browser.Viewer()->toPlainText().toStdString();
    EXPECT_FALSE(vylatest::BoardOf(picture(browser.Viewer())).isEmpty());
    // All of them, in their order; the demos view has none.
    browser.ShowAllBox()->setChecked(true);
    EXPECT_EQ(browser.ShownCaptions(),
              (QStringList{"Sample project for QKT4110 to QKT4150", "Sample project for QKT5260",
                           "Sample project for QKT6320 to QKT6390", "Sample project for QKM7550",
                           "Java touch sample for QKM7550"}));
    browser.ShowBrowser(TProjectBrowser::ViewDemos, false);
    // The demos view has none: it says none is installed and how they come.
    EXPECT_EQ(browser.ShownCaptions(), QStringList{"No demo projects are installed"});
    EXPECT_TRUE(browser.ShownDescriptions().value(0).contains("Data/Projects/Info"))
        << browser.ShownDescriptions().join('|').toStdString();
    // With no demos the open list is hidden; Back returns to home and Forward to the demos view.
    EXPECT_FALSE(browser.OpenList()->isVisibleTo(&frame));
    browser.BackButton()->click();
    EXPECT_EQ(browser.View(), TProjectBrowser::ViewHome);
    ASSERT_TRUE(browser.ForwardButton()->isEnabled());
    browser.ForwardButton()->click();
    EXPECT_EQ(browser.View(), TProjectBrowser::ViewDemos);
    browser.ShowBrowser(TProjectBrowser::ViewSamples, false);

    // A sample meant for other controllers asks first; Yes opens it for
    // the chosen panel.
    QString opened;
    project_attributes_t record;
    frame.OnOpenProjectFile = [&](const QString &path, const project_attributes_t &r) {
        opened = path;
        record = r;
        return true;
    };
    browser.ShowAllBox()->setChecked(true);
    ASSERT_TRUE(browser.SelectEntry("Sample project for QKT6320 to QKT6390"));
    // The chosen sample does not suit the selected panel, so opening asks first; No opens nothing
    // and returns false.
    user_.answers = {IDNO};
    EXPECT_FALSE(browser.OpenSelectedProject());
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_FALSE(user_.texts.isEmpty());
    EXPECT_EQ(user_.texts.last(),
              "Questionable sample file selection\fThe selected sample file is not intended to be used with a Vyla "
              "Colour 7.0 (T) Vyla panel.\n\nThe project possibly does not work properly with the selected "
              "hardware.\nVyla controller and/or resolution may be adjusted automatically.\n\nDo you want to open "
              "this project anyway?");
    EXPECT_EQ(user_.lastFlags, 292u);
    user_.answers = {IDYES};
    EXPECT_TRUE(browser.OpenSelectedProject());
    EXPECT_EQ(QFileInfo(opened).canonicalFilePath(),
              QFileInfo(vylatest::ProgramDir() + "/Data/Projects/Info/Sample-QKT63xx.vylp-flash").canonicalFilePath());
    // The record comes from the sample: type 3, chip range 32 to 39, model 55 and width 800.
    EXPECT_EQ(record.ProjectType, 3);
    EXPECT_EQ(record.MinChipId, 32);
    EXPECT_EQ(record.MaxChipId, 39);
    EXPECT_EQ(record.ModelId, 55);
    EXPECT_EQ(record.DisplayWidth, 800);

    // The one that suits opens without a question; a controller choice
    // filters by its model.
    const int boxes = user_.texts.size();
    ASSERT_TRUE(browser.SelectEntry("Sample project for QKM7550"));
    EXPECT_TRUE(browser.OpenSelectedProject());
    EXPECT_EQ(user_.texts.size(), boxes);
    page.OpenGroup(TNewPage::ControllerHeaderTag);
    ASSERT_TRUE(page.SelectTag(2038));
    // With show-all cleared and controller 2038 chosen, the samples are filtered by that
    // controller's model.
    browser.ShowAllBox()->setChecked(false);
    EXPECT_EQ(browser.ShownCaptions(), QStringList{"Sample project for QKT6320 to QKT6390"});

    // Showing the New page again starts from the home view.
    frame.ShowPage(TFileFrame::PageRecent);
    frame.ShowPage(TFileFrame::PageNew);
    EXPECT_EQ(browser.View(), TProjectBrowser::ViewHome);
    EXPECT_EQ(browser.LastBrowsed(), TProjectBrowser::ViewNone);

    // The titles and descriptions of the home view and of every sample are
    // whole in the default window, the titles also in the narrowest the
    // screen gives at twice the size (800 wide); the choice list keeps a
    // quarter of the page.
    bool withDescriptions = true;
    // Every visible item's whole width, with or without its description as withDescriptions says,
    // must fit its rect.
    const auto expectWhole = [&](const char *view) {
        TPolyList &list = *browser.List();
        for (int i = 0; i < list.Count(); ++i) {
            auto *item = dynamic_cast<TImageTextButtonItem *>(list.Item(i));
            if (!item || !item->Visible)
                continue;
            EXPECT_LE(item->WholeWidth(list.font(), withDescriptions), list.ItemRect(i).width())
                << view << ": " << item->ShownCaption().toStdString() << " in " << list.ItemRect(i).width();
        }
    };
    // At 1000 wide titles and descriptions must fit; at 800, only the titles.
    for (const int width : {1000, 800}) {
        SCOPED_TRACE(width);
        withDescriptions = width >= 1000;
        frame.resize(width, 600);
        frame.ShowPage(TFileFrame::PageRecent);
        frame.ShowPage(TFileFrame::PageNew);
        expectWhole("home");
        // The choice list must keep at least a quarter of the page less 20 pixels; on a 700 wide
        // page, at least 170.
        EXPECT_GE(page.List()->width() * 4, page.width() - 20);
        browser.ShowBrowser(TProjectBrowser::ViewSamples, false);
        browser.ShowAllBox()->setChecked(true);
        ASSERT_EQ(browser.ShownCaptions().size(), 5);
        expectWhole("samples");
        browser.ShowAllBox()->setChecked(false);
    }
}

} // namespace
