// The class list and documentation pages made from a library's sources.
#include "foundation/TextFunctions.h"
#include "java/editor/text/JavaCompletion.h"
#include "tests/java/JavaLibraryFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(JavaLibraryIndex, ListAndPagesOfAFixtureLibrary)
{
    QTemporaryDir dir;
    // The fixture writes the class list under JavaLib and the pages under Help inside dir, then
    // returns the index it wrote. The reads below go to those files, so dir must outlive them; the
    // whole folder is removed when dir goes out of scope.
    const TJavaLibraryIndex index = javatest::MakeFixtureClassList(dir.path());
    // Files in path order (hw, vyla/Display, vyla/io); hidden and private
    // members stay out.
    EXPECT_EQ(index.lines, QStringList({
                               "hw;package;hw;",
                               "hw.Led;class;hw.Led;;;;",
                               "hw.Led.count;field;hw.Led.count;int;static;;",
                               "hw.Led.on(int index, boolean bright);method;hw.Led.on;void;;;",
                               "vyla;package;vyla;",
                               "vyla.Display;class;vyla.Display;;;final;",
                               "vyla.Display.WIDTH;field;vyla.Display.WIDTH;int;static;final;",
                               "vyla.Display.Display(int mode);constructor;vyla.Display.Display;Display;;;",
                               "vyla.Display.getPixel(int x, int y);method;vyla.Display.getPixel;int;static;final;",
                               "vyla.Display.setPixel(int x, int y);method;vyla.Display.setPixel;void;;;",
                               "vyla.io;package;vyla.io;",
                               "vyla.io.Port;class;vyla.io.Port;;;;",
                               "vyla.io.Port.read(int address, int count);method;vyla.io.Port.read;int;;;",
                           }));
    QFile list(dir.path() + "/JavaLib/ClassList.txt");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray bytes = list.readAll();
    // Checks the bytes on disk, not only the parsed lines: entries are separated by CR LF, and the
    // file opens with the first package entry.
    EXPECT_TRUE(bytes.startsWith("hw;package;hw;\r\nhw.Led;class;"));
    // Reading the written file back through LoadTextFile and ParseClassList must give the same
    // lines in the same order.
    EXPECT_EQ(ParseClassList(LoadTextFile(list.fileName())), index.lines);

    // A name beyond ASCII reads back as written: the list's writer and its
    // reader share the ANSI code page.
    TJavaLibraryIndex latin;
    // One method entry whose name and parameter hold characters outside ASCII. It is written to
    // folders of its own, so the fixture's list and pages stay as they are.
    latin.lines = QStringList({QString::fromUtf8("vyla.Display.fl\u00e4che(int \u00b5s);method;vyla.Display.fl\u00e4che;void;;;")});
    QString latinError;
    ASSERT_TRUE(WriteJavaLibraryIndex(latin, dir.path() + "/Latin/ClassList.txt", dir.path() + "/LatinHelp", latinError))
        << latinError.toStdString();
    EXPECT_EQ(ParseClassList(LoadTextFile(dir.path() + "/Latin/ClassList.txt")), latin.lines);

    // Every entry but a field has its page where the lookup looks, and
    // the page carries the doc comment.
    int pages = 0;
    for (const QString &line : index.lines) {
        QString folder, page;
        // For an entry without a page, CompletionDocumentationPage returns false and the entry is
        // skipped. Otherwise it fills folder and page, which are joined below with no separator
        // and given the .htm ending.
        if (!CompletionDocumentationPage(line, folder, page))
            continue;
        ++pages;
        QFile f(dir.path() + "/Help/" + folder + page + ".htm");
        EXPECT_TRUE(f.exists()) << line.toStdString();
    }
    // Thirteen entries less the two fields, hw.Led.count and vyla.Display.WIDTH, leave 11: the
    // packages, the classes, the constructor and the methods each have a page.
    EXPECT_EQ(pages, 11);
    QFile display(dir.path() + "/Help/JavaDocumentation/vyla/Display/class-summary.htm");
    ASSERT_TRUE(display.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(display.readAll());
    // The apostrophe may be written as an HTML character reference or as it is; either form
    // passes.
    EXPECT_TRUE(page.contains("The panel&#39;s display.") || page.contains("The panel's display.")) << page.toStdString();
    EXPECT_TRUE(page.contains("public final class Display"));
    QFile pixel(dir.path() + "/Help/JavaDocumentation/vyla/Display/getPixel.htm");
    ASSERT_TRUE(pixel.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(pixel.readAll()).contains("Reads one pixel."));

    // An unwritable place is reported, not ignored.
    QString error;
    // A plain file named blocked takes the place where the list's folder would have to be, so
    // writing blocked/ClassList.txt cannot succeed; the call must return false and fill error.
    QFile blocker(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(WriteJavaLibraryIndex(index, dir.path() + "/blocked/ClassList.txt", dir.path() + "/Help", error));
    EXPECT_FALSE(error.isEmpty());
}
