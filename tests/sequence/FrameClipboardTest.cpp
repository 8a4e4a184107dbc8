/*
 * Checks that frames survive a trip through the clipboard in two forms, a binary one that keeps
 * LED values and a readable text one that keeps just lit or dark. The helpers turn a string into
 * frames and a thrown SequenceFormatError into its reason, so that most tests are tables of input
 * against expected frames or message. Later tests push the limits on text size and frame count,
 * damage the binary form, and put both forms into QMimeData to see which one is taken first.
 */
#include "FrameClipboard.h"
#include "LedseqFormat.h"
#include "SequenceFixtures.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;

namespace {

// Parentheses are needed here: braces would be read as a list of two characters instead of a count
// and a fill character.
const std::string Dark(CubeBytes, '0');

std::vector<Frame> parseText(const std::string& text)
{
    return FrameClipboard::fromText(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size());
}

// The reason a parse gives, or "" when it took the input.
template <typename Parse> std::string reasonOf(Parse&& parse)
{
    // Only SequenceFormatError is caught, so any other exception leaves the helper and fails the
    // test. An empty result stands for success, which means a refusal with an empty reason would
    // look like an accepted input.
    try {
        parse();
    } catch (const SequenceFormatError& e) {
        return e.reason().toStdString();
    }
    return {};
}

std::vector<Frame> someFrames()
{
    return {frameFrom(1, 100), frameFrom(2, 1), frameFrom(3, 65535)};
}

TEST(FrameClipboardTest, TextHasOneLinePerFrameInFileOrder)
{
    Frame f;
    f.durationMs = 250;
    f.cube[0] = 1;
    f.cube[511] = 7; // any lit value is a 1
    Frame g;
    g.durationMs = 3;
    const QByteArray text = FrameClipboard::toText({f, g});
    // LEDs 0 and 511 are lit, which leaves 510 zeros between the two ones. The 7 is written as a
    // 1, and the last line ends in a newline too.
    EXPECT_EQ(text.toStdString(), "250 1" + std::string(510, '0') + "1\n3 " + Dark + "\n");
}

TEST(FrameClipboardTest, BothFormsComeBack)
{
    const std::vector<Frame> frames = someFrames();
    const QByteArray ours = FrameClipboard::toLedseq(frames);
    EXPECT_EQ(FrameClipboard::fromLedseq(reinterpret_cast<const std::uint8_t*>(ours.constData()),
                                         static_cast<std::size_t>(ours.size())),
              frames);
    // Text drops the LED values, so what comes back is compared with frames reduced to lit or
    // dark, whereas the binary form above must return the frames unchanged.
    std::vector<Frame> lit;
    for (const Frame& f : frames)
        lit.push_back(litOrDark(f));
    EXPECT_EQ(parseText(FrameClipboard::toText(frames).toStdString()), lit);
}

TEST(FrameClipboardTest, TextSpellingsThatAreTaken)
{
    // One lit LED at the very start shows that the digits begin at the right place: a parse
    // shifted by one character would fail the checks on cube[0] and on the 511 dark LEDs.
    const std::string one = "1" + std::string(511, '0');
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::uint16_t> durations;
    } cases[] = {
        {"LF ends", "10 " + one + "\n20 " + Dark + "\n", {10, 20}},
        {"CRLF ends", "10 " + one + "\r\n20 " + Dark + "\r\n", {10, 20}},
        {"no end on the last line", "10 " + one + "\n20 " + Dark, {10, 20}},
        {"empty lines at the end", "10 " + one + "\r\n\r\n\n", {10}},
        {"leading zeros and the limits", "00001 " + one + "\n65535 " + Dark + "\n", {1, 65535}},
        {"a space after the last digit", "10 " + one + " ", {10}},
        {"spaces and tabs behind every line",
         "10 " + one + " \t\n20 " + Dark + "\t \r\n30 " + Dark + "  ",
         {10, 20, 30}},
        {"two carriage returns", "10 " + one + "\r\r\n20 " + Dark, {10, 20}},
        {"blank lines with spaces at the end", "10 " + one + "\n  \n\t\n", {10}},
    };
    for (const auto& c : cases) {
        std::vector<Frame> frames;
        // Asserted, not just expected, because the lines below index into frames, which stays
        // empty when the parse throws.
        ASSERT_EQ(reasonOf([&] { frames = parseText(c.text); }), "") << c.what;
        ASSERT_EQ(frames.size(), c.durations.size()) << c.what;
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].durationMs, c.durations[i]) << c.what;
        EXPECT_EQ(frames[0].cube[0], 1) << c.what;
        EXPECT_EQ(std::count(frames[0].cube.begin(), frames[0].cube.end(), 0), 511) << c.what;
    }
}

