// Every page of the real main window keeps its panels laid out whatever
// page came before it: one walk through every ordered pair of pages (the
// File view among them) with a project that has a Java App, and a new run
// after such a walk that reads the layouts the walk left. The window stays
// whole on the screen whatever its pages' panels ask for and whatever place
// was stored. A fresh configuration's first start gives the Graphics
// page's preview the shipped layout's width at every visit. The status
// line's texts stand whole where the bar has room. A second registration
// runs them at twice the scale on a 1600 x 1000 screen.
#include "java/ide/JavaIDE.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/filepage/ExportPage.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "command_reference/lists/MsgItems.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/ribbon/DockLayouts.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "tests/mainwindow/EveryPageSteps.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PageLayoutChecks.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/CaptionFit.h"
#include "ui/kit/ButtonedItem.h"
#include "ui/kit/OfficeHint.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"

#include <QApplication>
#include <QDockWidget>
#include <QHelpEvent>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <map>
#include <vector>

static void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

static void PrintTo(const QSize &s, std::ostream *os)
{
    *os << s.width() << "x" << s.height();
}

namespace {

using vylatest::WaitUntil;

// The program's pages and the File view.
const std::vector<int> kPages = {RibbonPage::Graphics, RibbonPage::Fonts,    RibbonPage::Macros, RibbonPage::Messages,
                                 RibbonPage::Java,     RibbonPage::Settings, RibbonPage::Device, RibbonPage::File};

// A walk from `first` that takes every ordered pair of pages once
// (an Euler circuit of the complete directed graph).
std::vector<int> EveryOrderedPair(const std::vector<int> &pages, int first)
{
    std::map<int, std::vector<int>> left;
    for (int from : pages)
        for (int to : pages)
            if (to != from)
                left[from].push_back(to);
    std::vector<int> stack{first}, walk;
    while (!stack.empty()) {
        std::vector<int> &out = left[stack.back()];
        if (out.empty()) {
            walk.push_back(stack.back());
            stack.pop_back();
        } else {
            stack.push_back(out.back());
            out.pop_back();
        }
    }
    return {walk.rbegin(), walk.rend()};
}

class PageLayoutTest : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        for (const char *name : {"Graphics", "Fonts", "Macros", "Messages", "Settings", "Device", "JavaIDE"})
            QFile::remove(DockLayouts::UserLayoutPath(QString::fromLatin1(name)));
        // The window starts at the size the program gives it without a stored
        // place: the small window an earlier test of the process stored would
        // squeeze the panels of this one.
        TMyRegistry().EraseSection("ProgramSizeAndPosition");
        Start();
    }
    void TearDown() override
    {
        user.reset();
        MainWindowFixture::TearDown();
    }
    void Start(bool withProject = true)
    {
        StartWindow(vylatest::RegisterEveryPageSteps);
        if (HasFatalFailure())
            return;
        user.reset();
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->defaultAnswer = IDNO;
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        statusHeight = form->StatusBar()->height();
        if (!withProject)
            return;
        // The Java sample: a Java controller and an App.
        ASSERT_TRUE(form->LoadProject(vylatest::CopyOfSample("Sample-TouchBox.vylp-flash")))
            << user->texts.join('|').toStdString();
        ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open; }));
        HideFilePage(*form, false);
        statusHeight = form->StatusBar()->height();
    }
    // `between` runs with no window, as a user's edit of the settings would.
    void Restart(const std::function<void()> &between = {}, bool withProject = true)
    {
        user.reset();
        ASSERT_TRUE(form->close());
        form.reset();
        if (between)
            between();
        Start(withProject);
    }
    void ExpectOnTheScreen(const QString &step)
    {
        const QRect area = form->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(form->frameGeometry()))
            << step.toStdString() << ": " << testing::PrintToString(form->frameGeometry()) << " on "
            << testing::PrintToString(area);
    }

    void Go(int page)
    {
        if (page == RibbonPage::File) {
            ShowFilePage(*form);
        } else if (form->IsRibbonShown() && form->GetRibbonPageIndex() != page) {
            ASSERT_TRUE(form->SetActiveRibbonPage(page)) << page;
        } else {
            // The File view is left as a user leaves it: a tab's click.
            QTest::mouseClick(form->Pager()->TabRow(), Qt::LeftButton, {},
                              form->Pager()->TabRect(form->PagerIndexOf(page)).center() - form->Pager()->TabRow()->pos());
        }
        QCoreApplication::processEvents();
    }

    // The page is laid out, and its panels are those of the page's first
    // visit, where they were.
    void ExpectLaidOut(int page, const QString &step)
    {
        // The layouts arrive in posted steps.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(vylatest::WaitForPageLaidOut(*form, page, statusHeight)) << step.toStdString();
        if (page == RibbonPage::File || page == RibbonPage::Settings)
            return;
        const std::map<QString, QRect> shown = vylatest::ShownPanelsOf(*form, page);
        auto [known, first] = reference.emplace(page, shown);
        if (first)
            return;
        ASSERT_EQ(shown.size(), known->second.size()) << step.toStdString();
        for (const auto &[name, rect] : known->second) {
            auto it = shown.find(name);
            ASSERT_NE(it, shown.end()) << step.toStdString() << " " << name.toStdString();
            EXPECT_NEAR(it->second.left(), rect.left(), 2) << step.toStdString() << " " << name.toStdString();
            EXPECT_NEAR(it->second.top(), rect.top(), 2) << step.toStdString() << " " << name.toStdString();
            EXPECT_NEAR(it->second.width(), rect.width(), 2) << step.toStdString() << " " << name.toStdString();
            EXPECT_NEAR(it->second.height(), rect.height(), 2) << step.toStdString() << " " << name.toStdString();
        }
    }

    // The Java page's output panels take about a third of its site below
    // the editor, their tabs included, and the Console in front of them
    // shows as many lines.
    void ExpectOutputShare(const QString &step)
    {
        auto *site = qobject_cast<QMainWindow *>(form->JavaSite());
        ASSERT_NE(site, nullptr);
        QDockWidget *output = site->findChild<QDockWidget *>(QStringLiteral("OutputLDP"));
        QDockWidget *console = site->findChild<QDockWidget *>(QStringLiteral("ConsoleLDP"));
        ASSERT_TRUE(output && console);
        ASSERT_TRUE(site->tabifiedDockWidgets(output).contains(console)) << step.toStdString();
        QWidget *editor = site->centralWidget();
        const int group = site->height() - output->y();
        EXPECT_NEAR(group, site->height() / 3, site->height() / 30)
            << step.toStdString() << ": the group " << group << " px of " << site->height();
        EXPECT_LE(editor->geometry().bottom(), output->y()) << step.toStdString();
        EXPECT_GE(editor->height(), site->height() / 2) << step.toStdString();
        console->raise();
        ASSERT_TRUE(WaitUntil([&] { return !console->visibleRegion().isEmpty(); }, 5000)) << step.toStdString();
        EXPECT_NEAR(console->height(), output->height(), 2) << step.toStdString();
        output->raise();
        ASSERT_TRUE(WaitUntil([&] { return !output->visibleRegion().isEmpty(); }, 5000)) << step.toStdString();
    }

    // The site's size the Java layout file stored when the page was left:
    // the panels' sizes in it are those of a site that size.
    static QSize StoredJavaSiteSize()
    {
        QFile file(DockLayouts::UserLayoutPath(QStringLiteral("JavaIDE")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Splits")
                return {xml.attributes().value(QLatin1String("width")).toInt(), xml.attributes().value(QLatin1String("height")).toInt()};
        }
        return {};
    }

    static QString NameOf(int page)
    {
        return page == RibbonPage::File ? QStringLiteral("File") : QString::fromLatin1(RibbonPageInfo(page).caption);
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::map<int, std::map<QString, QRect>> reference;
    int statusHeight = 0;
};

TEST_F(PageLayoutTest, EveryPageAfterEveryOtherAndAfterARestart)
{
    // The panels as each page shows them first, the Java page last.
    int at = RibbonPage::Graphics;
    Go(at);
    ExpectLaidOut(at, "start");
    for (int page : kPages) {
        if (page == at)
            continue;
        Go(page);
        ExpectLaidOut(page, "first visit of " + NameOf(page));
        if (page == RibbonPage::Java)
            ExpectOutputShare("first visit");
        at = page;
    }
    const QSize javaSite = form->JavaSite()->size();
    const std::vector<int> walk = EveryOrderedPair(kPages, at);
    ASSERT_EQ(walk.size(), kPages.size() * (kPages.size() - 1) + 1);
    for (size_t i = 1; i < walk.size(); ++i) {
        Go(walk[i]);
        // The Java panels are stored as they stood, not squeezed by the
        // next page's site coming up beside them.
        if (walk[i - 1] == RibbonPage::Java) {
            EXPECT_EQ(StoredJavaSiteSize(), javaSite) << "Java -> " << NameOf(walk[i]).toStdString();
        }
        ExpectLaidOut(walk[i], NameOf(walk[i - 1]) + " -> " + NameOf(walk[i]));
        if (HasFatalFailure())
            return;
    }

    // Java, then each page it leads to, and the window closed there: the
    // next run reads what those changes stored.
    for (int page : kPages) {
        if (page == RibbonPage::Java || page == RibbonPage::File)
            continue;
        Go(RibbonPage::Java);
        Go(page);
    }
    Go(RibbonPage::Java);
    Go(RibbonPage::Graphics);
    Restart();
    for (int page : kPages) {
        Go(page);
        ExpectLaidOut(page, "after the restart: " + NameOf(page));
        if (page == RibbonPage::Java)
            ExpectOutputShare("after the restart");
    }
}

TEST_F(PageLayoutTest, TheWindowStaysWholeOnTheScreen)
{
    ExpectOnTheScreen("start");
    // A small window grows to what each page's panels need, never past the
    // screen's edges, however much they ask for.
    form->resize(200, 150);
    for (int page : kPages) {
        Go(page);
        QCoreApplication::processEvents();
        ExpectOnTheScreen("on " + NameOf(page));
    }
    const QRect area = form->screen()->availableGeometry();
    EXPECT_LE(form->minimumHeight(), area.height());
    EXPECT_LE(form->minimumWidth(), area.width());

    // Stored by a run at another scale or on a larger screen (the store
    // holds the screen's pixels): the next run comes up whole on this one.
    const double ratio = form->devicePixelRatio();
    struct Case {
        const char *name;
        QRect stored;
    };
    const Case cases[] = {
        {"larger than the screen", QRect(0, 0, int(area.width() * ratio) + 400, int(area.height() * ratio) + 300)},
        {"as high as the screen, below its top", QRect(int(40 * ratio), int(area.height() * ratio) / 5, int(area.width() * ratio) / 2,
                                                        int(area.height() * ratio) - 10)},
        {"reaching past the bottom right", QRect(int(area.width() * ratio) - 200, int(area.height() * ratio) - 150,
                                                 int(area.width() * ratio) / 2, int(area.height() * ratio) / 2)},
    };
    for (const Case &c : cases) {
        Restart([&] {
            TMyRegistry registry;
            registry.WriteInteger("Left", c.stored.left(), "ProgramSizeAndPosition");
            registry.WriteInteger("Top", c.stored.top(), "ProgramSizeAndPosition");
            registry.WriteInteger("Width", c.stored.width(), "ProgramSizeAndPosition");
            registry.WriteInteger("Height", c.stored.height(), "ProgramSizeAndPosition");
            registry.WriteInteger("State", 0, "ProgramSizeAndPosition");
        });
        if (HasFatalFailure())
            return;
        ExpectOnTheScreen(c.name);
        Go(RibbonPage::Settings);
        ExpectOnTheScreen(QString::fromLatin1(c.name) + ", Settings");
    }
}

// Runs at 100 % stored the window in the screen's pixels; a start at a
// larger scale gives it back the size it had for its tabs, status texts
// and lists, or maximises it where the screen is too small for that. At
// 100 % it comes back as stored. Older stores did not say their scale:
// they were written at 100 %.
TEST_F(PageLayoutTest, AWindowStoredAtOneHundredPercentKeepsItsSizeForItsContent)
{
    const QRect area = form->screen()->availableGeometry();
    const double ratio = form->devicePixelRatio();
    struct Case {
        const char *name;
        QSize stored; // pixels, as a run at 100 % writes them
        bool scaleWritten;
    };
    const Case cases[] = {
        {"the default size", QSize(1070, 770), true},
        {"a small window", QSize(600, 420), true},
        {"the default size, scale not written", QSize(1070, 770), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart([&] {
            TMyRegistry registry;
            registry.EraseSection("ProgramSizeAndPosition");
            registry.WriteInteger("Left", 100, "ProgramSizeAndPosition");
            registry.WriteInteger("Top", 60, "ProgramSizeAndPosition");
            registry.WriteInteger("Width", c.stored.width(), "ProgramSizeAndPosition");
            registry.WriteInteger("Height", c.stored.height(), "ProgramSizeAndPosition");
            registry.WriteInteger("State", 0, "ProgramSizeAndPosition");
            if (c.scaleWritten)
                registry.WriteInteger("ScalePercent", 100, "ProgramSizeAndPosition");
        });
        if (HasFatalFailure())
            return;
        QCoreApplication::processEvents();
        const QMargins frame(form->geometry().left() - form->frameGeometry().left(),
                             form->geometry().top() - form->frameGeometry().top(),
                             form->frameGeometry().right() - form->geometry().right(),
                             form->frameGeometry().bottom() - form->geometry().bottom());
        // The size it had at 100 %, in the units of any scale; the store
        // holds it in pixels, which at a larger scale make a smaller window.
        const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
        const bool fits = c.stored.width() <= room.width() && c.stored.height() <= room.height();
        if (ratio > 1.001 && !fits) {
            EXPECT_TRUE(WaitUntil([&] { return form->isMaximized(); }, 10000));
        } else {
            EXPECT_FALSE(form->isMaximized());
            if (fits) {
                EXPECT_GE(form->width(), c.stored.width());
                EXPECT_GE(form->height(), c.stored.height());
            }
        }
        ExpectOnTheScreen(c.name);
        // Every tab of the ribbon reads whole beside the help button.
        const QRect row = form->Pager()->TabRow()->geometry();
        for (int i = 0; i < form->Pager()->PageCount(); ++i) {
            const QRect tab = form->Pager()->TabRect(i);
            if (!tab.isEmpty()) {
                EXPECT_TRUE(row.contains(tab)) << i << " " << testing::PrintToString(tab) << " in " << testing::PrintToString(row);
            }
        }
        for (int page : {RibbonPage::Java, RibbonPage::Graphics}) {
            Go(page);
            EXPECT_TRUE(vylatest::WaitForPageLaidOut(*form, page, statusHeight)) << NameOf(page).toStdString();
            if (page == RibbonPage::Java) {
                EXPECT_TRUE(vylatest::TabsReadWhole(qobject_cast<QMainWindow *>(form->JavaSite())));
            }
        }
    }
}

// The Fonts page's preview shows the font, not a strip of its picture
// under its tool bars: on a site too low for the preview and the character
// editor stacked, the two share the site as tabs, the preview in front.
TEST_F(PageLayoutTest, TheFontPreviewShowsLinesOfText)
{
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit == 0 ? "first visit" : "after the Graphics page");
        Go(visit == 0 ? RibbonPage::Fonts : RibbonPage::Graphics);
        if (visit == 1)
            Go(RibbonPage::Fonts);
        ExpectLaidOut(RibbonPage::Fonts, "Fonts");
        QDockWidget *preview = form->DockPanel(QStringLiteral("FontPreviewLDP"));
        QDockWidget *editor = form->DockPanel(QStringLiteral("FontEditLDP"));
        ASSERT_TRUE(preview && editor);
        auto *picture = preview->findChild<QScrollArea *>(QStringLiteral("ScrollBox"));
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return !preview->visibleRegion().isEmpty(); }));
        const int line = picture->fontMetrics().height();
        EXPECT_GE(picture->viewport()->height(), 6 * line)
            << "the preview's picture " << picture->viewport()->height() << " px high in a site of "
            << form->DockSite()->height() << " px";
        // The editor is on the screen or a tab's click away.
        EXPECT_TRUE(!editor->visibleRegion().isEmpty() || form->DockSite()->tabifiedDockWidgets(preview).contains(editor));
    }
}

