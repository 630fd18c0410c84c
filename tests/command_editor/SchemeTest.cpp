// The syntax schemes as tables of text -> style runs, the lexer's
// incremental restyling, and the styles read back from a real editor.
#include "command_editor/memo/SchemeLexer.h"
#include "command_editor/schemes/SchemeEngine.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QStringList>

namespace {

// "text=Style" per run of equal style names; "-" for no style.
QStringList Segments(const QString &schemeName, const QString &text)
{
    // FindSyntaxScheme gives null for a name it does not know; the helper then returns a one-item
    // list, so the comparison in the caller fails with a readable value instead of dereferencing
    // null.
    const TSyntaxScheme *scheme = FindSyntaxScheme(schemeName);
    if (!scheme)
        return {QStringLiteral("no scheme")};
    const TSchemeEngine engine(*scheme);
    // StyleText gives one style index per UTF-16 unit of the text, or a negative value where no
    // style applies.
    const std::vector<int> styles = engine.StyleText(text);
    QStringList out;
    QString current, name;
    // A negative index has no entry in the scheme's style table, so it is shown as "-".
    auto nameOf = [&](int s) { return s >= 0 ? scheme->styles[size_t(s)].name : QStringLiteral("-"); };
    // Consecutive characters with equal style names are gathered into one run, which is written
    // out when the name changes; "\iTA" styled <CID>, <CID>, Command, Command gives "\i=<CID>" and
    // "TA=Command".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString n = nameOf(styles[size_t(i)]);
        // The i > 0 check keeps the empty run in front of the first character from being written
        // out.
        if (i > 0 && n != name) {
            out << current + QLatin1Char('=') + name;
            current.clear();
        }
        name = n;
        current += text[i];
    }
    // This writes out the last run, which the loop never closes; an empty text gives an empty
    // list.
    if (!current.isEmpty())
        out << current + QLatin1Char('=') + name;
    return out;
}

// These are the names FindSyntaxScheme looks schemes up by; the tests below pass them to Segments,
// RunDigest and the lexer.
const QString kDevice = QStringLiteral("Vyla Commands (Device)");
const QString kMacro = QStringLiteral("Vyla Commands (Macro)");
const QString kMessage = QStringLiteral("Vyla Commands (Message)");
const QString kResponse = QStringLiteral("Vyla Response");

TEST(SchemeTest, EdgeCasesOfTheFourSchemes)
{
    struct Case {
        QString scheme;
        QString text;
        QStringList expected;
    } cases[] = {
        {kDevice, R"(\iTA\0Xjuu)", {R"(\i=<CID>)", "TA=Command", R"(\0=Arg dec (word))", "X=Arg (string)", "juu=Unknown"}},
        {kDevice, R"(\i?TK)", {R"(\i=<CID>)", "?=Command", "TK=Unknown"}},
        {kDevice,
         R"(\iDTText\e[1mmore\0 \iOD\D100)",
         {R"(\i=<CID>)", "DT=Command", "Text=Arg (string)", R"(\e[1m=<ESC>)", "more=Arg (string)",
          R"(\0=Arg dec (byte))", " =Unknown", R"(\i=<CID>)", "OD=Command", R"(\D100=Arg dec (word))"}},
        {kDevice,
         R"(\iSO\2R\ffilename\0)",
         {R"(\i=<CID>)", "SO=Command", R"(\2R=Arg dec (word))", R"(\f=Arg dec (byte))", "filename=Arg (string)",
          R"(\0=Arg dec (byte))"}},
        // A brace inside a string is string text; "\{" starts no comment.
        {kDevice, R"(\iDTa{b\0)", {R"(\i=<CID>)", "DT=Command", "a{b=Arg (string)", R"(\0=Arg dec (byte))"}},
        {kDevice, R"(\iDE\{x)", {R"(\i=<CID>)", "DE=Command", R"(\{x=Unknown)"}},
        {kDevice, "\\iDE {a}b", {R"(\i=<CID>)", "DE=Command", " =Unknown", "{a}=Comment", "b=Unknown"}},
        // Without "}" a comment runs to the end of the text (device)...
        {kDevice, "\\iDE {a\r\n\\iOD", {R"(\i=<CID>)", "DE=Command", " =Unknown", "{a\r\n\\iOD=Comment"}},
        // ...or to the end line of the block (macro).
        {kMacro,
         "#macro_start(0, \"m\", 0)\r\n{a\r\n#macro_end\r\nx",
         // "." takes no line feed: it keeps the default style.
         {"#macro_start(0, \"m\", 0)=Macro", "\r=Unknown", "\n=Default", "{a\r=Comment", "\n=Default",
          "#macro_end\r\n=Macro", "x=Unknown"}},
        {kMessage,
         "#message_start(0, \"m\", 0)\r\nHi\\x41\\0\r\n#message_end",
         {"#message_start(0, \"m\", 0)=Message", "\r=Arg (string)", "\n=Default", "Hi=Arg (string)",
          R"(\x41=Arg dec (byte))", R"(\0=Unknown)", "\r=Arg (string)", "\n=Default", "#message_end=Message"}},
        {kResponse, "[ack][4F][4][ABC][NACK]", {"[ack]=[ACK]", "[4F]=[hexval]", "[4][ABC]=-", "[NACK]=[NACK]"}},
    };
    // SCOPED_TRACE names the text in any failure, because all cases share one loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Segments(c.scheme, c.text), c.expected);
    }
}

