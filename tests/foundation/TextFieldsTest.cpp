/*
 * Tests field splitting with CountWStrFields and GetWStrField. They split text at a separator,
 * trim each field and by default treat double quotes as grouping, so a separator inside quotes is
 * kept. With plainQuotes true the quotes are ordinary characters. TrimWStr either returns a
 * trimmed copy or trims its argument in place.
 */
#include "foundation/TextFields.h"

#include <gtest/gtest.h>

#include <QStringList>


TEST(TextFields, SplitsAsTheDebugFilesAreWritten)
{
    struct Case {
        QString text;
        char separator;
        bool plainQuotes;
        QStringList fields; // every field, trimmed
    };
    // Blank or empty text has no fields, but empty fields between or after separators count, so
    // "a;;b;" has four.
    const Case cases[] = {
        {"key = value", '=', false, {"key", "value"}},
        {"a;\"b;c\";d", ';', false, {"a", "b;c", "d"}},
        {"a;\"b;c\";d", ';', true, {"a", "\"b", "c\"", "d"}},
        {"   ", ';', false, {}},
        {"", ';', false, {}},
        {"   x", ';', false, {"x"}},
        {"a;;b;", ';', false, {"a", "", "b", ""}},
        {"name\t:x", ':', false, {"name", "x"}},                        // a tab is trimmed
        {QString("name") + QChar(0xA0) + ":x", ':', false,               // U+00A0 is not
         {QString("name") + QChar(0xA0), "x"}},
        {"a;\"b;c;d", ';', false, {"a", "b;c;d"}},                       // unclosed quote: the rest is one field
        {"com/acme/Main.class", '/', false, {"com", "acme", "Main.class"}},
        {"x,\"y,z\"", ',', true, {"x", "\"y", "z\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QChar separator = QLatin1Char(c.separator);
        ASSERT_EQ(CountWStrFields(c.text, separator, c.plainQuotes), c.fields.size());
        for (int i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(GetWStrField(c.text, i, separator, c.plainQuotes), c.fields[i]) << "field " << i;
        // An index past the last field, or a negative one, gives an empty string.
        EXPECT_EQ(GetWStrField(c.text, int(c.fields.size()), separator, c.plainQuotes), QString());
        EXPECT_EQ(GetWStrField(c.text, -1, separator, c.plainQuotes), QString());
    }
}

TEST(TextFields, TrimKeepsOrChangesItsArgument)
{
    // Tab, U+0001, space, CR and LF are cut from both ends. U+00A0 is kept and stops the trim, so
    // the space before it stays.
    QString text = QString("\t ") + QChar(0x01) + "value " + QChar(0xA0) + " \r\n";
    const QString expected = QString("value ") + QChar(0xA0);
    const QString original = text;
    // true leaves the argument as it was, and false writes the trimmed value back into it.
    EXPECT_EQ(TrimWStr(text, true), expected);
    EXPECT_EQ(text, original);
    EXPECT_EQ(TrimWStr(text, false), expected);
    EXPECT_EQ(text, expected);
}

TEST(TextFields, ALongLineIsSplitInOnePass)
{
    // 10,000 fields in 100,000 characters; quoted stretches hold separators.
    QString line;
    // Even fields are "v", 4 digits and "xx" (7 characters). Odd fields are the 5-digit number and
    // ';' inside quotes (8 characters). The line therefore has 84999 characters.
    for (int i = 0; i < 10000; ++i) {
        if (i)
            line += ';';
        line += (i % 2) ? QString("\"%1;\"").arg(i, 5, 10, QChar('0')) : QString("v%1xx").arg(i, 4, 10, QChar('0'));
    }
    ASSERT_GE(line.size(), 70000);
    EXPECT_EQ(CountWStrFields(line, QChar(';'), false), 10000);
    // Field 9999 is odd, so its quotes are stripped and the ';' inside them stays.
    EXPECT_EQ(GetWStrField(line, 9999, QChar(';'), false), QString("09999;"));
    EXPECT_EQ(GetWStrField(line, 9998, QChar(';'), false), QString("v9998xx"));
    // With plain quotes each of the 5000 quoted fields splits in two at its inner ';', giving
    // 15000 fields.
    EXPECT_EQ(CountWStrFields(line, QChar(';'), true), 15000);
}
