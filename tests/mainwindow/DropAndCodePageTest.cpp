// Files dropped on the main window's lists, previews and editors (real drag
// and drop events on real widgets and files), and the rules of the
// code-page selectors over a real selector.
#include "foundation/Characters.h"
#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/CodePageRules.h"
#include "mainwindow/FileDropTarget.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeSelector.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Five passes, so that events posted while earlier ones are handled, such as those from a show or
// a queued call, are also delivered before the test looks at the result.
void RunEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Each test gets its own temporary folder, so real files of any extension can be made, and rules
// that check whether a path exists see real paths; the folder and its contents go away with the
// fixture.
class DropTargetTest : public ::testing::Test {
protected:
    // The content does not matter, only that a file of that name exists. A failed open is reported
    // as a test failure, but the path is still returned so the row can run.
    QString File(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        return path;
    }
    // Lets a folder carry a file-like name such as "pics.png", so the image rule must tell folders
    // from files by more than the extension.
    QString Folder(const QString &name)
    {
        EXPECT_TRUE(QDir(dir.path()).mkpath(name));
        return dir.filePath(name);
    }
    // Holds only local-file URLs, as a drag from a file manager does. The caller owns the result
    // and must keep it alive through both the enter and the drop events, since each event only
    // points at it.
    static std::unique_ptr<QMimeData> Mime(const QStringList &files)
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        mime->setUrls(urls);
        return mime;
    }
    // Whether the widget takes the drag when it enters.
    static bool DragAccepted(QWidget *w, const QMimeData *mime)
    {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so isAccepted() afterwards reports only the receiver's own accept,
        // whatever state the event was built in.
        enter.ignore();
        QCoreApplication::sendEvent(w, &enter);
        return enter.isAccepted();
    }
    static bool Drop(QWidget *w, const QMimeData *mime)
    {
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Sent without a matching enter on the same event object; as above, cleared first so that
        // only the receiver's accept counts.
        drop.ignore();
        QCoreApplication::sendEvent(w, &drop);
        return drop.isAccepted();
    }

    QTemporaryDir dir;
};

TEST_F(DropTargetTest, EachKindTakesItsFiles)
{
    const QString png = File("a.png"), jpeg = File("b.JPEG"), text = File("notes.txt"), text2 = File("more.txt");
    const QString font = File("f.vylp-font"), cmd = File("c.vylp-cmd"), cSource = File("f.c");
    const QString folder = Folder("pics.png");
    const QString missing = dir.filePath("gone.png");
    // One row: the target kind, the files dragged, whether both the enter and the drop are
    // accepted, and the exact list OnDrop receives, which is the accepted subset in drag order.
    struct Case {
        int kind;
        QStringList files;
        bool accepted;
        QStringList handled;
    };
    const std::vector<Case> cases{
        // Images: any number, only existing files of the image types.
        {dt_images, {png, text}, true, {png}},
        {dt_images, {png, jpeg}, true, {png, jpeg}},
        {dt_images, {text}, false, {}},
        {dt_images, {folder}, false, {}},
        {dt_images, {missing}, false, {}},
        // Fonts: the font dialog's types, any number.
        {dt_fonts, {font, text}, true, {font}},
        {dt_fonts, {cSource}, false, {}},
        // One file each, of the kind's types.
        {dt_macroList, {text}, true, {text}},
        {dt_macroList, {text, text2}, false, {}},
        {dt_commands, {cmd}, true, {cmd}},
        {dt_commands, {png}, false, {}},
        {dt_messageText, {text}, true, {text}},
        {dt_projectOnly, {text}, false, {}},
    };
    // A new list and target for each row, so no handler or accepted state carries over from the
    // row before.
    for (const Case &c : cases) {
        QListWidget list;
        TFileDropTarget target(&list, c.kind);
        QStringList handled;
        int projects = 0;
        target.OnDrop = [&](const QStringList &files) { handled = files; };
        // No row holds a project file, so this counter must stay at 0; ordinary drops must never
        // take the project path.
        target.OnProjectDrop = [&](const QStringList &) { return ++projects > 0; };
        auto mime = Mime(c.files);
        const QString label = QString("%1: %2").arg(c.kind).arg(c.files.join(","));
        // A list gets its drags on the viewport.
        EXPECT_EQ(DragAccepted(list.viewport(), mime.get()), c.accepted) << label.toStdString();
        // The drop must agree with the enter. For a mixed drag such as {png, text}, both are
        // accepted and only png reaches OnDrop.
        EXPECT_EQ(Drop(list.viewport(), mime.get()), c.accepted) << label.toStdString();
        EXPECT_EQ(handled, c.handled) << label.toStdString();
        EXPECT_EQ(projects, 0);
    }
}

