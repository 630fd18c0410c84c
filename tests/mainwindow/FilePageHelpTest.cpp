// The File view's Info and Help pages, the program's help reached from the
// ribbon and the command editor, the welcome question, and the desktop's
// file type and recent files, driven in the real main window.
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "document/Project.h"
#include "foundation/HelpCatalogue.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainHelp.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/filepage/DesktopIntegration.h"
#include "mainwindow/filepage/ExportPage.h"
#include "foundation/FileNames.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/HelpPage.h"
#include "mainwindow/filepage/InfoPage.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/filepage/ProjectBrowser.h"
#include "mainwindow/filepage/ProjectFileDialog.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/FileRegistrationHelper.h"
#include "platform/RecentDocuments.h"
#include "platform/SharedMailslot.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/help/Help.h"
#include "ui/kit/Actions.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vylatest::WaitUntil;

// Makes missing parent folders and replaces any old content.
void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so content checks fail rather than stop
    // the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ------------------------------------------------------------ figures

TEST(InfoFigures, UsedShareAndByteCounts)
{
    // One row: used bytes, flash size, expected percent, and whether the share is shown in red.
    const struct {
        quint32 used, flash;
        int percent;
        bool red;
    } shares[] = {
        {0, 1024 * 1024, 0, false},
        {1, 1024 * 1024, 1, false},
        {1024 * 1024, 1024 * 1024, 100, false},
        {512 * 1024, 1024 * 1024, 50, false},
        {1024 * 1024 + 1, 1024 * 1024, 100, true},
        {5, 0, 100, true},     // no flash size: anything used fills it
        {0, 0, 0, false},
        {100, 1000, 100, true}, // a flash below one KiB never divides by zero
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100, false},
    };
    // The flag is preset to the opposite of the expected value, so each row proves that
    // FlashUsePercent writes it. The rows show the rules. Any use above zero shows at least 1
    // percent (1 byte of 1 MiB). Use past the flash is capped at 100 and red. A zero flash size
    // counts any use as full. A flash below 1 KiB gives 100 and red. Two equal maximum values give
    // 100 without overflow.
    for (const auto &s : shares) {
        bool red = !s.red;
        EXPECT_EQ(FlashUsePercent(s.used, s.flash, red), s.percent) << s.used << "/" << s.flash;
        EXPECT_EQ(red, s.red) << s.used << "/" << s.flash;
    }
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // Digits are grouped with the locale's separator (1,000 against 1.000), and the unit stays
    // "Byte" at every size.
    const struct {
        quint64 value;
        const char *us;
        const char *de;
    } counts[] = {
        {0, "0 Byte", "0 Byte"},
        {577, "577 Byte", "577 Byte"},
        {999, "999 Byte", "999 Byte"},
        {1000, "1,000 Byte", "1.000 Byte"},
        {12345, "12,345 Byte", "12.345 Byte"},
        {133824512, "133,824,512 Byte", "133.824.512 Byte"},
    };
    for (const auto &c : counts) {
        EXPECT_EQ(FormatByteCount(c.value, us), c.us);
        EXPECT_EQ(FormatByteCount(c.value, de), c.de);
    }
}

// ------------------------------------------------------------ frame pages

class FilePagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ini-file registry in a scratch folder, installed globally, and an empty documentation
        // folder that tests fill before the frame is made.
        dir_ = vylatest::MakeScratchDir("filepages");
        registry_ = std::make_unique<TMyRegistry>(dir_ + "/Config.ini", true);
        SetMyRegistry(registry_.get());
        docs_ = dir_ + "/Documentation";
        QDir().mkpath(docs_);
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
    }
    void TearDown() override
    {
        // The frame goes first, before the catalogue and the registry it may still use.
        frame_.reset();
        catalogue_.reset();
        SetMyRegistry(nullptr);
    }
    TFileFrame &Frame()
    {
        // Made on first use, after the test has written its catalogue; the documentation folder is
        // set before Init.
        if (!frame_) {
            frame_ = std::make_unique<TFileFrame>();
            frame_->resize(1000, 600);
            frame_->SetDocumentationFolder(docs_);
            frame_->Init();
        }
        return *frame_;
    }

    // Answers questions from a queue and records each text, key and flag set it is asked with.
    vylatest::AnsweringUserInteraction user_;
    QString dir_, docs_;
    std::unique_ptr<TMyRegistry> registry_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
    std::unique_ptr<TFileFrame> frame_;
};

TEST_F(FilePagesTest, InfoWithoutAProjectShowsOnlyThatAndHidesTheUpdateWithoutItsOptions)
{
    registry_->WriteString("LastChecking", "2026-12-01", "ProgramUpdate");
    TFileFrame &frame = Frame();
    frame.show();
    bool listed = false;
    // The update button's visibility follows this hook each time the page is shown, so the test
    // leaves the page and shows it again after changing it.
    frame.IsUpdatePageListed = [&] { return listed; };
    frame.ShowPage(TFileFrame::PageInfo);
    ASSERT_EQ(frame.CurrentPage(), TFileFrame::PageInfo);
    TInfoPage *info = frame.InfoPage();
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->NoProject()->isVisible());
    EXPECT_EQ(info->Title()->text(), "Information about the project file");
    EXPECT_FALSE(info->Value("Total")->isVisible());
    EXPECT_FALSE(info->Bar()->isVisible());
    EXPECT_FALSE(info->UpdateButton()->isVisible());
    EXPECT_EQ(info->Value("LastChecking")->text(), "2026-12-01");
    EXPECT_EQ(info->Value("LastUpdated")->text(), "n/a");
    listed = true;
    frame.ShowPage(TFileFrame::PageRecent);
    frame.ShowPage(TFileFrame::PageInfo);
    EXPECT_TRUE(info->UpdateButton()->isVisible());
}