TEST(SchemeTest, TheMacroBlockIsWhiteAndTheRestLightGrey)
{
    const TSyntaxScheme *scheme = FindSyntaxScheme(kMacro);
    // ASSERT rather than EXPECT, because every later line dereferences the scheme.
    ASSERT_TRUE(scheme);
    const QString text = QStringLiteral("x\r\n#macro_start(1, \"name\", 0)\r\n\\iDE\r\n#macro_end\r\nrest");
    const TSchemeEngine engine(*scheme);
    std::vector<int> ranges;
    // With a vector passed in, StyleText also fills one range style per character, and -1 where
    // the character lies in no range.
    const std::vector<int> styles = engine.StyleText(text, &ranges);
    const int block = scheme->StyleIndex(QStringLiteral("Macro Block"));
    const int start = int(text.indexOf(QLatin1Char('#')));
    // The range runs from the "#" of "#macro_start" up to, not including, "rest": the CR LF after
    // "#macro_end" is inside it, and the "x" line in front is outside.
    const int rest = int(text.indexOf(QStringLiteral("rest")));
    for (int i = 0; i < int(text.size()); ++i)
        EXPECT_EQ(ranges[size_t(i)], i >= start && i < rest ? block : -1) << i;
    EXPECT_EQ(scheme->styles[size_t(styles[size_t(start)])].name, "Macro");
    EXPECT_EQ(scheme->styles[size_t(block)].back, 0xFFFFFF);
    // The block's background is expected to differ from the default style's, so the text inside
    // the block is drawn on another colour than the rest.
    EXPECT_EQ(scheme->styles[size_t(scheme->defaultStyle)].back, 0xF7F7F7);
    EXPECT_EQ(scheme->styles[size_t(styles[size_t(start)])].fore, 0x000000);
    // Offset 5 is the "{" of "{x}", so StyleNameAt must find the comment that starts there.
    EXPECT_EQ(engine.StyleNameAt(QStringLiteral("\\iDE {x}"), 5), "Comment");
}

TEST(SchemeTest, PatternsAreTranslatedOnce)
{
    // "\h" is a hex digit, not horizontal white space; "\Z" the end.
    EXPECT_TRUE(TranslatePattern(R"(\h{2})").match("aF").hasMatch());
    // With "^" and "$" around it, a blank must not match; that would only happen if "\h" were read
    // as horizontal white space.
    EXPECT_FALSE(TranslatePattern(R"(^\h$)").match(" ").hasMatch());
    // The pattern is lower case and the text upper case, so translated patterns match without
    // regard to case unless they say otherwise.
    EXPECT_TRUE(TranslatePattern(R"(\[ack\])").match("[ACK]").hasMatch());
    // "(?-i)" turns the caseless default off, so "\x" must not match "\X".
    EXPECT_FALSE(TranslatePattern(R"((?-i)\\x)").match(R"(\X)").hasMatch());
    // "(?s)" lets "." cross the line feed, and "\Z" lets a comment without "}" end where the text
    // ends.
    EXPECT_TRUE(TranslatePattern(R"((?s)\{.*?(\}|\Z))").match("{ab\ncd").hasMatch());
    // Longer mnemonics first: "?TM" is one command, "?TK" is "?" and "TK".
    EXPECT_EQ(Segments(kDevice, R"(\i?TM)"), QStringList({R"(\i=<CID>)", "?TM=Command"}));
}

