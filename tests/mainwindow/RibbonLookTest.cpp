// How the ribbon looks on the real main window (offscreen; the suite runs a
// second time at QT_SCALE_FACTOR=2): every button of every page and of the
// quick-access toolbar has its picture drawn at the screen's pixel ratio,
// no caption is cut in the ribbon's default width, hints show no
// mnemonics, and the status bar cuts long texts with "..." and shows the
// whole text as the hint.
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"
#include "mainwindow/ribbon/QuickAccessOrder.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/ribbon/RibbonPictures.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/icons/ButtonIcons.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeHint.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/Ribbon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>


namespace {

bool PumpUntil(const std::function<bool()> &pred, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return pred();
}

void RunEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Opaque pixels of a picture: a blank picture is no picture.
int InkedPixels(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 64;
    return inked;
}

QString Shown(const QString &caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

class RibbonLookTest : public vylatest::MainWindowFixture {
protected:
    static void SetUpTestSuite() { TOfficeHint::Install(); }
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        user_ = std::make_unique<vylatest::AnsweringUserInteraction>();
        StartWindow([] {
            RegisterFontPageSteps();
            RegisterCommandEditorSteps();
            RegisterGraphicsPageSteps();
            RegisterMsgPageSteps();
            RegisterJavaPageSteps();
            RegisterSettingsPageSteps();
        }, {}, true);
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        user_.reset();
    }
    // The window as wide as the ribbon's default width.
    void SetRibbonWidth(int width)
    {
        form->resize(width, form->height());
        ASSERT_TRUE(PumpUntil([&] { return form->Pager()->width() == width; }))
            << form->Pager()->width() << " for " << width;
        RunEvents();
    }

    // The pages that hold button groups (the File view has none).
    std::vector<int> GroupPages() const
    {
        std::vector<int> pages;
        for (int id = 0; id < RibbonPage::kCount; ++id)
            if (form->RibbonPage(id) && id != RibbonPage::File)
                pages.push_back(id);
        return pages;
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user_;
};

TEST(RibbonPicturesTest, EveryNamedPictureIsDrawnAtThePixelRatio)
{
    const QStringList names = VylaIconNames();
    ASSERT_GE(names.size(), 30);
    for (const QString &name : names) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap p = VylaIcon(name).pixmap(QSize(16, 16), ratio);
            ASSERT_FALSE(p.isNull()) << name.toStdString();
            EXPECT_EQ(p.width(), int(16 * ratio)) << name.toStdString();
            EXPECT_EQ(p.devicePixelRatio(), ratio) << name.toStdString();
            // Something is drawn, and not just a filled square.
            const int inked = InkedPixels(p);
            EXPECT_GT(inked, p.width() * p.height() / 20) << name.toStdString();
            EXPECT_LT(inked, p.width() * p.height()) << name.toStdString();
        }
    }
    // A disabled picture is grey: no pixel keeps a colour.
    const QImage disabled =
        VylaIcon("add").pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x) {
            const QRgb c = disabled.pixel(x, y);
            EXPECT_LE(std::abs(qRed(c) - qBlue(c)), 2) << x << "," << y;
        }
    // Unknown names and names with paths draw nothing.
    EXPECT_TRUE(VylaIcon("no such picture").isNull());
    EXPECT_TRUE(VylaIcon("../buttons/add").isNull());
    EXPECT_TRUE(VylaIcon("").isNull());
    // Every picture the ribbon names exists.
    for (const char *button : {"AddAGB", "SaveProjectAGB", "CallMacroAGB", "FontSystemAGB", "CmdEditOptionsAGB"})
        EXPECT_TRUE(HasVylaIcon(RibbonPictureName(button))) << button;
    EXPECT_TRUE(HasVylaIcon(RibbonPictureName("SomeSendButton", "SendCommandA")));
    EXPECT_EQ(RibbonPictureName("NoSuchAGB"), "");
}

