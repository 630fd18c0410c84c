// The socket-free pieces: the reply parser, the list order and the login
// exchange.
#include "device/ethernet/Ethernet.h"
#include "device/ethernet/EthernetLogin.h"
#include "device/ethernet/EthernetReply.h"
#include "tests/device/ethernet/EthernetPanel.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace {

using vylatest::EthernetPanel;

// Tests the Ethernet pieces that need no socket: the state-reply parser with its size and version
// rules, the serial sort, the password field, the two login digests and the login exchange fed in
// pieces. EthernetPanel's static Reply and Challenge build the datagrams and greetings, and
// FeedPieces drives TEthernetLogin the way a stream would. kLocal2 is the datagram's sender, which
// the parser takes as the entry's address.
constexpr uint32_t kLocal2 = 0x7F000002;

TEST(EthernetReply, ParsesTheRepliesItMayTrustAndIgnoresTheRest)
{
    // 54 bytes, version 2: every field.
    auto full = ParseEthernetReply(EthernetPanel::Reply("A-0001", 3, 0x7F000001, 0), kLocal2);
    ASSERT_TRUE(full.has_value());
    // The address comes from the sender argument, 0x7F000002, while permitted, 0x7F000001, comes
    // from the reply's own bytes.
    EXPECT_EQ(DottedAddress(full->address), "127.0.0.2");
    EXPECT_EQ(full->SerialText(), "A-0001");
    // The serial keeps its whole 24-byte field, while SerialText gives only the six characters
    // before the zeros.
    EXPECT_EQ(full->serial.size(), 24);
    EXPECT_EQ(full->method, 3u);
    EXPECT_EQ(DottedAddress(full->permitted), "127.0.0.1");
    EXPECT_TRUE(IsZeroAddress(full->connected));
    EXPECT_TRUE(full->usable);
    EXPECT_FALSE(full->declined);
    EXPECT_FALSE(full->HasPassword());

    // A version-1 reply, and a 46-byte reply of another version: no
    // addresses, never bytes past the datagram.
    struct Row {
        uint8_t version;
        int size;
    };
    // Each datagram is built at 54 bytes with both addresses set and then cut to the row's size,
    // so the version-1, 54-byte row still carries address bytes that must read as zero.
    for (Row row : {Row{1, 46}, Row{2, 46}, Row{1, 54}}) {
        QByteArray datagram = EthernetPanel::Reply("A-0001", 1, 0xC0000207, 0xC0000209, row.version, 54);
        datagram.resize(row.size);
        auto e = ParseEthernetReply(datagram, kLocal2);
        ASSERT_TRUE(e.has_value()) << row.size;
        EXPECT_TRUE(IsZeroAddress(e->permitted)) << int(row.version) << " " << row.size;
        EXPECT_TRUE(IsZeroAddress(e->connected)) << int(row.version) << " " << row.size;
    }

    // Other sizes (a longer datagram is not cut down to 54) and a wrong
    // signature.
    const QByteArray good = EthernetPanel::Reply("A-0001", 0);
    // Only 46 and 54 pass; resize pads with zeros when it grows, so 55 and 60 are the good reply
    // plus zero bytes and are still refused.
    for (int size : {0, 4, 45, 47, 50, 53, 55, 60}) {
        QByteArray d = good;
        d.resize(size, '\0');
        EXPECT_FALSE(ParseEthernetReply(d, kLocal2).has_value()) << size;
    }
    QByteArray wrong = good;
    wrong[3] = 'x';
    EXPECT_FALSE(ParseEthernetReply(wrong, kLocal2).has_value());

    // 24 serial bytes without a zero give 24 characters.
    auto longSerial = ParseEthernetReply(EthernetPanel::Reply(QByteArray(30, 'S'), 0), kLocal2);
    ASSERT_TRUE(longSerial.has_value());
    EXPECT_EQ(longSerial->SerialText(), QString(24, QLatin1Char('S')));
}