TEST_F(FilePagesTest, HelpPageListsTheCatalogueAndOpensOnlyWhatItMay)
{
    // Two entries show a topic, and their Data is the topic title. A Type=100 entry shows as a
    // separator. The Type=101 entries open documents: one that exists, one that is missing, and
    // one whose path leaves the folder. The hardware entry carries a Path.
    WriteFile(docs_ + "/Documentation.vylp-cinfo",
              "[General]\nSoftwareSectionPrefix=Sw_\nHardwareSectionPrefix=Hw_\n"
              "[Sw_1]\nType=1\nCaption=The File View\nData=File\n"
              "[Sw_2]\nType=100\n"
              "[Sw_3]\nType=101\nCaption=<b>Commands</b> & more\nData=Commands.pdf\n"
              "[Sw_4]\nType=101\nCaption=Missing\nData=Gone.pdf\n"
              "[Sw_5]\nType=101\nCaption=Escape\nData=../../VylaStudio\n"
              "[Hw_1]\nType=0\nCaption=QKT6350 Controller\nData=QKT6350\nPath=Hardware/\n");
    // Only this document exists in the folder.
    WriteFile(docs_ + "/Commands.pdf", "%PDF-1.4\n");
    TFileFrame &frame = Frame();
    frame.show();
    struct Topic {
        int kind;
        QString title;
        QString folder;
    };
    QList<Topic> topics;
    QStringList documents;
    THelpPage *page = frame.HelpPage();
    page->OnShowTopic = [&](int kind, const QString &title, bool, const QString &folder) {
        topics.append({kind, title, folder});
    };
    page->OnOpenDocument = [&](const QString &file) { documents << file; };
    frame.ShowPage(TFileFrame::PageHelp);
    ASSERT_EQ(frame.CurrentPage(), TFileFrame::PageHelp);
    // A valid catalogue raises no question or warning.
    EXPECT_TRUE(user_.texts.isEmpty()) << user_.texts.join('|').toStdString();

    TPolyList *sw = page->SoftwareList();
    // Five rows, separator included.
    ASSERT_EQ(sw->Count(), 5);
    EXPECT_EQ(sw->Item(1)->ItemClass(), TPolyItemClass::Separator) << "between the first two entries";
    EXPECT_EQ(sw->Item(2)->ShownCaption(), "<b>Commands</b> & more") << "catalogue texts are no mark-up";
    ASSERT_EQ(page->HardwareList()->Count(), 1);

    // Clicks at the centre of the item's rectangle, on the list's viewport, as a user would.
    auto click = [](TPolyList *list, int index) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->ItemRect(index).center());
    };
    click(sw, 0);
    click(page->HardwareList(), 0);
    ASSERT_EQ(topics.size(), 2);
    EXPECT_EQ(topics[0].kind, 1);
    // The topic passed is the entry's Data ("File"), not its caption.
    EXPECT_EQ(topics[0].title, "File");
    EXPECT_EQ(topics[1].kind, 0);
    EXPECT_EQ(topics[1].folder, "Hardware/");
    click(sw, 2);
    click(sw, 3);
    click(sw, 4);
    ASSERT_EQ(documents.size(), 3);
    // An opened document is passed by its canonical path. A refused one is passed as an empty
    // string, so the handler is still called once per click.
    EXPECT_EQ(documents[0], QFileInfo(docs_ + "/Commands.pdf").canonicalFilePath());
    EXPECT_EQ(documents[1], QString()) << "a missing document is refused";
    EXPECT_EQ(documents[2], QString()) << "a document outside the folder is refused";

    // The contact entry only with a secure web site.
    TPolyItem *contact = page->RightHeader()->Item(1);
    // The contact entry stays hidden until a web site is set, and http, javascript and file
    // addresses leave it hidden.
    EXPECT_FALSE(contact->Visible);
    for (const char *refused : {"http://example.org", "javascript:alert(1)", "file:///etc"}) {
        page->SetWebSite(refused);
        EXPECT_FALSE(contact->Visible) << refused;
    }
    QStringList web;
    page->OnOpenWebLink = [&](const QString &url) { web << url; };
    page->SetWebSite("https://example.org/");
    EXPECT_TRUE(contact->Visible);
    page->OpenContact();
    // The contact link is the site's address with "en/contact" added, with no doubled slash after
    // the site's trailing '/'.
    EXPECT_EQ(web, QStringList{"https://example.org/en/contact"});
}

TEST_F(FilePagesTest, AMissingCatalogueReportsTheInstallationAndListsNothing)
{
    // No file, a file that lists no items, and a file whose single item has no Type or Data: each
    // must count as a broken installation.
    for (const QByteArray &catalogue : {QByteArray(), QByteArray("[General]\nSoftwareItemCount=0\n"),
                                        QByteArray("[General]\nSoftwareSectionPrefix=Sw_\nHardwareSectionPrefix=Hw_\n"
                                                   "[Sw_1]\nCaption=only software\n")}) {
        SCOPED_TRACE(catalogue.toStdString());
        // Removed first, so the empty case really has no file.
        QFile::remove(docs_ + "/Documentation.vylp-cinfo");
        if (!catalogue.isEmpty())
            WriteFile(docs_ + "/Documentation.vylp-cinfo", catalogue);
        // A new frame, so the catalogue is read again for each case.
        frame_.reset();
        user_.texts.clear();
        TFileFrame &frame = Frame();
        frame.ShowPage(TFileFrame::PageHelp);
        ASSERT_EQ(user_.texts.size(), 1);
        EXPECT_TRUE(user_.texts[0].startsWith("Installation issues encountered\f"));
        EXPECT_EQ(user_.lastFlags, 16u);
        EXPECT_EQ(frame.HelpPage()->SoftwareList()->Count(), 0);
        EXPECT_EQ(frame.HelpPage()->HardwareList()->Count(), 0);
        // Asked once, not at every visit.
        frame.ShowPage(TFileFrame::PageRecent);
        frame.ShowPage(TFileFrame::PageHelp);
        EXPECT_EQ(user_.texts.size(), 1);
    }
}

TEST_F(FilePagesTest, PagesShowTheirCaptionsWholeAtTheScreensScale)
{
    WriteFile(docs_ + "/Documentation.vylp-cinfo",
              "[General]\nSoftwareSectionPrefix=Sw_\nHardwareSectionPrefix=Hw_\n"
              "[Sw_1]\nType=1\nCaption=The File View\nData=File\n[Hw_1]\nType=0\nCaption=Connecting\nData=x\n");
    TFileFrame &frame = Frame();
    // With a web site and a listed update page, the contact entry and the update button are shown,
    // so their captions are checked too.
    frame.HelpPage()->SetWebSite("https://example.org");
    frame.IsUpdatePageListed = [] { return true; };
    frame.resize(frame.MenuWidth() + 700, 700);
    frame.show();
    for (int page : {TFileFrame::PageInfo, TFileFrame::PageExport, TFileFrame::PageHelp}) {
        SCOPED_TRACE(page);
        frame.ShowPage(page);
        frame.ResizePage(frame.width(), frame.height());
        QCoreApplication::processEvents();
        QWidget *shown = page == TFileFrame::PageInfo     ? static_cast<QWidget *>(frame.InfoPage())
                         : page == TFileFrame::PageExport ? static_cast<QWidget *>(frame.ExportPage())
                                                          : static_cast<QWidget *>(frame.HelpPage());
        ASSERT_TRUE(shown->isVisible());
        const QRect area = shown->rect();
        for (QWidget *w : shown->findChildren<QWidget *>()) {
            // Only visible labels and buttons carry captions that can be cut off.
            if (!w->isVisible() || !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)))
                continue;
            const QLabel *label = qobject_cast<QLabel *>(w);
            const QString what = label ? label->text() : qobject_cast<QAbstractButton *>(w)->text();
            // A word-wrapped label can wrap within a narrower width, so for it only the height is
            // checked.
            if (!label || !label->wordWrap()) {
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what.toStdString();
            }
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << what.toStdString();
            // Mapped into the page, so the right edge is compared in the page's coordinates.
            const QRect inPage(w->mapTo(shown, QPoint(0, 0)), w->size());
            EXPECT_LE(inPage.right(), area.right()) << what.toStdString();
        }
    }
    // The help page's lists leave room for their headers.
    EXPECT_GE(frame.HelpPage()->SoftwareList()->y(),
              frame.HelpPage()->RightHeader()->geometry().bottom()) << "entries below the right header";
}