// The File view's New and Export pages in the window as it comes up (at
// twice the scale on a 1600 x 1000 screen as well): two panels of one size
// read apart however narrow their column, and the Export page's choices
// stand whole in their column, with no scroll bar to the side.
TEST_F(PageLayoutTest, TheNewAndExportPagesReadWhole)
{
    ShowFilePage(*form, TFileFrame::PageNew);
    TFileFrame *frame = FileFrameOf(*form);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return frame->NewPage()->isVisible(); }));
    QCoreApplication::processEvents();
    TPolyList *list = frame->NewPage()->List();
    // The entries as the list paints them, plain (neither selected nor
    // under the pointer), grouped by the caption's text before the name.
    std::map<QString, std::vector<std::pair<QString, QImage>>> bySize;
    for (int i = 0; i < list->Count(); ++i) {
        auto *item = dynamic_cast<TImageTextButtonItem *>(list->Item(i));
        if (!item || !item->Visible || item->Level == 0)
            continue;
        const QRect rect = list->ItemRect(i);
        ASSERT_GT(rect.width(), 0) << item->Caption.toStdString();
        QImage image(rect.size() * list->devicePixelRatioF(), QImage::Format_ARGB32);
        image.setDevicePixelRatio(list->devicePixelRatioF());
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(list->font());
        item->Paint(painter, QRect(QPoint(), rect.size()), false, false);
        painter.end();
        const QString caption = item->ShownCaption();
        bySize[caption.left(caption.indexOf(QStringLiteral(" (")))].emplace_back(caption, image);
    }
    int pairs = 0;
    for (const auto &[size, entries] : bySize) {
        for (size_t a = 0; a < entries.size(); ++a)
            for (size_t b = a + 1; b < entries.size(); ++b) {
                ++pairs;
                EXPECT_NE(entries[a].second, entries[b].second)
                    << entries[a].first.toStdString() << " and " << entries[b].first.toStdString() << " look alike in "
                    << list->viewport()->width() << " px";
            }
    }
    EXPECT_GT(pairs, 0) << "the catalogue has panels of one size";

    ShowFilePage(*form, TFileFrame::PageExport);
    TExportPage *page = frame->ExportPage();
    ASSERT_TRUE(WaitUntil([&] { return page->isVisible(); }));
    QCoreApplication::processEvents();
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
        << "the choices need " << scroll->widget()->minimumSizeHint().width() << " px of " << scroll->width();
    for (QRadioButton *radio : page->findChildren<QRadioButton *>()) {
        const QRect inView(radio->mapTo(scroll->viewport(), QPoint()), radio->size());
        EXPECT_LE(inView.right(), scroll->viewport()->rect().right()) << radio->text().toStdString();
        EXPECT_GE(radio->width(), radio->sizeHint().width()) << radio->text().toStdString();
    }
    HideFilePage(*form, false);
}