TEST(EthernetReply, ListIsSortedBySignedSerialBytesKeepingEqualOnesInOrder)
{
    std::vector<TEthernetEntry> list;
    uint32_t sender = 1;
    // sender++ gives the entries addresses 1 to 4 in input order, so each address later shows
    // where an entry started.
    for (const char *serial : {"B-0002", "A-0001", "\xC1-0003", "A-0001"})
        list.push_back(*ParseEthernetReply(EthernetPanel::Reply(serial, 0), sender++));
    SortEthernetEntries(list);
    ASSERT_EQ(list.size(), 4u);
    // 0xC1 compared as a signed byte is -63, below 'A' (65) and 'B' (66), so it sorts first; it is
    // checked as raw bytes.
    EXPECT_EQ(list[0].serial.left(6), QByteArray("\xC1-0003"));
    EXPECT_EQ(list[1].SerialText(), "A-0001");
    // The two equal "A-0001" entries keep their input order: addresses 2, then 4.
    EXPECT_EQ(AddressValue(list[1].address), 2u);
    EXPECT_EQ(AddressValue(list[2].address), 4u);
    EXPECT_EQ(list[3].SerialText(), "B-0002");
}

TEST(EthernetReply, PasswordFieldKeepsNineteenPrintableCharacters)
{
    TEthernetEntry e;
    // The 25 characters are cut to the first 19.
    EXPECT_TRUE(e.SetPassword(QStringLiteral("abcdefghijklmnopqrstuvwxy")));
    EXPECT_EQ(e.Password(), "abcdefghijklmnopqrs");
    EXPECT_FALSE(e.SetPassword(QStringLiteral("with space")));
    // A refused value leaves no password, not even the one set before it.
    EXPECT_FALSE(e.HasPassword());
    EXPECT_FALSE(e.SetPassword(QStringLiteral("caf\u00e9")));
    EXPECT_FALSE(e.HasPassword());
    EXPECT_TRUE(e.SetPassword(QStringLiteral("pw0013")));
    e.WipePassword();
    EXPECT_EQ(e.Password(), "");
}