// ------------------------------------------------------------ main window

class FileViewFormTest : public ::testing::Test {
protected:
    // Sets a mailslot scope made from the process id for the whole suite, so this run's scope
    // differs from that of any other process.
    static void SetUpTestSuite() { qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("hf") + QByteArray::number(::getpid())); }
    void SetUp() override
    {
        dir_ = vylatest::MakeScratchDir("helpform");
        registry_ = std::make_unique<TMyRegistry>(dir_ + "/Config.ini", true);
        SetMyRegistry(registry_.get());
        // The port type preference is stored before the window reads its preferences.
        registry_->WriteInteger("PortType", 2, "Preferences");
        TMForm::InstallDeviceParts(true);
        // Makes an updater only if none exists, and owns only the one it made.
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        // The shipped documentation, where the build puts it.
        SetDocumentationRoot(vylatest::ProgramDir() + "/Documentation");
        // Only the steps of the pages these tests use are registered, after any earlier set is
        // cleared.
        TMForm::ClearRegisteredSteps();
        RegisterFilePageSteps();
        RegisterHelpSteps();
        RegisterCommandEditorSteps();
        RegisterGraphicsPageSteps();
        // The desktop's caches are not refreshed by this test.
        savedRunner_ = TFileRegistrationHelper::Runner();
        TFileRegistrationHelper::Runner() = nullptr;
        desktop_ = std::make_unique<TDesktopIntegration>(vylatest::ProgramDir() + "/VylaLoader");
        // A global that points at this fixture's object; TearDown clears it before the object is
        // destroyed.
        FilePageDesktop() = desktop_.get();
    }
    void TearDown() override
    {
        // The answering user goes first, then the window, then the global state the window used.
        user.reset();
        form.reset();
        TMForm::InstallDeviceParts(false);
        FilePageDesktop() = nullptr;
        desktop_.reset();
        TFileRegistrationHelper::Runner() = savedRunner_;
        TMForm::ClearRegisteredSteps();
        SetDocumentationRoot(QString());
        SetProjectFileDialog(nullptr);
        catalogue_.reset();
        SetMyRegistry(nullptr);
        // Removes this group's mailslot table, so the next test starts without it.
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }
    // The first answer replies to the welcome question; No keeps the start-up away from the help
    // page.
    void Start(std::deque<int> answers = {IDNO})
    {
        user.reset();
        form = std::make_unique<TMForm>(QStringList{});
        // After the window put in its own, before the start-up asks anything.
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->answers = std::move(answers);
        form->resize(1280, 800);
        form->show();
        form->activateWindow();
        // Start-up may take up to 20 seconds here before the test gives up.
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }, 20000));
        form->Project()->defaults_folder = vylatest::ProgramDir() + "/Data/Projects/Defaults";
    }
    QString ShownTitle() const
    {
        THelp *help = MainHelp();
        // Empty when no help window is shown, so comparisons fail rather than dereference null.
        return help && help->Window() && help->Window()->isVisible() ? help->Window()->Browser()->documentTitle()
                                                                      : QString();
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TMForm> form;
    QString dir_;
    std::unique_ptr<TMyRegistry> registry_;
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
    std::unique_ptr<TDesktopIntegration> desktop_;
    TFileRegistrationHelper::ToolRunner savedRunner_;
};

TEST_F(FileViewFormTest, TheWelcomeQuestionLeadsToTheHelpPage)
{
    Start({IDNO});
    ASSERT_GE(user->texts.size(), 1);
    EXPECT_TRUE(user->texts.last().startsWith("Welcome to the new Panelsmith\f"));
    EXPECT_EQ(user->keys.last(), "ShowGetStartedAsked");
    // The welcome question is asked once under the "ShowGetStartedAsked" key, as a yes/no question
    // whose Escape means No.
    EXPECT_EQ(user->lastFlags, unsigned(MB_YESNO | MB_ICONQUESTION | MB_ESCAPEISNO));
    TFileFrame *frame = FileFrameOf(*form);
    EXPECT_NE(frame->CurrentPage(), TFileFrame::PageHelp);

    // Same order as TearDown: the answering user before the window.
    user.reset();
    form.reset();
    Start({IDYES});
    frame = FileFrameOf(*form);
    ASSERT_TRUE(WaitUntil([&] { return frame->isVisible() && frame->CurrentPage() == TFileFrame::PageHelp; }));
    // The shipped catalogue must fill both lists; more than three entries each shows the real file
    // was read.
    EXPECT_GT(frame->HelpPage()->SoftwareList()->Count(), 3) << user->texts.join('|').toStdString();
    EXPECT_GT(frame->HelpPage()->HardwareList()->Count(), 3);
    // The shipped "Get Started" entry opens its page.
    TPolyList *sw = frame->HelpPage()->SoftwareList();
    QTest::mouseClick(sw->viewport(), Qt::LeftButton, {}, sw->ItemRect(0).center());
    EXPECT_EQ(ShownTitle(), "Get Started");
    // So does the Java page's.
    int java = -1;
    // Found by caption, since its row depends on the shipped catalogue.
    for (int i = 0; i < sw->Count(); ++i)
        if (sw->Item(i)->Caption == "The Java Page")
            java = i;
    ASSERT_GE(java, 0);
    QTest::mouseClick(sw->viewport(), Qt::LeftButton, {}, sw->ItemRect(java).center());
    EXPECT_EQ(ShownTitle(), "Java");
}