// Every run the engine gives (position, length, style, range style, token
// type) and the open ranges at each line start, folded into one number per
// scheme: pins the whole output over lines that take each rule's branch,
// alone, in pairs (so that every line meets the state another leaves) and
// joined into one text.
quint64 RunDigest(const QString &schemeName)
{
    // 29 texts: each alone, each ordered pair (a text with itself too) and all joined by CR LF
    // give 29 + 841 + 1 = 871 engine runs per scheme.
    static const QStringList lines{
        QStringLiteral(R"(\iTA\0Xjuu)"), QStringLiteral(R"(\iTA\x41\{\i?TK)"), QStringLiteral(R"(\iSr\d65\\z)"),
        QStringLiteral(R"(\iSA\1abc\0\iSw\x1Fq\0)"), QStringLiteral(R"(\iSO\2R\ffilename\0\iSOW\m n\0)"),
        QStringLiteral(R"(\iSW\x01\D100stream data\i)"), QStringLiteral(R"(\iSW\d2\x01\x02\X1Frest)"),
        QStringLiteral(R"(\iMA\D10\D20M\iMA\x01\x02\d3\d4\h7)"), QStringLiteral(R"(\iMV\3\iMSSM\iCVC\x2)"),
        QStringLiteral(R"(\iAAB\D-12\iTT\D12345\iCk\D-1234)"), QStringLiteral(R"(\iDA\D10\D20\L-123456\L7)"),
        QStringLiteral("\\iDT{c}\\e[1m\\e[12;34H\\e{!eNd\\e{12F\\n\\t\\b\\0"),
        QStringLiteral("\\iDE {comment\r\nmulti} b"), QStringLiteral("\\iDE {open"),
        QStringLiteral(R"(\iCG=\#FF00aa\i?TM\L-123456)"), QStringLiteral(R"(\ixyz\iDNr\D-1\XFFFF\xFF\xFF)"),
        QStringLiteral(R"(\iC?T\XFFFE\xFF\xFEname\0\iSf=\m)"), QStringLiteral(u"\\iDTgr\u00FC\u00DFe \u20AC\\0"),
        QStringLiteral("#macro_start(3, \"m\", 1252)\r\n\\iDTa\\0 {x}\r\n#macro_end  \r\n"),
        QStringLiteral("#macro_start(1, \"a\")\\iSW\\x01\\D1\\i#macro_end"),
        QStringLiteral("#message_start(0, \"m\", 0)\r\nHi\\x41\\0\\d-12\\e[2J\\e{5u\\r\r\n#message_end\r\n"),
        QStringLiteral("[ack][4F][4][ABC][NACK][XOFF][xon][CSERR][ovr][EERR][black]"), QStringLiteral("\\"),
        QStringLiteral("{"), QStringLiteral("\\i"), QStringLiteral("\r\n\r\n"), QString(),
        // A character beyond the first plane, and halves of one alone.
        QStringLiteral(u"\\iTA\\0\U0001F600{\U0001F600}\\iSr\U0001F600"),
        QStringLiteral(u"\\iDT") + QChar(0xD83D) + QStringLiteral("x\\0\\iTA") + QChar(0xDE00),
    };
    const TSyntaxScheme *scheme = FindSyntaxScheme(schemeName);
    // An unknown scheme gives 0, which matches none of the pinned digests.
    if (!scheme)
        return 0;
    const TSchemeEngine engine(*scheme);
    quint64 h = 1469598103934665603ULL;
    // Each value is xored in and the hash then multiplied, so both the values and their order
    // change the result.
    auto mix = [&h](qint64 v) {
        h ^= quint64(v);
        h *= 1099511628211ULL;
    };
    auto run = [&](const QString &text) {
        // A fixed value is folded in before each text, so the digest also records where the runs
        // of one text end and the next text's begin.
        mix(-7);
        engine.Run(
            text, 0, {},
            [&](const TSchemeRun &r) {
                // All five fields of each run are folded in, so a change in any of them changes
                // the digest.
                for (int v : {r.start, r.length, r.style, r.rangeStyle, r.tokenType})
                    mix(v);
            },
            [&](int position, const TSchemeEngine::TState &state, bool clean) {
                // The line callback gives the position of a line start, a clean flag and the open
                // range states; all of them are folded in.
                mix(position);
                mix(clean);
                for (int s : state)
                    mix(s);
                return true;
            });
    };
    for (const QString &a : lines) {
        run(a);
        for (const QString &b : lines)
            run(a + b);
    }
    run(lines.join(QStringLiteral("\r\n")));
    return h;
}