// A plain bitwise CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF, final
// complement), written here to check the transport's digest against.
uint32_t BitwiseCrc32(const QByteArray &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(EthernetLogin, DigestsAreTheStandardOnesOverChallengeAndPassword)
{
    // 0xCBF43926 is the standard CRC-32 check value for "123456789", which proves the helper
    // before it serves as the reference.
    ASSERT_EQ(BitwiseCrc32("123456789"), 0xCBF43926u);
    const QByteArray challenge = EthernetPanel::Challenge();
    const auto *c = reinterpret_cast<const uint8_t *>(challenge.constData());
    // The empty password makes both digests cover the challenge alone.
    for (const QByteArray &password : {QByteArray("abcd1234"), QByteArray("pw0013"), QByteArray()}) {
        EXPECT_EQ(TEthernet::LoginDigestCrc32(c, password), BitwiseCrc32(challenge + password));
        EXPECT_EQ(TEthernet::LoginDigestMd5(c, password),
                  QCryptographicHash::hash(challenge + password, QCryptographicHash::Md5));
    }
}

// Feeds a byte stream in the given pieces and collects what the exchange
// does with it.
struct Fed {
    QList<TEthernetLogin::Event> events;
    QByteArray sent;
    QByteArray rest;
};

// Feed takes what it needs from a piece and returns the rest; a step with no event ends the piece
// so the next one is fed, and once the state is logged in or none, the leftover bytes go to rest
// and the piece is done.
Fed FeedPieces(TEthernetLogin &login, const QList<QByteArray> &pieces, const QByteArray &password)
{
    Fed fed;
    for (QByteArray piece : pieces) {
        while (!piece.isEmpty()) {
            TEthernetLogin::Step step = login.Feed(piece, password);
            piece = step.rest;
            if (step.event != TEthernetLogin::Event::None)
                fed.events.append(step.event);
            fed.sent += step.send;
            if (login.CurrentState() == TEthernetLogin::ls_logged_in || login.CurrentState() == TEthernetLogin::ls_none) {
                fed.rest += piece;
                break;
            }
            if (step.event == TEthernetLogin::Event::None)
                break;
        }
    }
    return fed;
}

TEST(EthernetLogin, CollectsGreetingsAndVerdictsAcrossSegments)
{
    const QByteArray greeting = QByteArray("$\x03", 2) + EthernetPanel::Challenge();
    const QByteArray wire = TEthernetLogin::WireAnswer(3, reinterpret_cast<const uint8_t *>(greeting.constData() + 2),
                                                       "abcd1234");
    struct Row {
        const char *name;
        QList<QByteArray> pieces;
    };
    // Each row cuts the same greeting and the acceptance verdict 06 23 06 differently; every cut
    // must yield the same single answer, a login and no leftover.
    const QList<Row> rows = {
        {"whole", {greeting, QByteArray("\x06#\x06", 3)}},
        {"5+13", {greeting.left(5), greeting.mid(5), QByteArray("\x06#\x06", 3)}},
        {"byte by byte", {greeting.left(1), greeting.mid(1, 1), greeting.mid(2), QByteArray("\x06", 1), QByteArray("#"), QByteArray("\x06", 1)}},
        {"verdict split 1+2", {greeting, QByteArray("\x06", 1), QByteArray("#\x06", 2)}},
    };
    for (const Row &row : rows) {
        TEthernetLogin login;
        login.Start(3);
        Fed fed = FeedPieces(login, row.pieces, "abcd1234");
        EXPECT_EQ(fed.sent, wire) << row.name;
        EXPECT_EQ(login.CurrentState(), TEthernetLogin::ls_logged_in) << row.name;
        EXPECT_TRUE(fed.rest.isEmpty()) << row.name;
    }

    // Data right after the verdict is handed back, not swallowed.
    TEthernetLogin login;
    login.Start(0);
    // The passwordless greeting "#\x06" takes two of the five bytes; the other three, "\x06XY",
    // come back as rest.
    Fed fed = FeedPieces(login, {QByteArray("#\x06\x06XY", 5)}, QByteArray());
    EXPECT_EQ(login.CurrentState(), TEthernetLogin::ls_logged_in);
    EXPECT_TRUE(fed.sent.isEmpty());
    EXPECT_EQ(fed.rest, QByteArray("\x06XY", 3));
}

TEST(EthernetLogin, RefusesGreetingsThatAskForAnotherMethod)
{
    struct Row {
        uint32_t announced;
        char method;
        TEthernetLogin::Event expected;
    };
    // The greeting's method byte must match the one Start announced; 7 is refused even when both
    // say 7, and only 2 against 2 is answered.
    for (Row row : {Row{3, 1, TEthernetLogin::Event::UnexpectedMethod}, Row{0, 1, TEthernetLogin::Event::UnexpectedMethod},
                    Row{7, 7, TEthernetLogin::Event::UnexpectedMethod}, Row{2, 0, TEthernetLogin::Event::UnexpectedMethod},
                    Row{2, 2, TEthernetLogin::Event::AnswerSent}}) {
        TEthernetLogin login;
        login.Start(row.announced);
        Fed fed = FeedPieces(login, {QByteArray(1, '$') + QByteArray(1, row.method) + EthernetPanel::Challenge()}, "pw0013");
        ASSERT_EQ(fed.events.size(), 1) << row.announced;
        EXPECT_EQ(fed.events[0], row.expected) << row.announced << " " << int(row.method);
        if (row.expected == TEthernetLogin::Event::UnexpectedMethod) {
            EXPECT_TRUE(fed.sent.isEmpty());
            EXPECT_EQ(login.CurrentState(), TEthernetLogin::ls_none);
        }
    }
    // The greeting without a password is taken whatever was announced.
    TEthernetLogin login;
    login.Start(3);
    // Nothing is sent, even with method 3 announced and a password at hand.
    Fed fed = FeedPieces(login, {QByteArray("#\x06", 2)}, "secret12");
    EXPECT_TRUE(fed.sent.isEmpty());
    EXPECT_EQ(login.CurrentState(), TEthernetLogin::ls_logged_in);

    // A refusal.
    login.Start(1);
    fed = FeedPieces(login, {QByteArray("$\x01", 2) + EthernetPanel::Challenge(), QByteArray("\x15", 1)}, "secret12");
    // The events are AnswerSent for the greeting, then Refused for the 0x15 verdict.
    ASSERT_EQ(fed.events.size(), 2);
    EXPECT_EQ(fed.events[1], TEthernetLogin::Event::Refused);
    EXPECT_EQ(login.CurrentState(), TEthernetLogin::ls_none);
}

TEST(EthernetLogin, MaskedLogLineShowsOnlyTheHeader)
{
    const QByteArray wire("\xAA$\x01\x61\x62\x00", 6);
    // The first three bytes, 0xAA, '$' (0x24) and the method, are shown in hex; every byte after
    // them is masked.
    EXPECT_EQ(TEthernetLogin::MaskedAnswerText(wire), "AA 24 01 ** ** **");
}

} // namespace