TEST_F(FileViewFormTest, TheHelpButtonAndTheCommandEditorOpenTheirPages)
{
    Start();
    ASSERT_NE(MainHelp(), nullptr);
    ASSERT_TRUE(MainHelp()->Available());
    // With the file view hidden, the ribbon's own pages are active and Ctrl+F1 goes to them.
    if (TFileFrame *frame = FileFrameOf(*form); frame->isVisible())
        HideFilePage(*form, true);
    // Ctrl+F1 and the help button: the page shown.
    const struct {
        int page;
        const char *file;
        const char *title;
    } pages[] = {{RibbonPage::Graphics, "HlpGraphics.htm", "Graphics"}, {RibbonPage::Device, "HlpDevice.htm", "Device"}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.file);
        ASSERT_TRUE(form->SetActiveRibbonPage(p.page));
        form->activateWindow();
        // The key goes to the focus widget, so the window must be active before it is sent.
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form.get(); }));
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, Qt::Key_F1, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return ShownTitle() == p.title; }, 5000)) << ShownTitle().toStdString();
        EXPECT_EQ(MainHelp()->Window()->Browser()->source().fileName(), p.file);
        MainHelp()->Window()->close();
    }
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form.get(); }));
    ASSERT_TRUE(form->AdvToolBarPagerHelpClick());
    EXPECT_EQ(ShownTitle(), "Graphics");

    MainHelp()->Window()->close();
    // With the file view up, the same help button opens the file view's page instead.
    ShowFilePage(*form);
    form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form.get(); }));
    ASSERT_TRUE(form->AdvToolBarPagerHelpClick());
    EXPECT_EQ(MainHelp()->Window()->Browser()->source().fileName(), "HlpFile.htm");
    HideFilePage(*form, true);

    // The command editor: the page of the command at the cursor, the focus
    // back in the entry.
    ASSERT_TRUE(TEditFrame::HelpServiceBound());
    TEditFrame *commands = form->CommandEditors()->Frame(em_commands);
    ASSERT_NE(commands, nullptr);
    // An empty entry gives the command overview.
    commands->EntryAM()->SetText(QString());
    commands->GetCommandHelpAExecute();
    EXPECT_EQ(ShownTitle(), "Command Overview");
    // A named command: that command's page.
    MainHelp()->Window()->close();
    commands->EntryAM()->SetText(QStringLiteral("\\iDE"));
    commands->EntryAM()->SetCaretPos(2);
    // The change handler is called directly, so the editor works from the new text and caret
    // before help is asked.
    commands->EntryAMChange();
    commands->GetCommandHelpAExecute();
    EXPECT_TRUE(WaitUntil([&] { return ShownTitle() == "Erase Display"; }, 5000)) << ShownTitle().toStdString();
    EXPECT_EQ(MainHelp()->Window()->Browser()->source().fileName(), "EraseDisplay.htm");
}

TEST_F(FileViewFormTest, TheFileTypeIsRegisteredAndSavedProjectsBecomeRecentFiles)
{
    Start();
    // The frame's construction reached the installed registration.
    TFileRegistrationHelper &registration = desktop_->Registration();
    // Building the window is enough to write the registration's package and launcher.
    EXPECT_TRUE(QFileInfo::exists(registration.PackagePath())) << registration.PackagePath().toStdString();
    EXPECT_TRUE(ReadFile(registration.LauncherPath()).contains("MimeType=application/x-vyla-flash;"));
    // What is installed for every user is what the program registers for
    // its user: the package the build wrote, and the launcher the install
    // writes for its loader.
    const QString build = vylatest::ProgramDir() + "/..";
    EXPECT_EQ(ReadFile(build + "/desktop/Panelsmith.xml"), ReadFile(registration.PackagePath()));
    const QString installed = dir_ + "/installed.desktop";
    // The tool writes a launcher for the installed loader, and it must match the one registered
    // for this user byte for byte.
    ASSERT_EQ(QProcess::execute(build + "/tools/VylaDesktopFiles",
                                {"--launcher", vylatest::ProgramDir() + "/VylaLoader", installed}),
              0);
    EXPECT_EQ(ReadFile(installed), ReadFile(registration.LauncherPath()));

    TFileFrame *frame = FileFrameOf(*form);
    ASSERT_TRUE(frame->NewPage()->SelectTag(1143));
    ASSERT_TRUE(frame->NewPage()->CreateNewProject(false)) << user->texts.join('|').toStdString();
    const QString path = dir_ + "/desk top.vylp-flash";
    // Save requests get a path with a space in it, which tests the encoding in the recent-files
    // store.
    SetProjectFileDialog([&](QWidget *, const TProjectFileDialogRequest &request) { return request.save ? path : QString(); });
    // Removed first, so the check below sees only what this save wrote.
    QFile::remove(TJumpList::StorePath());
    ShowFilePage(*form);
    frame->ActivateMenuEntry(TFileFrame::meSaveAs);
    ASSERT_TRUE(QFile::exists(path)) << user->texts.join('|').toStdString();
    const QByteArray store = ReadFile(TJumpList::StorePath());
    // The path is stored as a fully encoded file URL, so the space appears percent-encoded.
    EXPECT_TRUE(store.contains(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8())) << store.toStdString();
    // Only when python3 is present: the store must parse as XML.
    if (!QStandardPaths::findExecutable("python3").isEmpty()) {
        const int rc = QProcess::execute("python3", {"-c", "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])",
                                                     TJumpList::StorePath()});
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(FileViewFormTest, CtrlShiftF1OnTheDevicePageOpensTheShippedCommandReference)
{
    const QString folder = vylatest::MakeScratchDir("opener");
    const QString log = folder + "/opened.txt";
    WriteFile(folder + "/xdg-open", QString("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(log).toUtf8());
    QFile::setPermissions(folder + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Start();
    if (FileFrameOf(*form)->isVisible())
        HideFilePage(*form, true);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form.get(); }));
    const QByteArray oldPath = qgetenv("PATH");
    // PATH is changed only around the key press, so that press finds the logging opener first.
    qputenv("PATH", QFile::encodeName(folder) + ":" + oldPath);
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    qputenv("PATH", oldPath);
    // The opener runs as its own process, so the test waits for the log line.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(log).contains("Documentation/Color Vyla Commands.pdf"); }))
        << user->texts.join('|').toStdString();
}

// The Export page's rows tell three things apart, by mark and colour: what
// the chosen controller has (a green tick), what it lacks and the project
// does not need (a grey dash, never the tick), and what it lacks and the
// project needs (a red cross).
TEST_F(FileViewFormTest, ExportRowsShowAMissingFeatureUnlikeOneThatIsThere)
{
    Start();
    TFileFrame *frame = FileFrameOf(*form);
    ASSERT_TRUE(frame->NewPage()->SelectTag(1143));
    ASSERT_TRUE(frame->NewPage()->CreateNewProject(false)) << user->texts.join('|').toStdString();
    TExportPage *page = frame->ExportPage();
    enum TLook { kHas, kLacksUnneeded, kLacksNeeded };
    // The colour the user sees the mark in: its darkest pixel.
    const auto markColour = [&](int row) {
        const QImage picture = page->Mark(row)->grab().toImage();
        QColor darkest = Qt::white;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.lightness() < darkest.lightness())
                    darkest = c;
            }
        return darkest;
    };
    const auto expectRow = [&](int row, const char *status, TLook look) {
        SCOPED_TRACE(row);
        EXPECT_EQ(page->Status(row)->text(), status);
        const QString mark = page->Mark(row)->text();
        const QColor colour = markColour(row);
        switch (look) {
        case kHas:
            EXPECT_EQ(mark, QStringLiteral("\u2714"));
            EXPECT_GT(colour.green(), colour.red() + 40);
            break;
        case kLacksUnneeded:
            EXPECT_EQ(mark, QStringLiteral("\u2014"));
            EXPECT_LT(std::abs(colour.red() - colour.green()), 20) << "grey, not green";
            EXPECT_LT(std::abs(colour.green() - colour.blue()), 20);
            break;
        case kLacksNeeded:
            EXPECT_EQ(mark, QStringLiteral("\u2718"));
            EXPECT_GT(colour.red(), colour.green() + 40);
            break;
        }
    };
    // Each row: the page's row, the status text expected, and the look of its mark.
    const struct TRow {
        int row;
        const char *status;
        TLook look;
    } empty38[] = {{TExportPage::InfoColor, "Yes", kHas}, {TExportPage::InfoSdCard, "Yes", kHas},
                   {TExportPage::InfoJava, "No", kLacksUnneeded}},
      empty39[] = {{TExportPage::InfoJava, "Yes", kHas}},
      empty10[] = {{TExportPage::InfoColor, "No", kLacksUnneeded},  {TExportPage::InfoBigFonts, "Yes", kHas},
                   {TExportPage::InfoUniFonts, "No", kLacksUnneeded}, {TExportPage::InfoSdCard, "No", kLacksUnneeded},
                   {TExportPage::InfoJava, "No", kLacksUnneeded}},
      colour10[] = {{TExportPage::InfoColor, "No", kLacksNeeded}, {TExportPage::InfoJava, "No", kLacksUnneeded}},
      colour38[] = {{TExportPage::InfoColor, "Yes", kHas}};
    // Each case: the controller button clicked, and whether a colour picture is in the project by
    // then.
    const struct {
        int controller;
        bool colourGraphic;
        std::vector<TRow> rows;
    } cases[] = {
        {38, false, {std::begin(empty38), std::end(empty38)}},
        {39, false, {std::begin(empty39), std::end(empty39)}},
        {10, false, {std::begin(empty10), std::end(empty10)}},
        {10, true, {std::begin(colour10), std::end(colour10)}},
        {38, true, {std::begin(colour38), std::end(colour38)}},
    };
    bool hasColourGraphic = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.controller);
        // The picture is added once and stays, so the colour cases come last in the list.
        if (c.colourGraphic && !hasColourGraphic) {
            // A colour picture added on the Graphics page.
            HideFilePage(*form, true);
            QImage picture(24, 16, QImage::Format_RGB32);
            // A colour that is clearly not grey.
            picture.fill(0xFF3080C0);
            const QString png = dir_ + "/colour.png";
            ASSERT_TRUE(picture.save(png, "PNG"));
            // Added as a dropped file; the return value is the number of graphics added.
            ASSERT_EQ(GraphicsPageActionsOf(*form)->AddGraphics(false, amDropped, {png}), 1);
            hasColourGraphic = true;
        }
        ShowFilePage(*form, TFileFrame::PageExport);
        ASSERT_EQ(frame->CurrentPage(), TFileFrame::PageExport);
        page->ControllerButton(c.controller)->click();
        for (const TRow &r : c.rows)
            expectRow(r.row, r.status, r.look);
    }
}

