// The editor's class templates, filled in as the Java App tree fills them for
// a new App or a new class, compile with javac against the class library,
// link, and run on the VM to the program's normal end, in both sets.
#include "java/editor/text/JavaTemplates.h"
#include "tests/java/vm/VmFixture.h"

using namespace vmtest;

namespace {

const char *kEnded = "Notify - Initialising VM\r\nNotify - Starting Java app\r\n";

// A template's text as a new class file holds it: inserted at the start of
// an empty editor, every "ClassName" replaced by the file's class name.
QString ClassFile(TJavaTemplateSet set, const QString &templateName, const QString &className)
{
    const TJavaTemplate *t = FindJavaTemplate(set, templateName);
    EXPECT_NE(t, nullptr) << templateName.toStdString();
    if (!t)
        return QString();
    return IndentJavaTemplate(*t, 1, 4).replace(QStringLiteral("ClassName"), className);
}

// A statement template as typed at the start of a line inside a method,
// with `filling` where its caret goes.
QString Statement(TJavaTemplateSet set, const QString &name, const QString &filling = QString())
{
    const TJavaTemplate *t = FindJavaTemplate(set, name);
    EXPECT_NE(t, nullptr) << name.toStdString();
    if (!t)
        return QString();
    int caret = -1;
    QString text = IndentJavaTemplate(*t, 9, 4, &caret);
    if (!filling.isEmpty() && caret >= 0)
        text.insert(caret, filling);
    return text;
}

struct TemplateApp {
    const char *what;
    std::map<QString, QString> sources;
    std::string mainClass;
    // A line the program prints before its end; empty for none.
    std::string prints;
};

std::vector<TemplateApp> AppsOf(TJavaTemplateSet set)
{
    std::vector<TemplateApp> apps;
    // New Java App: the Application Class under the name the user gave it,
    // and the Main Class whose "App" names that class.
    QString main = ClassFile(set, "MainClass", "MainClass");
    main.replace(QStringLiteral("App"), QStringLiteral("Blinker"));
    apps.push_back({"new App", {{"Blinker.java", ClassFile(set, "AppClass", "Blinker")}, {"MainClass.java", main}},
                    "MainClass", "Hello from the Vyla panel\r\n"});
    // New empty App: the Main Class with an empty main.
    apps.push_back({"new empty App", {{"MainClass.java", ClassFile(set, "MainClassEmpty", "MainClass")}}, "MainClass", ""});
    // New classes beside it, and the statement templates in a method body.
    QString body = ClassFile(set, "MainClassEmpty", "Start");
    const QString statements = QStringLiteral("\t\tnew Helper();\r\n\t\t") + Statement(set, "if") + QStringLiteral("\r\n\t\t") +
                               Statement(set, "for") + QStringLiteral("\r\n\t\t") + Statement(set, "try", QStringLiteral("new Ticker().run();")) +
                               QStringLiteral("\r\n");
    const qsizetype at = body.indexOf(QStringLiteral("{      \r\n")) + 9;
    body.insert(at, statements);
    apps.push_back({"new classes and statements",
                    {{"Start.java", body}, {"Helper.java", ClassFile(set, "Class", "Helper")},
                     {"Ticker.java", ClassFile(set, "AppClass", "Ticker")}},
                    "Start", "Hello from the Vyla panel\r\n"});
    return apps;
}

} // namespace

TEST(VmTemplates, EveryClassTemplateBuildsAndRunsToItsEnd)
{
    for (const TJavaTemplateSet set : {TJavaTemplateSet::Family, TJavaTemplateSet::Branded}) {
        for (const TemplateApp &a : AppsOf(set)) {
            const std::string label =
                std::string(a.what) + (set == TJavaTemplateSet::Family ? " (family set)" : " (branded set)");
            VmApp app;
            const Linked l = app.Build(a.sources, a.mainClass);
            ASSERT_EQ(l.error, "") << label;
            const RunResult r = RunVm(l.image);
            EXPECT_EQ(r.console, std::string(kEnded) + a.prints + "\r\nProgram has ended\r\n") << label;
        }
    }
}