TEST(SchemeTest, TheEngineGivesTheSameRunsAsBefore)
{
    // Digests pinned per scheme: any change in the runs or the line states the engine gives for
    // these texts changes the number.
    const std::pair<QString, quint64> cases[] = {
        {kDevice, 8206144578472398297ULL},
        {kMacro, 12435881821399277400ULL},
        {kMessage, 17203504216639496702ULL},
        {kResponse, 16263575932759916550ULL},
    };
    for (const auto &[scheme, digest] : cases)
        EXPECT_EQ(RunDigest(scheme), digest) << scheme.toStdString();
}

TEST(SchemeTest, FirstCharactersNameEveryCharacterAMatchMayBeginWith)
{
    // "*": all 128, where the reading gives up.
    struct Case {
        QString pattern;
        // The caseless flag is passed to FirstCharacters with the pattern, so both cases of a
        // letter can be counted as first characters.
        bool caseless;
        QString expected;
    } cases[] = {
        {R"(\\(d?\d{1,3}|x[0-9A-Fa-f]{1,2}))", false, R"(\)"},
        {R"((M|\\[dh]?[0-7]))", false, R"(M\)"},
        {R"([RWA])", true, "ARWarw"},
        {R"((?-i)(?:TA|Sr|\?TM))", true, "?ST"},
        {R"(\[(ACK|BLACK)\])", true, "["},
        {R"((?s)\{.*?(\}|\z))", false, "{"},
        {R"(((\\d?\d{1,3}|\\x[0-9A-Fa-f]{1,2}){2}|\\D\d{1,5}){2})", false, R"(\)"},
        {R"(\d+x)", false, "0123456789"},
        {R"([a-c\-])", false, "-abc"},
        // An optional or repeated-from-none first item, ".", anchors, a
        // negated class, a letter escape and a caseless non-ASCII letter.
        {R"(\\?x)", false, "*"},
        {R"(a*b)", false, "*"},
        {R"(a{0,2}b)", false, "*"},
        {R"(.)", false, "*"},
        {R"((\\|.))", false, "*"},
        {R"(^a)", false, "*"},
        {R"([^a])", false, "*"},
        {R"(\sx)", false, "*"},
        {R"(\w)", false, "*"},
        {QStringLiteral(u"\u017Fx"), true, "*"},
        {R"((?i)a)", false, "*"},
        {R"((a)", false, "*"},
        {R"(a|)", false, "*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        // FirstCharacters gives one bit per ASCII code, set for each character a match of the
        // pattern may begin with.
        const std::bitset<128> set = FirstCharacters(c.pattern, c.caseless);
        QString got;
        // The set is read out in code order, so "[RWA]" caseless comes out "ARWarw": the
        // upper-case codes are lower than the lower-case ones.
        for (int i = 0; i < 128; ++i)
            if (set.test(size_t(i)))
                got += QChar(i);
        // A full set is shown as "*", the answer expected wherever the pattern cannot be narrowed
        // down.
        EXPECT_EQ(set.all() ? QStringLiteral("*") : got, c.expected);
    }
    // The rules of the four schemes: wherever the set leaves out a
    // character, no rule matches a text that begins with it.
    const QStringList samples{QStringLiteral(R"(\i?TM\D-12)"), QStringLiteral("#macro_end"),
                              QStringLiteral("[ACK]"), QStringLiteral("{x}"), QStringLiteral("R\\x1")};
    // The sample texts are all ASCII, so c.unicode() stays below 128 and is a valid index into the
    // set.
    for (const QString &name : {kDevice, kMacro, kMessage, kResponse}) {
        for (const TTokenRule &rule : FindSyntaxScheme(name)->tokens) {
            for (const QString &sample : samples) {
                for (qsizetype from = 0; from < sample.size(); ++from) {
                    const QChar c = sample[from];
                    // Only characters left out of the set are checked: there the rule must not
                    // match, since a lexer may skip a rule whose set lacks the current character.
                    if (rule.firstAscii.test(c.unicode()))
                        continue;
                    // AnchorAtOffsetMatchOption makes the match start exactly at "from", so it
                    // tests a text that begins with that character, not a later match.
                    EXPECT_FALSE(rule.regex
                                     .match(sample, from, QRegularExpression::NormalMatch,
                                            QRegularExpression::AnchorAtOffsetMatchOption)
                                     .hasMatch())
                        << rule.name.toStdString() << " at " << sample.mid(from).toStdString();
                }
            }
        }
    }
}

class LexerTest : public ::testing::Test {
protected:
    void Make(const QString &scheme)
    {
        // Each call builds a new editor and lexer, so a case loop calls Make once per case before
        // SetText and Colourise.
        memo = std::make_unique<TSyntaxMemo>();
        lexer = new TSchemeLexer(*FindSyntaxScheme(scheme), QFont(QStringLiteral("DejaVu Sans Mono")), memo.get());
        memo->setLexer(lexer);
    }
    void Colourise(int from = 0)
    {
        // SCI_COLOURISE works on byte offsets, so the UTF-16 position is converted with ByteOfPos;
        // the end of -1 styles on to the end of the text.
        memo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, (unsigned long)memo->ByteOfPos(from), -1L);
    }
    // StyleAtPos gives the editor's style id; the lexer maps it back to the scheme's style name.
    QString NameAt(int position) const { return lexer->StyleName(memo->StyleAtPos(position)); }

    std::unique_ptr<TSyntaxMemo> memo;
    TSchemeLexer *lexer = nullptr;
};