// Every page at the ribbon's default width: each button shows its picture
// at the screen's ratio and its whole caption; no group is folded away.
TEST_F(RibbonLookTest, EveryPageShowsEveryButtonWholeAtTheDefaultWidth)
{
    SetRibbonWidth(1280);
    const qreal ratio = form->devicePixelRatioF();
    TRibbonPager *pager = form->Pager();
    int pagesSeen = 0;
    for (int id : GroupPages()) {
        TRibbonPage *page = form->RibbonPage(id);
        ASSERT_TRUE(form->SetActiveRibbonPage(id)) << id;
        RunEvents();
        ++pagesSeen;
        const std::string where = page->Caption().toStdString();
        for (TRibbonToolBar *bar : page->ToolBars()) {
            if (bar->isHidden())
                continue;
            EXPECT_FALSE(bar->IsCompact()) << where << ": group " << bar->Caption().toStdString();
            EXPECT_LE(bar->geometry().right(), page->width()) << where << ": " << bar->Caption().toStdString();
            EXPECT_GE(bar->width(), bar->fontMetrics().horizontalAdvance(bar->Caption().trimmed()))
                << where << ": " << bar->Caption().toStdString();
            for (QWidget *control : bar->Controls()) {
                auto *button = qobject_cast<TGlowButton *>(control);
                if (!button || button->width() == 0 || !button->isVisible())
                    continue;
                const std::string name = where + ": " + button->objectName().toStdString();
                // The whole caption fits beside or below the picture.
                const QString caption = Shown(button->text());
                EXPECT_FALSE(caption.isEmpty()) << name;
                EXPECT_GE(button->width(), button->sizeHint().width()) << name;
                EXPECT_GE(button->height(), std::min(button->sizeHint().height(), bar->ColumnHeight())) << name;
                const QPixmap pic = button->CurrentPicture();
                ASSERT_FALSE(pic.isNull()) << name;
                EXPECT_EQ(pic.devicePixelRatio(), ratio) << name;
                EXPECT_GE(pic.width(), int(16 * ratio)) << name;
                EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(caption) + pic.width() / ratio,
                          button->width() + (button->LayoutStyle() == glLarge ? pic.width() / ratio : 0))
                    << name;
            }
        }
    }
    EXPECT_GE(pagesSeen, 5);
    EXPECT_EQ(pager->width(), 1280);
}

// The Device page fits the window's default width with every port kind
// (the Code Page group is not folded).
TEST_F(RibbonLookTest, TheDevicePageFitsTheDefaultWidthWithEveryPortKind)
{
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    TDevicePage *device = form->DevicePageObject();
    ASSERT_NE(device, nullptr);
    TRibbonPage *page = form->RibbonPage(RibbonPage::Device);
    const std::pair<const char *, std::function<void()>> kinds[] = {
        {"USB", [device] { device->SelectUSB(); }},
        {"Ethernet", [device] { device->SelectEthernet(); }},
        {"Serial", [device] { device->SelectSerial(); }},
    };
    for (const auto &[kind, select] : kinds) {
        SCOPED_TRACE(kind);
        select();
        SetRibbonWidth(1070);
        for (TRibbonToolBar *bar : page->ToolBars()) {
            if (bar->isHidden())
                continue;
            EXPECT_FALSE(bar->IsCompact()) << bar->Caption().toStdString();
            EXPECT_LE(bar->geometry().right(), page->width()) << bar->Caption().toStdString();
        }
        EXPECT_TRUE(device->DeviceCodePageAOS->isVisible());
    }
    device->SelectSerial();
}

// A narrow window folds groups into one button each: every folded button
// shows its group's whole caption under a picture, also where the group
// holds a selector rather than buttons.
TEST_F(RibbonLookTest, FoldedGroupsShowTheirWholeCaptionAndAPicture)
{
    SetRibbonWidth(640);
    int folded = 0;
    for (int id : GroupPages()) {
        TRibbonPage *page = form->RibbonPage(id);
        ASSERT_TRUE(form->SetActiveRibbonPage(id)) << id;
        RunEvents();
        for (TRibbonToolBar *bar : page->ToolBars()) {
            if (bar->isHidden() || !bar->IsCompact())
                continue;
            ++folded;
            const std::string name = page->Caption().toStdString() + ": " + bar->Caption().toStdString();
            TGlowButton *button = bar->CompactButton();
            EXPECT_GE(button->width(), QFontMetrics(button->font()).horizontalAdvance(Shown(button->text())))
                << name;
            EXPECT_GE(bar->width(), button->width()) << name;
            EXPECT_FALSE(button->CurrentPicture().isNull()) << name;
        }
    }
    EXPECT_GT(folded, 0);
}