TEST_F(DropTargetTest, ASingleProjectFileOpensTheProjectOnEveryTarget)
{
    const QString project = File("demo.vylp-flash"), other = File("x.vylp-flash"), text = File("t.txt");
    // One project file counts as a project drop; two project files, or a file of another type, do
    // not.
    EXPECT_TRUE(IsSingleProjectDrop({project}));
    EXPECT_FALSE(IsSingleProjectDrop({project, other}));
    EXPECT_FALSE(IsSingleProjectDrop({text}));
    // Includes dt_projectOnly, which refuses a lone text file, and kinds whose own types exclude
    // the project extension; a single project file must still be taken by each of them.
    for (int kind : {int(dt_projectOnly), int(dt_images), int(dt_fonts), int(dt_messageText)}) {
        QListWidget list;
        TFileDropTarget target(&list, kind);
        int handled = 0;
        QStringList projects;
        target.OnDrop = [&](const QStringList &) { ++handled; };
        target.OnProjectDrop = [&](const QStringList &files) {
            projects << files;
            return true;
        };
        auto single = Mime({project});
        EXPECT_TRUE(DragAccepted(list.viewport(), single.get())) << kind;
        EXPECT_TRUE(Drop(list.viewport(), single.get())) << kind;
        EXPECT_EQ(projects, QStringList{project});
        // A project drop goes only to OnProjectDrop; OnDrop is never called for it.
        EXPECT_EQ(handled, 0);
        // Two project files are no project drop.
        auto two = Mime({project, other});
        EXPECT_FALSE(DragAccepted(list.viewport(), two.get())) << kind;
    }
}

TEST_F(DropTargetTest, AnEditorTakesFileDropsFirstAndKeepsItsTextDrops)
{
    const QString cmd = File("c.txt");
    QPlainTextEdit editor;
    // The target sits on a QPlainTextEdit, which has its own drag handling. The test checks that
    // text still reaches the editor and that files reach the target.
    TFileDropTarget target(&editor, dt_commands);
    QStringList handled;
    target.OnDrop = [&](const QStringList &files) { handled = files; };
    // Shown and events drained, so the editor's viewport is live before events are sent to it.
    editor.show();
    RunEvents();

    // Text goes to the editor as always.
    QMimeData text;
    text.setText(QStringLiteral("abc"));
    EXPECT_TRUE(DragAccepted(editor.viewport(), &text));
    EXPECT_TRUE(handled.isEmpty());

    // A file is the target's, and never pasted as a path.
    auto file = Mime({cmd});
    EXPECT_TRUE(DragAccepted(editor.viewport(), file.get()));
    EXPECT_TRUE(Drop(editor.viewport(), file.get()));
    EXPECT_EQ(handled, QStringList{cmd});
    EXPECT_TRUE(editor.toPlainText().isEmpty());

    // Two files are refused, and the editor does not take them either.
    auto two = Mime({cmd, File("d.txt")});
    // dt_commands takes exactly one file, so two are refused and the editor must not accept them
    // either.
    EXPECT_FALSE(DragAccepted(editor.viewport(), two.get()));

    // Switched off, the target lets the editor decide.
    target.SetEnabled(false);
    handled.clear();
    // The drop's result is left unchecked, since it is the editor's choice; the only requirement
    // is that OnDrop is not called while the target is disabled.
    Drop(editor.viewport(), file.get());
    EXPECT_TRUE(handled.isEmpty());
}

TEST_F(DropTargetTest, AnInstalledImageTestDecides)
{
    const QString gif = File("a.gif"), vyi = File("b.vyi");
    QListWidget list;
    TFileDropTarget target(&list, dt_images);
    // The hook is static and replaces the extension rule for every target. With it installed, only
    // the .vyi file passes, even though .gif is an image type.
    TFileDropTarget::ImageFileTest = [](const QString &path) { return path.endsWith(".vyi"); };
    EXPECT_EQ(target.AcceptedFiles({gif, vyi}), QStringList{vyi});
    // Reset to nullptr, because a static hook left in place would change the image rule for every
    // later test; with no hook both files pass.
    TFileDropTarget::ImageFileTest = nullptr;
    EXPECT_EQ(target.AcceptedFiles({gif, vyi}), (QStringList{gif, vyi}));
}

// ------------------------------------------------------------- code pages

class CodePageRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh registry, installed globally, with the recents section erased, so that recents
        // stored by earlier runs cannot fill the selectors.
        registry_ = std::make_unique<TMyRegistry>();
        SetMyRegistry(registry_.get());
        registry_->EraseSection("ComboBoxRecents");
        macro = new TOfficeSelector(&bar);
        // The object names are the keys the recents are stored under; the last test reads
        // "MacroCodePageAOS" back from the registry.
        macro->setObjectName("MacroCodePageAOS");
        message = new TOfficeSelector(&bar);
        message->setObjectName("MessageCodePageAOS");
        unicode = new TGlowButton(&bar);
        unicode->setObjectName("MessageUnicodeAGB");
        // Each selector's callback records the pages passed on, so tests can see which changes
        // reach the owner and which are swallowed.
        rules.AddSelector(macro, TCodePageSelectorRules::csMacro, [this](int page) { macroPages << page; });
        rules.AddSelector(message, TCodePageSelectorRules::csMessage, [this](int page) { messagePages << page; });
        rules.SetUnicodeButton(unicode);
        // Records each on/off value sent for wheel redirection, in order.
        MainFormMessages::SetHandler(TMainFormMessage::MouseWheelRedirect, [this](int on) { wheel << on; });
        MainFormMessages::SetClosing(false);
    }
    void TearDown() override
    {
        // Both lambdas capture this fixture, which dies after the test, so the handler and the
        // global registry are cleared here.
        MainFormMessages::SetHandler(TMainFormMessage::MouseWheelRedirect, nullptr);
        SetMyRegistry(nullptr);
    }
    // Selects the page as a user would, through the selector's choice.
    static void Choose(TOfficeSelector *selector, int page)
    {
        // ASSERT inside a void helper only returns from the helper. SelectCodePage alone passes
        // nothing on (see ShowPage below), so OnSelect is called as a user's choice would call it.
        ASSERT_TRUE(SelectCodePage(selector, page));
        selector->OnSelect(selector, selector->ItemIndex());
    }

    std::unique_ptr<TMyRegistry> registry_;
    QWidget bar;
    // Owned by bar, which deletes them; these pointers only refer to them.
    TOfficeSelector *macro = nullptr;
    TOfficeSelector *message = nullptr;
    TGlowButton *unicode = nullptr;
    // Declared after bar, so it is destroyed before the selectors it was given.
    TCodePageSelectorRules rules;
    QList<int> macroPages, messagePages, wheel;
};

TEST_F(CodePageRulesTest, ChangesPassOnlyOutsideTheSetUpAndAbove0)
{
    // Filling the selectors and selecting the ANSI page happen here, before any callback counts.
    rules.PrepareSelectors();
    // Filling and selecting the ANSI page at the show passes nothing on.
    EXPECT_TRUE(macroPages.isEmpty());
    EXPECT_EQ(GetSelectedCodePage(macro), GetAnsiCodePage());
    Choose(macro, 1250);
    EXPECT_EQ(macroPages, QList<int>{1250});
    // A text without a number is page 0: ignored.
    macro->SetText("Unicode");
    // Index -1 with text that holds no number: the page reads as 0, and 0 is not passed on.
    macro->OnSelect(macro, -1);
    EXPECT_EQ(macroPages, QList<int>{1250});
    // The owner shows an item's page without passing it back.
    rules.ShowPage(TCodePageSelectorRules::csMacro, 1252);
    EXPECT_EQ(GetSelectedCodePage(macro), 1252);
    EXPECT_EQ(macroPages, QList<int>{1250});
}

TEST_F(CodePageRulesTest, UnicodeStandsFor65001AndBlocksTheMessageSelector)
{
    rules.PrepareSelectors();
    Choose(message, 1251);
    EXPECT_EQ(messagePages, QList<int>{1251});
    // Pressing the button passes 65001 at once, and the message selector itself falls back to the
    // ANSI page.
    unicode->click();
    ASSERT_TRUE(rules.IsUnicodeDown());
    EXPECT_EQ(messagePages, (QList<int>{1251, 65001}));
    EXPECT_EQ(GetSelectedCodePage(message), GetAnsiCodePage());
    // Another page chosen while "Unicode" is down changes nothing.
    Choose(message, 1250);
    EXPECT_EQ(messagePages, (QList<int>{1251, 65001}));
    // Released: the selector's page.
    unicode->click();
    EXPECT_FALSE(rules.IsUnicodeDown());
    EXPECT_EQ(messagePages, (QList<int>{1251, 65001, 1250}));
    // The macro selector never heeds the button.
    unicode->click();
    Choose(macro, 1250);
    EXPECT_EQ(macroPages, QList<int>{1250});
}

TEST_F(CodePageRulesTest, EnteringAndLeavingSwitchTheWheelAndRecentsRoundTrip)
{
    rules.PrepareSelectors();
    // Entering sends 0 and leaving sends 1 for wheel redirection. The test drains events before
    // checking, so these may arrive queued.
    macro->OnEnter(macro);
    macro->OnExit(macro);
    RunEvents();
    EXPECT_EQ(wheel, (QList<int>{0, 1}));

    Choose(macro, 1250);
    Choose(macro, 1257);
    // Writes each selector's recent pages to the recents section, under the selector's object
    // name.
    rules.StoreRecents();
    EXPECT_FALSE(registry_->ReadString("MacroCodePageAOS", "", "ComboBoxRecents").isEmpty());

    // A new set of selectors gets them back at its show.
    QWidget other;
    auto *again = new TOfficeSelector(&other);
    again->setObjectName("MacroCodePageAOS");
    // A second rule set, with a selector of the same object name, reads the stored recents back in
    // PrepareSelectors.
    TCodePageSelectorRules fresh;
    fresh.AddSelector(again, TCodePageSelectorRules::csMacro, [](int) {});
    fresh.PrepareSelectors();
    const QStringList recent = again->Recent();
    ASSERT_GE(recent.size(), 2);
    // Each recent entry begins with its page number followed by a space; that is what this check
    // relies on.
    EXPECT_TRUE(recent.join("|").contains("1250 ")) << recent.join("|").toStdString();
    EXPECT_TRUE(recent.join("|").contains("1257 ")) << recent.join("|").toStdString();
}

} // namespace
