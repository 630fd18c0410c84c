// The reporter log: the text a crash report carries as its "Log:" section.
#include "foundation/Dump.h"
#include "platform/crash/CrashLog.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

TEST(CrashLog, OptionsShapeEachLine)
{
    const struct {
        uint32_t options;
        const char *line;
        const char *pattern; // the whole text after one write
    } cases[] = {
        {0, "plain", "^plain\\n$"},
        {0, "ended\n", "^ended\\n$"},
        {0, "", "^\\n$"},
        {0, "two\nlines", "^two\\nlines\\n$"},
        {TCrashLog::Stamped, "stamped", "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: stamped\\n$"},
        {TCrashLog::Stamped | TCrashLog::NoSeconds, "short", "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d: short\\n$"},
        {TCrashLog::NoSeconds, "no stamp", "^no stamp\\n$"},
        {TCrashLog::Off, "dropped", "^$"},
        {TCrashLog::Off | TCrashLog::Stamped, "dropped", "^$"},
    };
    for (const auto &c : cases) {
        TCrashLog log;
        log.SetOptions(c.options);
        log.Write(QString::fromUtf8(c.line));
        // Text returns bytes, which are decoded so the pattern can match them.
        const QString text = QString::fromUtf8(log.Text());
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(text).hasMatch())
            << c.options << " " << c.line << " -> " << text.toStdString();
    }
}

// The rule the log keeps: add the line; once the text passes the capacity,
// only its newer half remains.
QByteArray Model(const QByteArray &before, const QByteArray &line)
{
    // mid(size / 2) keeps the larger half of an odd length; for example, 9 bytes over the limit
    // keep their last 5. The model halves only once per write.
    QByteArray text = before + line;
    if (text.size() > qsizetype(TCrashLog::kCapacity))
        text = text.mid(text.size() / 2);
    return text;
}

TEST(CrashLog, PassingTheCapacityKeepsExactlyTheNewerHalf)
{
    TCrashLog log;
    QByteArray model;
    int halvings = 0;
    for (int i = 0; i < 3000; ++i) {
        // Lines of changing lengths, so that the cuts fall anywhere.
        const QByteArray line = "line " + QByteArray::number(i) + ' ' + QByteArray(i * 37 % 300, char('a' + i % 26));
        const qsizetype before = model.size();
        model = Model(model, line + '\n');
        // A shrinking model marks a halving.
        halvings += model.size() < before ? 1 : 0;
        log.Write(QString::fromLatin1(line));
        // The first divergence stops the test and names the line.
        ASSERT_EQ(log.Text(), model) << "after line " << i;
    }
    EXPECT_GE(halvings, 3);
    EXPECT_LE(log.Text().size(), qsizetype(TCrashLog::kCapacity));
}

TEST(CrashLog, ALineLongerThanTheWholeLogKeepsItsEnd)
{
    TCrashLog log;
    log.Write(QStringLiteral("first"));
    // The line is 1000 bytes over the capacity, so no single halving fits it; only the tail and
    // the bound are checked.
    const QByteArray huge = QByteArray(TCrashLog::kCapacity + 1000, 'x') + "END";
    log.Write(QString::fromLatin1(huge));
    const QByteArray text = log.Text();
    EXPECT_TRUE(text.endsWith("xEND\n"));
    EXPECT_LE(text.size(), qsizetype(TCrashLog::kCapacity));
    EXPECT_FALSE(text.contains("first"));
}

TEST(CrashLog, HalvingNeverSplitsACharacter)
{
    TCrashLog log;
    // 1000 writes force halvings, and because each character is two bytes, a cut at an odd offset
    // would split one.
    const QString line = QString(100, QChar(0x00E9)); // two bytes each
    for (int i = 0; i < 1000; ++i)
        log.Write(line);
    const QByteArray text = log.Text();
    // The text survives a decode and re-encode unchanged only if it is valid UTF-8.
    EXPECT_EQ(QString::fromUtf8(text).toUtf8(), text);
    // A first byte of the form 10xxxxxx would be the middle of a character.
    EXPECT_NE(uint8_t(text.at(0)) & 0xC0, 0x80);
}

TEST(CrashLog, AFrozenLogKeepsItsTextAndTakesNoMoreLines)
{
    TCrashLog log;
    log.Write(QStringLiteral("before"));
    size_t length = 0;
    const char *text = log.Freeze(length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QByteArray(text, qsizetype(length)), QByteArray("before\n"));
    log.Write(QStringLiteral("after"));
    EXPECT_EQ(log.Text(), QByteArray("before\n"));
    // A second look (a second faulting thread) sees the same.
    EXPECT_EQ(log.Freeze(length), text);
}

TEST(CrashLog, TheDebugLogForwardsTheLinesItWrites)
{
    TDump dump(vylatest::MakeScratchDir(QStringLiteral("dump")) + QStringLiteral("/Debug_test.log"));
    dump.Write(QStringLiteral("forwarded to the report"));
    // The check uses contains, because the shared instance may already hold lines from earlier
    // tests.
    EXPECT_TRUE(TCrashLog::Instance().Text().contains("forwarded to the report\n"));
}

} // namespace