// What the hint window shows for a widget under the pointer; empty when it
// shows nothing.
QString HintShownFor(QWidget *widget)
{
    TOfficeHint *hint = TOfficeHint::Instance();
    hint->HideHint();
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    const QString markup = hint->IsHintShown() ? hint->HintMarkup() : QString();
    hint->HideHint();
    return markup;
}

// The notes of a hint's mark-up: what follows the bold title.
QStringList HintParagraphs(QString markup)
{
    static const QRegularExpression title(QStringLiteral("^<b>[^<]*</b>(<br><br>)?"));
    markup.remove(title);
    QStringList paragraphs = markup.split(QStringLiteral("<br><br>"));
    for (QString &p : paragraphs)
        p = p.trimmed();
    return paragraphs;
}

// Every button of every page, greyed or not, with no project and with one:
// its hint names it and says what it does, as the Java page's do; a greyed
// one adds what it waits for and does not light up under the pointer,
// where an enabled one does.
TEST_F(RibbonLookTest, EveryButtonHintsWhatItDoesAndAGreyedOneWhatItWaitsFor)
{
    SetRibbonWidth(1280);
    int greyed = 0, enabled = 0, lit = 0;
    for (bool withProject : {false, true}) {
        SCOPED_TRACE(withProject ? "with a project" : "without a project");
        if (withProject) {
            ASSERT_TRUE(form->LoadProject(vylatest::CopyOfSample("Sample-TouchBox.vylp-flash")))
                << user_->texts.join('|').toStdString();
            ASSERT_TRUE(PumpUntil([&] { return form->Project()->is_open; }));
        }
        for (int id : GroupPages()) {
            TRibbonPage *page = form->RibbonPage(id);
            ASSERT_TRUE(form->SetActiveRibbonPage(id)) << id;
            RunEvents();
            TActionUpdater::Instance()->UpdateActionsNow();
            RunEvents();
            for (TGlowButton *button : page->findChildren<TGlowButton *>()) {
                // Caption glyphs and zero-width key-tip targets are no buttons
                // of their own.
                if (!button->isVisible() || button->width() == 0 || button->focusPolicy() == Qt::NoFocus)
                    continue;
                const std::string name = page->Caption().toStdString() + ": " + button->objectName().toStdString();
                const QString markup = HintShownFor(button);
                const QStringList paragraphs = HintParagraphs(markup);
                EXPECT_FALSE(markup.isEmpty()) << name << " shows no hint";
                if (markup.isEmpty())
                    continue;
                EXPECT_FALSE(paragraphs.value(0).isEmpty()) << name << " says not what it does: " << markup.toStdString();
                // The pointer comes in and goes out again, as the window
                // system reports it (at any scale).
                const QImage still = button->grab().toImage();
                const QPointF centre(button->width() / 2.0, button->height() / 2.0);
                QEnterEvent enter(centre, button->mapTo(button->window(), centre), button->mapToGlobal(centre));
                QApplication::sendEvent(button, &enter);
                RunEvents();
                const QImage hovered = button->grab().toImage();
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(button, &leave);
                RunEvents();
                if (button->isEnabled()) {
                    ++enabled;
                    lit += hovered != still;
                    continue;
                }
                ++greyed;
                EXPECT_GE(paragraphs.size(), 2) << name << " says not what it waits for: " << markup.toStdString();
                EXPECT_FALSE(paragraphs.last().isEmpty()) << name << ": " << markup.toStdString();
                EXPECT_EQ(hovered, still) << name << " lights up although greyed";
            }
        }
    }
    EXPECT_GT(greyed, 10);
    EXPECT_GT(enabled, 10);
    // The pointer does light enabled buttons up: the greyed ones' check
    // looks at a real hover.
    EXPECT_GT(lit, enabled / 2);
}