TEST_F(FileViewFormTest, ExportWritesForTheChosenControllerAndKeepsTheTarget)
{
    Start();
    TFileFrame *frame = FileFrameOf(*form);
    ASSERT_TRUE(frame->NewPage()->SelectTag(1143));
    ASSERT_TRUE(frame->NewPage()->CreateNewProject(false)) << user->texts.join('|').toStdString();
    TDevice &device = *form->Device();
    // Kept to check that an export never leaves a different target behind.
    const int family = device.target_family, model = device.project_model;
    ShowFilePage(*form, TFileFrame::PageExport);
    ASSERT_EQ(frame->CurrentPage(), TFileFrame::PageExport);
    TExportPage *page = frame->ExportPage();
    EXPECT_EQ(page->Title()->text(), "Export\nNew file");

    // Each group keeps exactly one choice.
    QRadioButton *data = page->KindButton(TExportPage::KindData);
    ASSERT_TRUE(data->isChecked());
    QTest::mouseClick(data, Qt::LeftButton, {}, QPoint(5, data->height() / 2));
    // Neither clicking the checked button nor unchecking it in code leaves the group without a
    // choice.
    data->setChecked(false);
    EXPECT_TRUE(data->isChecked());
    EXPECT_EQ(page->ExportKind(), TExportPage::KindData);
    page->ControllerButton(8)->click();
    EXPECT_EQ(page->Status(TExportPage::InfoController)->text(), "QKT4130 / QKT4150");
    // Button 8 moves the target family to 1, so the page's figures follow the choice.
    EXPECT_EQ(device.target_family, 1) << "the figures follow the choice";
    EXPECT_TRUE(page->IsRowShown(TExportPage::InfoJava));
    page->ControllerButton(35)->click();
    EXPECT_EQ(page->Status(TExportPage::InfoController)->text(), "QKT6350");

    // Cancel: nothing written, the target as before the export.
    QStringList proposed, folders;
    QStringList answers;
    QList<unsigned> flagsAtAsk;
    // Replaces the file question and records the proposed name, the start folder, and the flags of
    // the last question asked before it.
    page->AskFileName = [&](const QString &folder, const QString &name, int) {
        proposed << name;
        folders << folder;
        flagsAtAsk << (user ? user->lastFlags : 0u);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    page->ExportButtonClick();
    // A project that was never saved proposes an empty name.
    EXPECT_EQ(proposed, QStringList{""}) << "a project without a file proposes no name";
    // The dialog of a project never saved starts in the program's documents
    // folder, else the documents folder, else at home: never in the
    // program's folder, where a dialog given a missing folder opens.
    const QString documents = GetMyDocumentsFolder();
    const QString expected = QFileInfo(GetUserDocumentsFolder()).isDir() ? GetUserDocumentsFolder()
                             : QFileInfo(documents).isDir()               ? documents
                                                                          : QDir::homePath();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(QDir(folders[0]).absolutePath(), QDir(expected).absolutePath());
    EXPECT_TRUE(QFileInfo(folders[0]).isDir());
    // A cancelled export restores both model and family.
    EXPECT_EQ(device.project_model, model);
    EXPECT_EQ(device.target_family, family);

    // Saved as Demo: the data file is proposed as Demo.vyd; an existing file
    // is asked for, No asks for another name.
    const QString demo = dir_ + "/Demo.vylp-flash";
    SetProjectFileDialog([&](QWidget *, const TProjectFileDialogRequest &request) { return request.save ? demo : QString(); });
    frame->ActivateMenuEntry(TFileFrame::meSaveAs);
    ASSERT_TRUE(QFile::exists(demo)) << user->texts.join('|').toStdString();
    ShowFilePage(*form, TFileFrame::PageExport);
    const QString taken = dir_ + "/Taken.vyd", fresh = dir_ + "/Fresh.vyd";
    WriteFile(taken, "keep me");
    proposed.clear();
    flagsAtAsk.clear();
    // The first answer names a file that exists. After No to the replace question, the page asks
    // again, this time with an empty proposed name.
    answers = {taken, fresh};
    user->texts.clear();
    user->answers = {IDNO};
    page->ExportButtonClick();
    EXPECT_EQ(proposed, (QStringList{"Demo.vyd", ""}));
    ASSERT_GE(user->texts.size(), 1);
    EXPECT_EQ(user->texts[0], "File already exists\fDo you want to replace the existing file?");
    ASSERT_EQ(flagsAtAsk.size(), 2);
    EXPECT_EQ(flagsAtAsk[1], 291u) << "Yes, No and Cancel, the question icon, No as default";
    EXPECT_EQ(ReadFile(taken), "keep me");
    EXPECT_GT(QFileInfo(fresh).size(), 0) << user->texts.join('|').toStdString();
    // The export folder is remembered with a trailing '/'.
    EXPECT_EQ(registry_->ReadFilePath("ProjectExport", QString()), dir_ + "/");
    EXPECT_EQ(device.project_model, model);

    // The raw flash image for the chosen controller.
    page->KindButton(TExportPage::KindRawFlash)->click();
    const QString raw = dir_ + "/Demo.vylp-rflash";
    answers = {raw};
    page->ExportButtonClick();
    // A raw flash image starts with the four bytes checked here.
    EXPECT_EQ(ReadFile(raw).left(4), QByteArray("lpvy")) << user->texts.join('|').toStdString();
    EXPECT_EQ(device.project_model, model);

    // A controller picked here never reaches a save started from the view.
    page->ControllerButton(38)->click();
    page->ControllerButton(35)->click();
    // Picking 38 and then 35 moves the project's model to 35 while the page is up.
    ASSERT_EQ(device.project_model, 35);
    // Marked as modified, so meSave really saves; the saved project must come back with its own
    // model, not the one picked.
    form->EEProm()->SetModified(true);
    frame->UpdateMenuStates(true, true);
    frame->ActivateMenuEntry(TFileFrame::meSave);
    EXPECT_EQ(device.project_model, model);
}

// The build date and time in the header of a device-form image: "MM/dd/yy"
// and "HH:mm:ss" in its panel information; invalid when they do not read.
QDateTime ImageStamp(const QByteArray &image)
{
    const int info = 20; // the panel information, in the header
    // The date field is 14 bytes at offset 54 and the time 9 bytes at 68. fromLatin1 of constData
    // stops at the first zero byte, so padding such as "01/02/25" followed by zeros gives just the
    // date.
    const QString date = QString::fromLatin1(image.mid(info + 34, 14).constData());
    const QString time = QString::fromLatin1(image.mid(info + 48, 9).constData());
    const QDate day = QDate::fromString(date, QStringLiteral("MM/dd/yy"));
    if (!day.isValid())
        return QDateTime();
    // Two digits of the year: this century.
    return QDateTime(QDate(2000 + day.year() % 100, day.month(), day.day()),
                     QTime::fromString(time, QStringLiteral("HH:mm:ss")));
}

// An image exported from a new project carries the time it was made, not
// that of the default project the program made the new one from; an image
// exported from a project opened unchanged carries the time recorded in
// its file.
TEST_F(FileViewFormTest, AnExportedImageCarriesTheTimeItWasMade)
{
    Start();
    TFileFrame *frame = FileFrameOf(*form);
    // A different New page entry from the other tests.
    ASSERT_TRUE(frame->NewPage()->SelectTag(1142));
    ASSERT_TRUE(frame->NewPage()->CreateNewProject(false)) << user->texts.join('|').toStdString();
    // The project must be unchanged, so its stamp is the only thing that could carry the default
    // project's time.
    ASSERT_FALSE(form->EEProm()->modified) << "nothing was changed in the new project";
    ShowFilePage(*form, TFileFrame::PageExport);
    TExportPage *page = frame->ExportPage();
    page->KindButton(TExportPage::KindRawFlash)->click();
    QStringList answers;
    page->AskFileName = [&](const QString &, const QString &, int) {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    const auto exported = [&](const QString &name) {
        answers = {dir_ + "/" + name};
        page->ExportButtonClick();
        return ReadFile(dir_ + "/" + name);
    };

    // One second of slack on each side, since the stamp holds whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QByteArray fresh = exported("New.vylp-rflash");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_EQ(fresh.left(4), QByteArray("lpvy")) << user->texts.join('|').toStdString();
    const QDateTime stamped = ImageStamp(fresh);
    EXPECT_TRUE(stamped >= before && stamped <= after)
        << stamped.toString(Qt::ISODate).toStdString() << " is not the time of the export, "
        << before.toString(Qt::ISODate).toStdString();

    // Saved, then opened as it was saved on another day: an unchanged
    // project's export carries the day of its file.
    const QString saved = dir_ + "/Recorded.vylp-flash";
    SetProjectFileDialog([&](QWidget *, const TProjectFileDialogRequest &request) { return request.save ? saved : QString(); });
    frame->ActivateMenuEntry(TFileFrame::meSaveAs);
    QByteArray file = ReadFile(saved);
    // The project image starts at byte 32 and its panel information 20 bytes later, and the time
    // field ends 57 bytes after that.
    ASSERT_GT(file.size(), 32 + 20 + 57) << user->texts.join('|').toStdString();
    const int image = 32, info = image + 20;
    // 23 bytes: the date padded with zeros to the field's 14 bytes, then the time and its zero, 9
    // bytes in all.
    const QByteArray recorded("01/02/25\0\0\0\0\0\0" "03:04:05\0", 23);
    int sum = 0;
    for (int i = 0; i < recorded.size(); ++i) {
        // Adds up by how much the patched bytes rise. For example, a byte going from 0x30 to 0x31
        // adds 1.
        sum += uint8_t(recorded[i]) - uint8_t(file[info + 34 + i]);
        file[info + 34 + i] = recorded[i];
    }
    // The image's bytes still add up to 0.
    file[image + 7] = char(uint8_t(uint8_t(file[image + 7]) - sum));
    WriteFile(saved, file);
    ASSERT_TRUE(form->LoadProject(saved)) << user->texts.join('|').toStdString();
    ShowFilePage(*form, TFileFrame::PageExport);
    page->KindButton(TExportPage::KindRawFlash)->click();
    EXPECT_EQ(ImageStamp(exported("Recorded.vylp-rflash")), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
}

// The page opens on the project's own controller and its dialog says what
// it does; Auto-Set flashes the controller it found; a controller that
// cannot hold the project is refused with the reason and changes nothing.
TEST_F(FileViewFormTest, ExportStartsOnTheProjectsControllerAndRefusesOneThatCannotHoldIt)
{
    Start();
    TDevice &device = *form->Device();
    TFileFrame *frame = FileFrameOf(*form);
    TExportPage *page = frame->ExportPage();
    // The page follows each new project's controller.
    for (const auto &[model, name] : {std::pair{55, "QKM7550"}, std::pair{39, "QKT6390"}}) {
        SCOPED_TRACE(name);
        if (frame->isVisible())
            HideFilePage(*form, true);
        frame->NewPage()->OpenGroup(TNewPage::ControllerHeaderTag);
        // New page tags here are 2000 plus the model number.
        ASSERT_TRUE(frame->NewPage()->SelectTag(2000 + model));
        ASSERT_TRUE(frame->NewPage()->CreateNewProject(false)) << user->texts.join('|').toStdString();
        ASSERT_EQ(device.project_model, model);
        ShowFilePage(*form, TFileFrame::PageExport);
        EXPECT_TRUE(page->ControllerButton(model)->isChecked());
        EXPECT_EQ(page->Status(TExportPage::InfoController)->text(), name);
    }
    // The QKT6390 project gets a colour picture, which a monochrome
    // controller cannot show.
    TEEProm &p = *form->EEProm();
    // Added straight into the project's data, with GraphicCount kept equal to the list's size.
    p.graphics.push_back(imagetest::MakeGraphic("picture", 2, 48, 32));
    p.graphic_file_infos.push_back(TEEProm::DefaultGraphicFileInfo());
    p.GraphicCount = int32_t(p.graphics.size());
    const int model = device.project_model;

    QString dialogTitle;
    QTimer closer;
    // ExportButtonClick blocks in the modal dialog, so a timer checks every 10 ms and closes it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            dialogTitle = dialog->windowTitle();
            dialog->reject();
        }
    });
    closer.start(10);
    page->ExportButtonClick();
    closer.stop();
    EXPECT_EQ(dialogTitle, "Export Project");

    // The link reports idle, and identification reports model 35, so Auto-Set needs no device.
    page->IsLinkIdle = [] { return true; };
    page->IdentifyModel = [](int &identified) {
        identified = 35;
        return true;
    };
    ASSERT_TRUE(page->RunAutoSet());
    QRadioButton *found = page->ControllerButton(35);
    EXPECT_TRUE(found->isChecked());
    EXPECT_EQ(page->FlashingButton(), found);
    // The found button flashes in red and returns to its usual colour when the flashing ends.
    EXPECT_EQ(found->palette().color(QPalette::WindowText), QColor(0xE0, 0x00, 0x00));
    EXPECT_TRUE(WaitUntil([&] { return !page->IsFlashing(); }));
    EXPECT_NE(found->palette().color(QPalette::WindowText), QColor(0xE0, 0x00, 0x00));

    int asked = 0;
    page->AskFileName = [&](const QString &, const QString &, int) {
        ++asked;
        return QString();
    };
    // Button 8's controller cannot show the colour picture. The export is refused before any file
    // name is asked, and the model and family stay as they were.
    page->ControllerButton(8)->click();
    user->texts.clear();
    page->ExportButtonClick();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(user->texts.size(), 1);
    EXPECT_TRUE(user->texts.first().startsWith("Unable to export data\f")) << user->texts.first().toStdString();
    EXPECT_EQ(device.project_model, model);
    EXPECT_EQ(device.target_family, TEEProm::GetFamily(model));
}