TEST_F(LexerTest, AOneCharacterEditRestylesFromItsLineUntilTheStateRepeats)
{
    Make(kDevice);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("\\iDE\\D%1\r\n").arg(i);
    memo->SetText(text);
    Colourise();
    // The first styling covers every one of the 200 lines.
    EXPECT_GE(lexer->LastRestyledLines(), 200);
    const int line100 = memo->LineStartPos(100);
    EXPECT_EQ(NameAt(line100 + 2), "Command");

    // A blank inside a line changes nothing behind that line.
    memo->InsertText(line100 + 4, QStringLiteral(" "));
    Colourise(line100);
    // A blank in front of "\D" leaves the state at the next line start as it was, so restyling
    // stops within two lines.
    EXPECT_LE(lexer->LastRestyledLines(), 2);
    EXPECT_EQ(NameAt(line100 + 4), "Unknown");

    // An open comment runs to the end of the text: everything behind it is
    // restyled.
    memo->InsertText(line100, QStringLiteral("{"));
    Colourise(line100);
    EXPECT_GE(lexer->LastRestyledLines(), 99);
    EXPECT_EQ(NameAt(memo->LineStartPos(150) + 2), "Comment");
    memo->DeleteText(line100, 1);
    Colourise(line100);
    EXPECT_EQ(NameAt(memo->LineStartPos(150) + 2), "Command");
}