// The quick-access buttons: pictures alone, hints without the mnemonic.
TEST_F(RibbonLookTest, QuickAccessButtonsShowPicturesAndPlainHints)
{
    TQuickAccessToolBar *bar = form->Pager()->QuickAccessToolBar();
    ASSERT_NE(bar, nullptr);
    const qreal ratio = form->devicePixelRatioF();
    int buttons = 0;
    for (const QPointer<TGlowButton> &b : bar->Buttons()) {
        ASSERT_TRUE(b);
        ++buttons;
        const std::string name = b->objectName().toStdString();
        EXPECT_FALSE(b->CaptionShown()) << name;
        const QPixmap pic = b->CurrentPicture();
        ASSERT_FALSE(pic.isNull()) << name;
        EXPECT_EQ(pic.devicePixelRatio(), ratio) << name;
        // The picture fits the narrow button.
        EXPECT_LE(pic.width() / ratio + 4, b->width()) << name;
        // The hint keeps its key ("R&un ...", the stored order's key) but
        // shows no "&".
        if (!b->isVisible())
            continue;
        TOfficeHint *hint = TOfficeHint::Instance();
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), b->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(b, &help);
        ASSERT_TRUE(hint->IsHintShown()) << name;
        EXPECT_FALSE(hint->HintMarkup().contains('&')) << hint->HintMarkup().toStdString();
        EXPECT_TRUE(b->OfficeHint().Title.contains('&')) << name;
        hint->HideHint();
    }
    // A button comes with its action: the ones of this window's parts.
    EXPECT_GE(buttons, 5);
    EXPECT_LE(buttons, int(QuickAccessSlots().size()));
}

// Long status texts are cut with "..." and the hint holds the whole.
TEST_F(RibbonLookTest, StatusPanelsCutLongTextsAndHintTheWhole)
{
    auto *bar = form->findChild<TMainStatusBar *>();
    ASSERT_NE(bar, nullptr);
    TStatusPanel *panel = nullptr;
    for (int i = 0; i < bar->PanelCount() && !panel; ++i)
        if (!bar->OfficePanel(i)->Stretch() && bar->OfficePanel(i)->width() > 60 && !bar->OfficePanel(i)->OwnerDraw())
            panel = bar->OfficePanel(i);
    ASSERT_NE(panel, nullptr);
    const QString text = QStringLiteral("Processing project file with a very long name indeed & more.vylp-flash");
    panel->SetPanelText(text);
    panel->repaint();
    EXPECT_TRUE(panel->TextElided());
    TOfficeHint *hint = TOfficeHint::Instance();
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), panel->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(panel, &help);
    ASSERT_TRUE(hint->IsHintShown());
    EXPECT_TRUE(hint->HintMarkup().contains(text.toHtmlEscaped())) << hint->HintMarkup().toStdString();
    hint->HideHint();
    // A text that fits is whole and gives no hint of its own.
    panel->SetPanelText(QStringLiteral("Ready"));
    panel->repaint();
    EXPECT_FALSE(panel->TextElided());
    EXPECT_FALSE(panel->toolTip().contains(QStringLiteral("Processing")));
}

TEST(StatusTextTest, CutsWithDotsToTheWidth)
{
    const QFontMetrics fm(QApplication::font());
    const QString text = QStringLiteral("Processing project file...");
    struct Case {
        int width;
        bool whole;
    };
    for (const Case &c : {Case{fm.horizontalAdvance(text), true}, Case{fm.horizontalAdvance(text) - 1, false},
                          Case{fm.horizontalAdvance(QStringLiteral("Proc...")), false}, Case{1, false}}) {
        const QString shown = ElideWithDots(fm, text, c.width);
        EXPECT_LE(fm.horizontalAdvance(shown), c.width) << c.width;
        if (c.whole) {
            EXPECT_EQ(shown, text);
        } else if (!shown.isEmpty()) {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
            EXPECT_TRUE(text.startsWith(shown.chopped(3))) << shown.toStdString();
        }
    }
    EXPECT_EQ(ElideWithDots(fm, text, 1), QString());
}

} // namespace