TEST_F(FileViewFormTest, ASampleKeepsItsOwnControllerUnlessTheChosenOneIsMeantForIt)
{
    Start();
    TDevice &device = *form->Device();
    TFileFrame *frame = FileFrameOf(*form);
    // Chosen controller, the shipped sample opened with "Show All", the
    // controller the project then has.
    const struct {
        int chosen;
        const char *sample;
        int model;
        const char *name;
    } cases[] = {
        {2038, "Sample project for QKT5260", 10, "QKT5260"},
        {2038, "Sample project for QKM7550", 55, "QKM7550"},
        {2038, "Java touch sample for QKM7550", 55, "QKM7550"},
        {2055, "Sample project for QKT4110 to QKT4150", 5, "QKT4130"},
        // Meant for the chosen controller: opened for it.
        {2038, "Sample project for QKT6320 to QKT6390", 38, "QKT6380"},
        {2032, "Sample project for QKT6320 to QKT6390", 32, "QKT6320"},
        {2055, "Sample project for QKM7550", 55, "QKM7550"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample);
        SCOPED_TRACE(c.chosen);
        ShowFilePage(*form, TFileFrame::PageNew);
        TNewPage &page = *frame->NewPage();
        page.OpenGroup(TNewPage::ControllerHeaderTag);
        ASSERT_TRUE(page.SelectTag(c.chosen));
        TProjectBrowser &browser = *page.Browser();
        browser.ShowBrowser(TProjectBrowser::ViewSamples, false);
        browser.ShowAllBox()->setChecked(true);
        ASSERT_TRUE(browser.SelectEntry(c.sample)) << browser.ShownCaptions().join('|').toStdString();
        // A sample meant for other controllers asks first.
        user->answers = {IDYES};
        ASSERT_TRUE(browser.OpenSelectedProject()) << user->texts.join('|').toStdString();
        EXPECT_TRUE(form->Project()->is_open);
        EXPECT_EQ(device.project_model, c.model);
        EXPECT_EQ(form->EEProm()->GetTargetName(), QByteArray(c.name));
        // The status bar's panel 4 shows the controller's name with a leading space.
        EXPECT_EQ(form->StatusBar()->Panel(4)->PanelText(), QStringLiteral(" ") + c.name);
        EXPECT_FALSE(form->Project()->IsModified());
    }
}