TEST_F(LexerTest, TheEditorHoldsTheSchemeStylesOfEachScheme)
{
    struct Case {
        QString scheme, text;
        int position;
        QString style;
        // inRange says whether the position lies inside a macro or message block; the editor gives
        // one scheme style a separate id inside and outside such a block.
        bool inRange;
    } cases[] = {
        {kDevice, R"(\iTA\0Xjuu)", 0, "<CID>", false},
        {kDevice, R"(\iTA\0Xjuu)", 2, "Command", false},
        {kMacro, "#macro_start(0, \"m\", 0)\r\n\\iDE\r\n#macro_end\r\n", 0, "Macro", true},
        {kMacro, "#macro_start(0, \"m\", 0)\r\n\\iDE\r\n#macro_end\r\n", 27, "Command", true},
        {kMessage, "#message_start(0, \"m\", 0)\r\nHi\r\n#message_end", 27, "Arg (string)", true},
        {kResponse, "A[ACK][1F]", 1, "[ACK]", false},
        {kResponse, "A[ACK][1F]", 6, "[hexval]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Make(c.scheme);
        memo->SetText(c.text);
        Colourise();
        const int id = memo->StyleAtPos(c.position);
        EXPECT_EQ(lexer->StyleName(id), c.style);
        // StyleId must give the same id the editor holds, for the style's index and the block it
        // lies in.
        EXPECT_EQ(id, lexer->StyleId(lexer->Scheme().StyleIndex(c.style), c.inRange));
    }
}

// The style of every byte the editor holds after the first styling and after
// an edit in the middle, for each scheme over texts with every kind of
// token and characters of two and three bytes.
TEST_F(LexerTest, StylesOfEveryByteArePinned)
{
    const QString text = QStringList{
        QStringLiteral("\\iDE {comment\r\nmulti} b"),
        QStringLiteral(R"(\iCG=\#FF00aa\i?TM\L-123456)"),
        QStringLiteral(u"\\iDTgr\u00FC\u00DFe \u20AC\\0"),
        QStringLiteral("#macro_start(3, \"m\", 1252)\r\n\\iDTa\\0 {x}\r\n#macro_end  \r\n"),
        QStringLiteral("#message_start(0, \"m\", 0)\r\nHi\\x41\\0\\d-12\\e[2J\\r\r\n#message_end\r\n"),
        QStringLiteral("[ack][4F][4][ABC][NACK][xon][black]"),
        QStringLiteral("\\iDTline 7\\0 \\iGD\\D7\\D20 {note}"),
    }.join(QStringLiteral("\r\n"));
    // MD5 over the style byte of every byte, first after the full styling and then after the edit
    // in the middle, in one digest per scheme.
    const std::pair<QString, std::string> cases[] = {
        {kDevice, "2db8503e3219f653c89bca9ab7c60a02"},
        {kMacro, "1cd9a4e02cbefdd9a30bf29af44b6592"},
        {kMessage, "22680d0cf976cd058e6131377ab58758"},
        {kResponse, "7980c431f65bfc569de388179bfb11e6"},
    };
    for (const auto &[scheme, expected] : cases) {
        SCOPED_TRACE(scheme.toStdString());
        Make(scheme);
        memo->SetText(text);
        Colourise();
        QCryptographicHash hash(QCryptographicHash::Md5);
        const auto addStyles = [&] {
            // SCI_GETLENGTH counts bytes, so characters of two and three bytes add one style entry
            // per byte.
            const long bytes = long(memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
            for (long b = 0; b < bytes; ++b) {
                const char style = char(memo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)b));
                hash.addData(QByteArrayView(&style, 1));
            }
        };
        addStyles();
        // The "{" goes two characters into the middle line and opens a comment there, so the
        // second pass pins the restyled tail.
        const int middle = memo->LineStartPos(memo->LineTotal() / 2) + 2;
        memo->InsertText(middle, QStringLiteral("{"));
        Colourise(middle);
        addStyles();
        EXPECT_EQ(hash.result().toHex().toStdString(), expected);
    }
}

// A character beyond the first plane that no rule matches is styled as two
// runs of one half each: together they cover its four bytes, no more, and
// every byte behind it keeps the style of its own token.
TEST_F(LexerTest, CharactersBeyondTheFirstPlaneStayInsideTheText)
{
    for (const QString &scheme : {kDevice, kMacro, kMessage, kResponse}) {
        SCOPED_TRACE(scheme.toStdString());
        Make(scheme);
        // Each "X" is replaced below by a character of two UTF-16 units, so every other character
        // keeps its place among the tokens.
        const QString plain = QStringLiteral("\\iTA\\0X{c}\\iSrX\r\nX\\iDE");
        memo->SetText(plain);
        Colourise();
        std::vector<int> expected;
        for (int i = 0; i < plain.size(); ++i)
            expected.push_back(memo->StyleAtPos(i));

        QString wide = plain;
        wide.replace(u'X', QString::fromUcs4(U"\U0001F600"));
        memo->SetText(wide);
        Colourise();
        // The styled end must reach exactly the text's byte length: no byte left unstyled and none
        // styled past the end.
        EXPECT_EQ(memo->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED),
                  memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        int j = 0;
        for (int i = 0; i < plain.size(); ++i) {
            if (plain[i] == u'X') {
                // The wide character takes two positions, so j moves past both while i moves past
                // one "X".
                j += 2;
                continue;
            }
            EXPECT_EQ(memo->StyleAtPos(j), expected[size_t(i)]) << i;
            ++j;
        }
    }
}

} // namespace
