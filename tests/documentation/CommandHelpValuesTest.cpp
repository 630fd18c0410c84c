// The values each command's help gives for its parameters: what the
// parameter table holds (range and the bounds' texts with their units, the
// named values and bits, the forms of a reference), on the generated help
// pages and in both command references.
#include "command_reference/vocabulary/VocabularyTables.h"
#include "documentation/gen/CommandDocuments.h"
#include "documentation/gen/ParameterHelp.h"
#include "foundation/HelpCatalogue.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString Docs() { return DocumentationFolder(vylatest::ProgramDir()); }

QString ReadPage(const QString &title)
{
    QFile f(Docs() + QStringLiteral("Help/") + HelpPagePath(HelpKindPlain, title, QString()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Row(const QString &name, const QString &type, const QString &values)
{
    return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
        .arg(name.toHtmlEscaped(), type.toHtmlEscaped(), values.toHtmlEscaped());
}

// The text of a PDF document, one blank between words, the font's
// ligatures as their letters and without the page numbers, so that an
// entry reads on across a page break; empty without pdftotext.
QString PdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("\\n\\d+\\s*\\f")), QStringLiteral(" "))
        .normalized(QString::NormalizationForm_KC)
        .simplified();
}

QString Letters(const QString &code)
{
    QString letters;
    for (const QChar ch : code)
        if (ch.unicode() >= 0x21 && ch.unicode() <= 0x7E)
            letters += ch;
    return letters;
}

// The parameter's values, each kind of table entry once.
TEST(CommandHelpValues, EachParameterGivesTheValuesTheTableHolds)
{
    const struct {
        char16_t key;
        const char *previous;
        std::vector<TParameterHelp> expected;
    } cases[] = {
        {0x9A, "", {{"thickness", "byte", "1 ... 64"}}},
        {0x9C, "", {{"mode", "byte", "0 = Off, 1 = On, 2 = Blink, 3 = Fade Out"}}},
        // A bound of the controller with its unit.
        {0x9D, "", {{"period", "byte", "1 ... 255 (units of 10ms)"}}},
        // A bound with its own text before the range.
        {0xE5, "", {{"field_idx", "byte", "-1 = next free / touch field index (max. 63)"}}},
        // Masks in hexadecimal.
        {0xCF, "", {{"out_mask", "word", "0x0000 ... 0xFFFF"}}},
        {0x10C, "", {{"x_offset", "byte", "-100 ... 100"}}},
        {0xC9, "", {{"baud", "long", "300 ... 921600"}}},
        {0x92, "", {{"color_value", "color", "0 ... 16777215: red + green \u00D7 256 + blue \u00D7 65536"}}},
        {0x91, "", {{"on_off", "bool", "0 = off, 1 = on"}}},
        {0x109,
         "",
         {{"mode", "bits",
           "bit 1 (2) = Drop shadow, bit 3 (8) = Filled with background color, bit 4 (16) = Use foreground color "
           "for filling, bit 5 (32) = Filled with current fill pattern, bit 6 (64) = Draw without frame, bit 7 "
           "(128) = Alpha blending for shadow only; the value is the sum of the bits set"}}},
        // A list counted by the parameter before it.
        {0xB7, "no_of_pixels", {{"p0 ...", "word", "0 ... 65535 per pixel, as many words as no_of_pixels says"}}},
        {0x94, "", {{"string", "string", "text, ended by a zero byte"}}},
        // A reference in each of its forms.
        {0xC4,
         "",
         {{"graphic_index", "word", "0 ... max. graphic index"},
          {"graphic_name", "by_name", "the name of a graphic of the project, in place of graphic_index"},
          {"graphic_filename", "by_file", "the name of a graphic file, in place of graphic_index"}}},
        {0xF6,
         "",
         {{"macro_index", "word", "0 ... max. macro index (-1 = none)"},
          {"macro_name", "by_name", "the name of a macro of the project, in place of macro_index"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.key));
        const std::vector<TParameterHelp> rows = ParameterHelp(c.key, QString::fromUtf8(c.previous));
        ASSERT_EQ(rows.size(), c.expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].name, c.expected[i].name);
            EXPECT_EQ(rows[i].type, c.expected[i].type);
            EXPECT_EQ(rows[i].values, c.expected[i].values);
        }
    }
    EXPECT_TRUE(ParameterHelp(0x20).empty());
}

// Every generated command page names each parameter with its type and
// values, as the table gives them.
TEST(CommandHelpValues, EveryCommandPageFillsTheValuesOfEachParameter)
{
    EXPECT_TRUE(ReadPage("Set Line Thickness").contains(Row("thickness", "byte", "1 ... 64")))
        << ReadPage("Set Line Thickness").toStdString();
    EXPECT_TRUE(ReadPage("Set Backlight Mode").contains(Row("mode", "byte", "0 = Off, 1 = On, 2 = Blink, 3 = Fade Out")));
    const QString graphic = ReadPage("Display Local Graphic");
    for (const char *name : {"graphic_index", "graphic_name", "graphic_filename"})
        EXPECT_TRUE(graphic.contains(QStringLiteral("<tr><td>%1</td>").arg(QLatin1String(name)))) << name;

    const QRegularExpression row(QStringLiteral("<tr><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td></tr>"));
    int pages = 0, parameters = 0;
    for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i) {
        const QString title = QString::fromUtf16(CommandTable[i].description);
        const QString page = ReadPage(title);
        ASSERT_FALSE(page.isEmpty()) << title.toStdString();
        ++pages;
        for (const TParameterHelp &p : CommandParameterHelp(QString::fromUtf16(CommandTable[i].code))) {
            ++parameters;
            EXPECT_FALSE(p.values.isEmpty()) << title.toStdString() << ": " << p.name.toStdString();
            EXPECT_TRUE(page.contains(Row(p.name, p.type, p.values))) << title.toStdString() << ": " << p.name.toStdString();
        }
        for (auto m = row.globalMatch(page); m.hasNext();) {
            const auto match = m.next();
            EXPECT_FALSE(match.captured(3).isEmpty()) << title.toStdString() << ": " << match.captured(1).toStdString();
        }
    }
    EXPECT_GT(pages, 200);
    EXPECT_GT(parameters, 300);
}

// Both command references carry the same values under each of their
// commands.
TEST(CommandHelpValues, BothCommandReferencesCarryTheValues)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed: the documents' text is not read";
    for (const TCommandDocument &document : CommandDocuments()) {
        SCOPED_TRACE(document.fileName.toStdString());
        const QString text = PdfText(Docs() + document.fileName);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains(QStringLiteral("ALT Set Line Thickness thickness (byte): 1 ... 64"))) << text.left(2000).toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("CB Set Backlight Mode mode (byte): 0 = Off, 1 = On, 2 = Blink, 3 = Fade Out")));
        int checked = 0;
        for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i) {
            const QString code = QString::fromUtf16(CommandTable[i].code);
            if (!DocumentHoldsCommand(document, Letters(code)))
                continue;
            QString entry = Letters(code) + QLatin1Char(' ') + QString::fromUtf16(CommandTable[i].description).simplified();
            for (const TParameterHelp &p : CommandParameterHelp(code))
                entry += QStringLiteral(" %1 (%2): %3").arg(p.name, p.type, p.values).normalized(QString::NormalizationForm_KC);
            EXPECT_TRUE(text.contains(entry)) << entry.toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 100);
    }
}

} // namespace
