// The developers' tools on real tabs, offscreen: the HTML export of a
// selection into a new tab, the clipboard and the IDE's private folder,
// and the native-function tool over a "Debug.ini" and its three files
// with the real input box.
#include "java/editor/JavaTab.h"
#include "java/ide/JavaDeveloperTools.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "tests/java/debugger/WhenModal.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocale>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Declaration order carries the setup: the temporary folder and core exist before the IDE is built
// on core and host, the tools take the IDE, and the destructor body deletes the IDE while host is
// still alive. ui records every message text, so a test can check that nothing was said.
struct ToolsFixture {
    QTemporaryDir dir;
    TJavaIDECore core;
    QWidget host;
    TJavaIDE *ide = new TJavaIDE(core, &host);
    TJavaDeveloperTools *tools = new TJavaDeveloperTools(*ide);
    vylatest::AnsweringUserInteraction ui;
    ToolsFixture()
    {
        host.resize(900, 600);
        ide->Site()->resize(900, 600);
        ide->Site()->show();
        host.show();
        // Pointing programFolder at the temporary folder is what lets the tools find Debug.ini
        // there and resolve its relative ClassLinker path beside it.
        tools->programFolder = dir.path();
    }
    ~ToolsFixture() { delete ide; }
    // Creates or truncates the file and returns its full path; a failed open is not checked, so
    // the file would just stay empty.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // An unreadable or absent file yields the text (missing), which no expected content equals, so
    // a vanished file fails the comparison instead of matching an empty one.
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};

} // namespace

TEST(JavaDeveloperTools, HtmlExportOfASelectionGoesToANewTabAndTheClipboard)
{
    ToolsFixture f;
    const QString source = f.Write("Main.java", "public class Main {\r\n\tint x = 1; // one\r\n}\r\n");
    TJavaTab *tab = f.ide->Tabs()->OpenJavaTab(source);
    TSyntaxMemo *memo = tab->GetMemo();
    // Seeding the clipboard lets the failing cases show that an export which writes nothing leaves
    // the clipboard untouched.
    QApplication::clipboard()->setText("before");

    // Nothing selected: no file, no tab, the clipboard as it was.
    const QString path = f.tools->HtmlExportPath();
    QFile::remove(path);
    EXPECT_FALSE(f.tools->ExportSelectionToHtml());
    EXPECT_EQ(f.ide->Tabs()->Tabs().size(), 1u);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_FALSE(QFileInfo::exists(path));

    memo->SetSelection(memo->LineStartPos(1), memo->LineStartPos(2) - memo->LineStartPos(1));
    ASSERT_TRUE(f.tools->ExportSelectionToHtml());
    ASSERT_EQ(f.ide->Tabs()->Tabs().size(), 2u);
    TJavaTab *shown = f.ide->Tabs()->GetActiveJavaTab();
    ASSERT_NE(shown, tab);
    EXPECT_TRUE(shown->IsUntitled());
    const QString fragment = shown->GetMemo()->Text();
    EXPECT_EQ(QApplication::clipboard()->text(), fragment);
    // The tab became three blanks, and the Java colouring is in the spans.
    EXPECT_TRUE(fragment.startsWith("<p class=\"code_example\">\r\n   <span id=\"Reserved_word\">int</span> "))
        << fragment.toStdString();
    EXPECT_TRUE(fragment.contains("<span id=\"Number\">1</span>"));
    EXPECT_TRUE(fragment.contains("<span id=\"Comment\">// one</span><br>\r\n"));
    EXPECT_TRUE(fragment.endsWith("</p>"));
    EXPECT_FALSE(fragment.contains('\t'));

    // The whole document lies in the IDE's own folder, closed to others.
    const QByteArray written = ToolsFixture::Read(path);
    EXPECT_TRUE(written.startsWith("<!DOCTYPE HTML PUBLIC")) << written.constData();
    EXPECT_TRUE(written.endsWith("</body></html>"));
    // GetTempFolder ends with a slash, hence the one appended to the directory path.
    EXPECT_EQ(QFileInfo(path).absolutePath() + "/", f.core.Project().GetTempFolder());
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    // After masking the permission bits only the owner's read, write and search bits may be set.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(f.ui.texts.isEmpty());

    // A file that cannot be written is said, and nothing else happens.
    QFile::remove(path);
    // A directory of the same name makes the file impossible to open for writing.
    ASSERT_TRUE(QDir().mkdir(path));
    QApplication::clipboard()->setText("before");
    // The original tab still holds the line selection, so this export fails only because of the
    // path, not for lack of a selection.
    f.ide->Tabs()->SelectTab(tab);
    EXPECT_FALSE(f.tools->ExportSelectionToHtml());
    ASSERT_EQ(f.ui.texts.size(), 1);
    // The recorded text puts a form feed between the box title and its message.
    EXPECT_TRUE(f.ui.texts[0].startsWith("HTML Export\fCouldn't write the file \"" + path + "\"."))
        << f.ui.texts[0].toStdString();
    EXPECT_EQ(f.ide->Tabs()->Tabs().size(), 2u);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    QDir().rmdir(path);
}