TEST(FrameClipboardTest, TextThatIsRefusedWithItsReason)
{
    const std::string good = "100 " + Dark;
    std::string badDigit = good;
    // The duration and its space take 4 characters, so index 4 + 4 is the digit of LED index 4,
    // which the message counts from 1 as LED 5.
    badDigit[4 + 4] = '2';
    // The range must be checked before the number is narrowed: cut to 16 bits, 100000 would become
    // 34464 and 1000000000000 would become 4096, both valid durations. White space is forgiven at
    // line ends but not elsewhere, so a second space after the duration counts as a character and
    // gives 1 + 512 = 513. An empty line is refused when another frame follows it.
    struct Case
    {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "the text holds no frames"},
        {"\r\n\n", "the text holds no frames"},
        {"hello", "line 1 does not start with a duration in ms"},
        {"-5 " + Dark, "line 1 does not start with a duration in ms"},
        {" 100 " + Dark, "line 1 does not start with a duration in ms"},
        {"0 " + Dark, "line 1: the duration is not within 1 to 65535 ms"},
        {"65536 " + Dark, "line 1: the duration is not within 1 to 65535 ms"},
        {"100000 " + Dark, "line 1: the duration is not within 1 to 65535 ms"},
        {"1000000000000 " + Dark, "line 1: the duration is not within 1 to 65535 ms"},
        {"100\t" + Dark, "line 1 has no single space after the duration"},
        {"100", "line 1 has no single space after the duration"},
        {"100 " + Dark.substr(1),
         "line 1 has 511 characters after the duration instead of 512 digits"},
        {"100 " + Dark + "0", "line 1 has 513 characters after the duration instead of 512 digits"},
        {"100  " + Dark, "line 1 has 513 characters after the duration instead of 512 digits"},
        {good + "\n" + badDigit, "line 2: LED 5 is neither 0 nor 1"},
        {good + "\n\n" + good, "line 2 does not start with a duration in ms"},
    };
    // The message shows the first 40 characters of the input, enough to recognise a case without
    // printing its 512 digits.
    for (const auto& c : cases)
        EXPECT_EQ(reasonOf([&] { parseText(c.text); }), c.reason) << c.text.substr(0, 40);
}

TEST(FrameClipboardTest, TextBeyondTheLimitsIsRefusedBeforeAndWhileReading)
{
    // The text is nothing but newlines, so a parser that read it before checking its size would
    // report that it holds no frames. The expected reason therefore proves that the size is
    // checked first.
    const std::string huge(static_cast<std::size_t>(FrameClipboard::MaxTextBytes) + 1, '\n');
    EXPECT_EQ(reasonOf([&] { parseText(huge); }), "the text is longer than 100000 frames can be");

    // A one-digit duration keeps the line short, 2 + 512 + 1 = 515 bytes, so that one line more
    // than MaxFrames is refused for its count and not for its length.
    std::string line = "1 " + Dark + "\n";
    std::string tooMany;
    tooMany.reserve(line.size() * (FrameClipboard::MaxFrames + 1));
    for (int i = 0; i < FrameClipboard::MaxFrames; ++i)
        tooMany += line;
    EXPECT_EQ(parseText(tooMany).size(), std::size_t(FrameClipboard::MaxFrames));
    tooMany += line;
    EXPECT_EQ(reasonOf([&] { parseText(tooMany); }), "the text holds more than 100000 frames");
}

TEST(FrameClipboardTest, DamagedOwnFormIsRefused)
{
    const QByteArray good = FrameClipboard::toLedseq(someFrames());
    QByteArray noDuration = good;
    // Bytes 12 and 13 are set to zero while the length stays right, so this case must be refused
    // for its content and not for its size.
    noDuration[12] = 0;
    noDuration[13] = 0;
    const QByteArray cases[] = {good.left(good.size() - 1), good + 'x', noDuration,
                                QByteArray("VLSQ"), QByteArray()};
    for (const QByteArray& bytes : cases) {
        const std::string reason = reasonOf([&] {
            FrameClipboard::fromLedseq(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size()));
        });
        // Searching backwards from position 0 can match at the start alone, so this tests the
        // prefix and leaves the detail after it free.
        EXPECT_EQ(reason.rfind("the frames are damaged: ", 0), 0u) << reason;
    }
}

TEST(FrameClipboardTest, MimeDataPrefersOurFormAndRefusesForeignContent)
{
    const std::vector<Frame> frames = someFrames();
    QMimeData both;
    FrameClipboard::put(both, frames);
    EXPECT_TRUE(both.hasFormat(QString::fromLatin1(FrameClipboard::MimeType)));
    EXPECT_EQ(both.text().toLatin1(), FrameClipboard::toText(frames));
    EXPECT_EQ(FrameClipboard::take(both), frames) << "every LED value kept";

    // Straight from an animation's selection, in the order given.
    QMimeData picked;
    FrameClipboard::put(picked, Sequence(frames), {2, 0});
    EXPECT_EQ(FrameClipboard::take(picked), (std::vector<Frame>{frames[2], frames[0]}));
    EXPECT_EQ(picked.text().toLatin1(), FrameClipboard::toText({frames[2], frames[0]}));

    // With text alone, take falls back to parsing it. The number of frames is compared, since the
    // text form has lost the LED values.
    QMimeData textOnly;
    textOnly.setText(QString::fromLatin1(FrameClipboard::toText(frames)));
    EXPECT_EQ(FrameClipboard::take(textOnly).size(), frames.size());

    QMimeData foreignText;
    foreignText.setText(QStringLiteral("Grocery list: milk"));
    EXPECT_EQ(reasonOf([&] { FrameClipboard::take(foreignText); }),
              "line 1 does not start with a duration in ms");

    QMimeData picture;
    picture.setHtml(QStringLiteral("<b>frames</b>"));
    picture.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    EXPECT_EQ(reasonOf([&] { FrameClipboard::take(picture); }),
              "the clipboard holds neither frames nor text");

    // Our type damaged is refused even beside good text: it says which frames were meant.
    QMimeData damaged;
    damaged.setData(QString::fromLatin1(FrameClipboard::MimeType), QByteArray("VLSQ"));
    damaged.setText(QString::fromLatin1(FrameClipboard::toText(frames)));
    // Any reason will do. A silent fall back to the good text would return frames and leave the
    // reason empty.
    EXPECT_NE(reasonOf([&] { FrameClipboard::take(damaged); }), "");
}

} // namespace