// At a page's first visit every panel the shipped layout gives a width
// has it, a panel its option opens a moment after the others (the Macros
// page's control sequences) as well, and the others keep theirs.
TEST_F(PageLayoutTest, PanelsHaveTheirShippedWidthsAtTheirPagesFirstVisit)
{
    for (const int page : {RibbonPage::Graphics, RibbonPage::Fonts, RibbonPage::Macros, RibbonPage::Messages}) {
        SCOPED_TRACE(NameOf(page).toStdString());
        Go(page);
        ExpectLaidOut(page, NameOf(page));
        QFile file(DockLayouts::DefaultLayoutPath(form->LayoutConfigFolder(), QString::fromLatin1(RibbonPageInfo(page).layoutName)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        QXmlStreamReader xml(&file);
        int checked = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Panel")
                continue;
            const int shipped = xml.attributes().value(QLatin1String("width")).toInt();
            QDockWidget *dock = form->DockPanel(xml.attributes().value(QLatin1String("id")).toString());
            if (shipped <= 0 || !dock || !dock->isVisible())
                continue;
            const int wanted = ScaleToFormDpi(form.get(), shipped);
            ++checked;
            EXPECT_TRUE(WaitUntil([&] { return std::abs(dock->width() - wanted) <= 4; }))
                << dock->objectName().toStdString() << " " << dock->width() << " px wide, shipped " << wanted;
        }
        EXPECT_GT(checked, 0);
    }
}

// The title stands whole: the bar looks as it would with room to spare.
bool TitleShownWhole(QDockWidget *dock)
{
    const QImage shown = PaintDockTitleBar(dock);
    return !shown.isNull() && shown == PaintDockTitleBar(dock, shown.width() + 400).copy(shown.rect());
}

// The Macros and Messages lists count their entries in their titles, and
// the count stays readable: a user's clicks on Add up to a dozen entries
// leave each title whole beside its buttons.
TEST_F(PageLayoutTest, TheItemListsShowTheirCountsWhole)
{
    TMsgPageActions *pages = MsgPageActionsOf(*form);
    ASSERT_NE(pages, nullptr);
    for (const int kind : {0, 1}) {
        const int page = kind == 1 ? RibbonPage::Messages : RibbonPage::Macros;
        SCOPED_TRACE(NameOf(page).toStdString());
        Go(page);
        ExpectLaidOut(page, NameOf(page));
        TMsgPageActions::TPage &p = kind == 1 ? pages->Messages() : pages->Macros();
        QDockWidget *dock = form->DockPanel(kind == 1 ? QStringLiteral("MessageListLDP") : QStringLiteral("MacroListLDP"));
        ASSERT_TRUE(dock && p.items);
        EXPECT_TRUE(WaitUntil([&] { return TitleShownWhole(dock); }))
            << "\"" << dock->windowTitle().toStdString() << "\" cut in a list " << dock->width() << " px wide at the first visit";
        while (p.items->GetCount() < 12) {
            const int before = p.items->GetCount();
            ASSERT_TRUE(WaitUntil([&] { return Enabled(kind == 1 ? "AddMessageA" : "AddMacroA") && p.AddAGB->isVisible(); }));
            QTest::mouseClick(p.AddAGB, Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([&] { return p.items->GetCount() == before + 1; }));
        }
        EXPECT_TRUE(WaitUntil([&] { return TitleShownWhole(dock); }))
            << "\"" << dock->windowTitle().toStdString() << "\" cut in a list " << dock->width() << " px wide";
        EXPECT_TRUE(dock->windowTitle().endsWith(QStringLiteral("(12 Entries)"))) << dock->windowTitle().toStdString();
    }
}

// The status line's text stands whole wherever the bar has room: panels
// with nothing to show lend theirs, while the controller's, the flash use's,
// the time's and the connection's keep their widths. Only a text wider than
// all that room is cut with "...", its hint holding the whole; the lent
// panels are back once the text goes. A save's own text first, as the user
// sees it while the save runs, then others the program shows, in the
// window as it starts and maximised.
TEST_F(PageLayoutTest, TheStatusTextStandsWholeWhereTheBarHasRoom)
{
    Go(RibbonPage::Device);
    TMainStatusBar *bar = form->StatusBar();
    ASSERT_NE(bar, nullptr);
    bar->ClearStatusText();
    std::map<int, int> ownWidths;
    for (int i = 0; i < TMainStatusBar::kPanels; ++i)
        ownWidths[i] = bar->Panel(i)->PanelWidth();
    ASSERT_FALSE(bar->Panel(4)->PanelText().isEmpty()) << "the project's controller";
    TMainStatusPanel *status = bar->Panel(1);
    // What the user sees: the panel painted as it is now, the kept panels
    // at their widths.
    const auto expectShown = [&](const QString &text, bool whole) {
        status->grab();
        EXPECT_EQ(status->PanelText(), text);
        EXPECT_EQ(status->TextElided(), !whole) << status->width() << " px for \"" << text.toStdString() << "\"";
        for (const int kept : {0, 4, 5, 6, 7})
            EXPECT_EQ(bar->Panel(kept)->PanelWidth(), ownWidths[kept]) << "panel " << kept;
        for (const int lender : {2, 3})
            EXPECT_TRUE(bar->Panel(lender)->PanelWidth() == ownWidths[lender] || bar->Panel(lender)->PanelText().isEmpty())
                << "panel " << lender << " lent its width with a text of its own";
    };

    const QString saved = vylatest::MakeScratchDir("statustext") + "/saved.vylp-flash";
    const auto showing = form->Project()->OnStatusText;
    int saveTexts = 0;
    form->Project()->OnStatusText = [&](const QString &text) {
        showing(text);
        if (text.isEmpty())
            return;
        ++saveTexts;
        expectShown(text, true);
    };
    ASSERT_TRUE(form->Project()->Save(saved)) << user->texts.join('|').toStdString();
    form->Project()->OnStatusText = showing;
    EXPECT_EQ(saveTexts, 1);

    const QString tooLong = QStringLiteral("Processing project file ") + QString(400, QLatin1Char('x')) + ".vylp-flash";
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "as started");
        if (maximised) {
            form->showMaximized();
            ASSERT_TRUE(WaitUntil([&] { return form->isMaximized(); }, 10000));
            QCoreApplication::processEvents();
        }
        for (const QString &text : {QStringLiteral("Saving project..."), QStringLiteral("Processing project file..."),
                                    QStringLiteral("Vyla project and Java Binary written")}) {
            bar->ShowStatusText(text);
            expectShown(text, true);
        }
        bar->ShowStatusText(tooLong);
        expectShown(tooLong, false);
        TOfficeHint *hint = TOfficeHint::Install(); // as the program's start does
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), status->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(status, &help);
        ASSERT_TRUE(hint->IsHintShown());
        EXPECT_TRUE(hint->HintMarkup().contains(tooLong)) << hint->HintMarkup().toStdString();
        hint->HideHint();
        bar->ClearStatusText();
        for (int i = 0; i < TMainStatusBar::kPanels; ++i)
            EXPECT_EQ(bar->Panel(i)->PanelWidth(), ownWidths[i]) << "panel " << i;
    }
}