// A project loaded while the view is up keeps its own controller when a tab
// leaves the view; a controller picked on the Export page is still put back,
// and the New page's choice makes the new project's controller.
TEST_F(FileViewFormTest, ATabLeavingTheViewKeepsTheControllerOfAProjectLoadedMeanwhile)
{
    Start();
    TDevice &device = *form->Device();
    TFileFrame *frame = FileFrameOf(*form);
    TRibbonPager *pager = form->Pager();
    auto leaveByTab = [&] {
        // The tab's rectangle is moved into the tab row's coordinates before the click; an ASSERT
        // in this lambda only returns from the lambda.
        const QRect tab = pager->TabRect(form->PagerIndexOf(RibbonPage::Graphics)).translated(-pager->TabRow()->pos());
        QTest::mouseClick(pager->TabRow(), Qt::LeftButton, {}, tab.center());
        ASSERT_FALSE(frame->isVisible());
        ASSERT_EQ(form->GetRibbonPageIndex(), RibbonPage::Graphics);
    };

    // The New page's controller makes the new project's; an Export pick is
    // undone by the tab.
    ShowFilePage(*form, TFileFrame::PageNew);
    frame->NewPage()->OpenGroup(TNewPage::ControllerHeaderTag);
    ASSERT_TRUE(frame->NewPage()->SelectTag(2055));
    ASSERT_TRUE(frame->NewPage()->CreateNewProject(false)) << user->texts.join('|').toStdString();
    ASSERT_EQ(device.project_model, 55);
    ShowFilePage(*form, TFileFrame::PageExport);
    frame->ExportPage()->ControllerButton(35)->click();
    ASSERT_EQ(device.project_model, 35);
    leaveByTab();
    // Leaving by a tab undoes the Export pick and restores the new project's model, 55.
    EXPECT_EQ(device.project_model, 55);

    // The view on each page, another controller's project loaded under it.
    const QString samples = vylatest::ProgramDir() + "/Data/Projects/Info/";
    const struct {
        int page;
        int picked; // on the Export page before the load; 0: none
        const char *file;
        int model;
    } cases[] = {
        {TFileFrame::PageNew, 0, "Sample-QKT63xx.vylp-flash", 38},
        {TFileFrame::PageNew, 0, "Sample-QKM75xx.vylp-flash", 55},
        {TFileFrame::PageInfo, 0, "Sample-QKT52xx.vylp-flash", 10},
        {TFileFrame::PageExport, 8, "Sample-QKM75xx.vylp-flash", 55},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        SCOPED_TRACE(c.page);
        ShowFilePage(*form, c.page);
        ASSERT_TRUE(frame->isVisible());
        // A pick made on the Export page before the load.
        if (c.picked)
            frame->ExportPage()->ControllerButton(c.picked)->click();
        ASSERT_TRUE(form->LoadProject(samples + c.file)) << user->texts.join('|').toStdString();
        ASSERT_EQ(device.project_model, c.model);
        const QByteArray name = form->EEProm()->GetTargetName();
        // Left only while the view is still up, since the load may already have hidden it.
        if (frame->isVisible())
            leaveByTab();
        // After leaving, the loaded project keeps its own model, family and target name, and stays
        // unmodified.
        EXPECT_EQ(device.project_model, c.model);
        EXPECT_EQ(device.target_family, TEEProm::GetFamily(c.model));
        EXPECT_EQ(form->EEProm()->GetTargetName(), name);
        EXPECT_EQ(form->StatusBar()->Panel(4)->PanelText(), QStringLiteral(" ") + QString::fromLatin1(name));
        EXPECT_FALSE(form->Project()->IsModified());
    }
}