TEST(JavaDeveloperTools, NativeFunctionToolAppendsToTheThreeFilesOfDebugIni)
{
    ToolsFixture f;
    const QString declaration = f.Write("natives.h", "// old\r\n");
    const QString pointers = f.Write("natives.c", "");
    const QString control = f.Write("ClassLinker.control", "x/Y.z\r\n");
    // Two paths as they stand, one beside the program.
    f.Write("Debug.ini", QStringLiteral("[Files]\r\nDeclaration=%1\r\nFunction=%2\r\nClassLinker=ClassLinker.control\r\n")
                             .arg(declaration, pointers)
                             .toUtf8());
    // Fixing Today makes the dated comment predictable; the expected comment uses the system
    // locale's short date format, so the check holds under any locale.
    f.tools->Today = [] { return QDate(2026, 12, 15); };
    const QByteArray comment =
        "\r\n// new functions " + QLocale::system().toString(QDate(2026, 12, 15), QLocale::ShortFormat).toUtf8() + "\r\n";

    QString caption, label;
    // The handler runs once the input box is modal, records its caption and label, and answers
    // with two names separated by a comma and a blank.
    dbgtest::WhenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QInputDialog *>(modal);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        label = box->labelText();
        box->setTextValue("comm.I2C.write, comm.I2C.read");
        box->accept();
    });
    EXPECT_TRUE(f.tools->AddNativeFunctions());
    EXPECT_EQ(caption, "Native functions (e.g. comm.I2C.write, comm.I2C.read)");
    EXPECT_EQ(label, "Native function names: ");
    // Each name becomes a C identifier with its dots turned into underscores in the declaration
    // and pointer files, while the control file keeps the last dot and turns the others into
    // slashes: comm.I2C.write gives comm_I2C_write and comm/I2C.write. Existing contents stay in
    // front of the dated comment.
    QByteArray expected[] = {
        "// old\r\n" + comment +
            "int16 comm_I2C_write(int32 param[], int32 *retval);\r\nint16 comm_I2C_read(int32 param[], int32 *retval);\r\n",
        comment + "comm_I2C_write,\r\ncomm_I2C_read,\r\n",
        "x/Y.z\r\n" + comment + "comm/I2C.write\r\ncomm/I2C.read\r\n",
    };
    const QString files[] = {declaration, pointers, control};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ToolsFixture::Read(files[i]), expected[i]) << i;

    // Cancel: the dated comment alone.
    dbgtest::WhenModal([](QWidget *modal) {
        // The cast guards against any other modal window; only the input box is answered with a
        // rejection.
        if (auto *box = qobject_cast<QInputDialog *>(modal)) {
            box->setTextValue("ignored.Name.x");
            box->reject();
        }
    });
    // A cancelled box still counts as success and appends the dated comment with no names after
    // it.
    EXPECT_TRUE(f.tools->AddNativeFunctions());
    for (int i = 0; i < 3; ++i) {
        expected[i] += comment;
        EXPECT_EQ(ToolsFixture::Read(files[i]), expected[i]) << i;
    }

    // One file missing: nothing anywhere, and no file made; the same
    // without "Debug.ini".
    f.tools->AskNativeNames = [](QString &answer) {
        // Replacing AskNativeNames answers without any box, so these failing runs show no modal
        // window at all.
        answer = "a.B.c";
        return true;
    };
    // With one of the three files gone the tool fails before writing to any of them, and it does
    // not create the missing one.
    QFile::remove(control);
    EXPECT_FALSE(f.tools->AddNativeFunctions());
    EXPECT_FALSE(QFileInfo::exists(control));
    // Without Debug.ini it fails too, even though all three files exist again.
    QFile::remove(f.dir.filePath("Debug.ini"));
    f.Write("ClassLinker.control", "");
    EXPECT_FALSE(f.tools->AddNativeFunctions());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ToolsFixture::Read(files[i]), expected[i]) << i;
    EXPECT_EQ(ToolsFixture::Read(control), "");
    EXPECT_TRUE(f.ui.texts.isEmpty()) << "nothing is said";
}