// A fresh configuration: the first start shows the New page over the
// Graphics page, whose layout no run has stored yet. The preview gets the
// width the shipped layout leaves it at the first visit, after another
// page and after a restart alike.
class FreshLayoutTest : public PageLayoutTest {
protected:
    void SetUp() override
    {
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(configHome.isValid());
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        MainWindowFixture::SetUp();
        Start(false);
    }
    void TearDown() override
    {
        PageLayoutTest::TearDown();
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }
    // The list's width the shipped layout gives, at the window's scale.
    int ShippedListWidth() const
    {
        QFile file(DockLayouts::DefaultLayoutPath(form->LayoutConfigFolder(), QStringLiteral("Graphics")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("id=\"GraphicListLDP\"[^>]*width=\"(\\d+)\"")).match(QString::fromUtf8(file.readAll()));
        EXPECT_TRUE(m.hasMatch());
        return ScaleToFormDpi(form.get(), m.captured(1).toInt());
    }
    void ExpectShippedWidths(const QString &step)
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QDockWidget *list = form->DockPanel(QStringLiteral("GraphicListLDP"));
        QDockWidget *preview = form->DockPanel(QStringLiteral("PreviewLDP"));
        ASSERT_TRUE(list && preview);
        const int shipped = ShippedListWidth();
        vylatest::WaitUntil([&] { return list->isVisible() && std::abs(list->width() - shipped) <= 4; }, 10000);
        ASSERT_TRUE(list->isVisible() && preview->isVisible()) << step.toStdString();
        const int separator =
            form->DockSite()->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, form->DockSite());
        const int listWidth = ShippedListWidth();
        EXPECT_NEAR(list->width(), listWidth, 4) << step.toStdString();
        EXPECT_NEAR(preview->width(), form->DockSite()->width() - listWidth - separator, 4) << step.toStdString();
        EXPECT_LT(list->geometry().right(), preview->x()) << step.toStdString();
    }

    QTemporaryDir configHome;
    QByteArray savedConfigHome;
};

TEST_F(FreshLayoutTest, ThePreviewHasItsShippedWidthAtEveryVisitOfTheGraphicsPage)
{
    ASSERT_FALSE(form->IsRibbonShown()) << "a first start shows the New page";
    Go(RibbonPage::Graphics);
    ExpectLaidOut(RibbonPage::Graphics, "first visit");
    ExpectShippedWidths("first visit");
    Go(RibbonPage::Fonts);
    Go(RibbonPage::Graphics);
    ExpectShippedWidths("after the Fonts page");
    Go(RibbonPage::File);
    Go(RibbonPage::Graphics);
    ExpectShippedWidths("after the File view");
    Restart({}, false);
    ASSERT_FALSE(form->IsRibbonShown()) << "still no project: the New page again";
    Go(RibbonPage::Graphics);
    ExpectShippedWidths("after a restart");
}

} // namespace