TEST_F(FileViewFormTest, CommandHelpNamesTheCommandAtTheCaretWithOrWithoutItsParameters)
{
    Start();
    if (TFileFrame *frame = FileFrameOf(*form); frame->isVisible())
        HideFilePage(*form, true);
    ASSERT_TRUE(TEditFrame::HelpServiceBound());
    TEditFrame *commands = form->CommandEditors()->Frame(em_commands);
    ASSERT_NE(commands, nullptr);
    const auto shownFile = [] {
        THelp *help = MainHelp();
        return help && help->Window() && help->Window()->isVisible() ? help->Window()->Browser()->source().fileName()
                                                                      : QString();
    };
    // Editor text, caret, the page "Get Command Help" opens. Neighbours
    // differ: the same topic twice within a moment counts as one request.
    const struct {
        const char *text;
        int caret;
        const char *file;
    } cases[] = {
        {"\\iDE", 2, "EraseDisplay.htm"},
        {"\\iDL 0,0,10,10", 2, "DrawLine.htm"},
        {"\\iDE", 4, "EraseDisplay.htm"},
        {"\\iDL 0,0,10,10", 4, "DrawLine.htm"},
        {"", 0, "CommandOverview.htm"},
        {"\\iDL 0,0,10,10", 8, "DrawLine.htm"},
        {"\\iDL 0,0,10,10\n\\iDE", 17, "EraseDisplay.htm"},
        {"\\iDL 0,0,10,10", 14, "DrawLine.htm"},
        {"\\iDE", 4, "EraseDisplay.htm"},
        {"\\iDL 10,20,30,40", 3, "DrawLine.htm"},
        {"\\iDE", 2, "EraseDisplay.htm"},
        {"\\iDE\n\\iDL 0,0,10,10", 8, "DrawLine.htm"},
        {"\\iDE\n\\iDL\\D0\\D0\\D10\\D10", 2, "EraseDisplay.htm"},
        {"\\iDE\n\\iDL\\D0\\D0\\D10\\D10", 12, "DrawLine.htm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.caret);
        // Closed first, so each case waits for a new show of its own page.
        if (MainHelp()->Window())
            MainHelp()->Window()->close();
        commands->EntryAM()->SetText(QString::fromLatin1(c.text));
        commands->EntryAM()->SetCaretPos(c.caret);
        // The change handler is called directly, so the caret's command is found from the new
        // text. The rows cover a caret inside the name, after it, inside or after the parameters,
        // on a second line, and with \D-separated parameters.
        commands->EntryAMChange();
        commands->GetCommandHelpAExecute();
        EXPECT_TRUE(WaitUntil([&] { return shownFile() == c.file; }, 5000)) << shownFile().toStdString();
    }
}

} // namespace
