// The parameter descriptions and their parser: every value outside its range or of the wrong
// type refused with a message naming the key, every value inside taken and read back.
#include "EffectFixtures.h"

#include <cmath>

using effects::EffectError;
using effects::Params;
using effects::ParamSpec;
using effects::ParamType;

namespace {

// Prints with 17 significant digits, enough for a double to read back as the same value. A whole
// number comes out without a fraction, 65 as "65", so integer parameters can use it too.
QString num(double v)
{
    return QString::number(v, 'g', 17);
}

// Values each type must refuse, and values at the edges it must take.
QStringList refusedValues(const ParamSpec& p)
{
    switch (p.type) {
    case ParamType::Integer:
        // For a range of 1 to 64 the first two values are "0" and "65". The last one is a whole
        // number too large for 32 bits.
        return {num(p.minimum - 1), num(p.maximum + 1), "abc", "1.5", "", "0x10", "99999999999"};
    case ParamType::Real:
        // A step of 0.001 past the limit catches a check that rounds before it compares. "1,5" has
        // a decimal comma.
        return {
            num(p.minimum - 0.001), num(p.maximum + 0.001), "nan", "inf", "-inf", "x", "", "1,5"};
    case ParamType::Choice:
        // The joined choices, such as "x,y,z", are refused because a value must equal one choice
        // and not merely contain it. This needs a parameter with at least two choices: with one,
        // the joined text would be that choice.
        return {"nope", "", p.choices.join(u',')};
    case ParamType::Bool:
        return {"maybe", "", "2"};
    case ParamType::Text:
        // For text the maximum is a length, so a limit of 256 gives 257 letters here.
        return {QString(static_cast<int>(p.maximum) + 1, u'a')};
    }
    return {};
}

// The counterpart of refusedValues: both limits themselves, spaces around a number, and choices
// and yes/no words in capitals.
QStringList takenValues(const ParamSpec& p)
{
    switch (p.type) {
    case ParamType::Integer:
    case ParamType::Real:
        return {num(p.minimum), num(p.maximum), " " + num(p.minimum) + " "};
    case ParamType::Choice:
        return p.choices + QStringList{p.choices.first().toUpper()};
    case ParamType::Bool:
        return {"yes", "no", "true", "false", "on", "off", "1", "0", "YES"};
    case ParamType::Text:
        return {QString(static_cast<int>(p.maximum), u'a'), ""};
    }
    return {};
}

// Sends both lists through each parameter of each registered effect, one assignment at a time, so
// a new effect is covered without a change here. A new ParamType needs a case in both functions
// above, or its lists are empty and nothing about it is checked.
TEST(EffectParams, EveryParameterRefusesValuesOutsideItsRangeOrOfTheWrongType)
{
    int checked = 0;
    for (const effects::Effect* e : effects::all())
        for (const ParamSpec& p : e->params()) {
            for (const QString& bad : refusedValues(p)) {
                SCOPED_TRACE((e->name() + ' ' + p.key + '=' + bad.left(20)).toStdString());
                try {
                    Params::fromAssignments(*e, {p.key + '=' + bad});
                    ADD_FAILURE() << "taken";
                } catch (const EffectError& error) {
                    // One line that starts with the parameter's name and quotes at most a
                    // little of what was given.
                    EXPECT_TRUE(error.message().startsWith(p.key + ' ')) << error.what();
                    EXPECT_FALSE(error.message().contains(u'\n'));
                    EXPECT_LT(error.message().size(), 200);
                    ++checked;
                }
            }
            for (const QString& good : takenValues(p)) {
                SCOPED_TRACE((e->name() + ' ' + p.key + '=' + good.left(20)).toStdString());
                // There is no try here: a good value that is refused throws out of the test, which
                // gtest reports as a failure, and the values after it are not tried.
                const Params values = Params::fromAssignments(*e, {p.key + '=' + good});
                // The value's own spelling reads back to the same value.
                const QString spelled = p.valueText(values.value(p.key));
                EXPECT_EQ(effects::parseValue(p, spelled), values.value(p.key))
                    << spelled.toStdString();
            }
        }
    // Guards against loops that ran over nothing, where the expectations above would hold without
    // having checked a value.
    EXPECT_GT(checked, 100);
}

TEST(EffectParams, RealValuesReadBackExactlyAndDefaultsAreInRange)
{
    const ParamSpec p = ParamSpec::real("r", "R", -1e9, 1e9, 0);
    // Compared for exact equality. A spelling cut to six digits would lose 1.0 / 3 and 123456.789.
    for (double v : {0.1, 1.0 / 3, -2.5e-7, 123456.789, 1e9})
        EXPECT_EQ(effects::parseValue(p, p.valueText(v)).toDouble(), v);
    for (const effects::Effect* e : effects::all())
        EXPECT_NO_THROW(Params::defaults(*e)) << e->name().toStdString();
}

// Messages are compared from their start, so a row may give just the beginning, as the "Density"
// row does. That row also shows that keys are case-sensitive, while the choice "UP" is taken
// further down. A line break in a value appears as "?", and a key of 300 letters is cut short,
// which keeps a message to one short line.
TEST(EffectParams, AssignmentsNameTheProblem)
{
    const effects::Effect& rain = effects::named("rain");
    const struct
    {
        QStringList assignments;
        const char* message;
    } cases[] = {
        {{"colour=red"}, "rain has no parameter \"colour\"; it has density, direction"},
        {{"density"}, "\"density\" is no KEY=VALUE"},
        {{"density=1", "Density=2"}, "rain has no parameter \"Density\""},
        {{"density=65"}, "density must be from 1 to 64, not 65"},
        {{"density=a\nb"}, "density must be a whole number, not \"a?b\""},
        {{"direction=sideways"}, "direction must be down or up, not \"sideways\""},
        {{QString(300, u'x') + "=1"},
         "rain has no parameter \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""},
    };
    for (const auto& c : cases) {
        try {
            Params::fromAssignments(rain, c.assignments);
            ADD_FAILURE() << c.message;
        } catch (const EffectError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.what();
        }
    }
    // The last of several assignments to one key wins; spaces around key and value are fine.
    const Params p = Params::fromAssignments(rain, {"density=3", " density = 9 ", "direction=UP"});
    EXPECT_EQ(p.integer("density"), 9);
    EXPECT_EQ(p.choice("direction"), "up");
}

// The German letters, the degree sign and the euro are taken, while é is refused. A tab can't be
// shown in a message, so it is named by its code point.
TEST(EffectParams, TheTextMustBeInTheFont)
{
    const effects::Effect& text = effects::named("text");
    const struct
    {
        QString value;
        const char* message; // empty: taken
    } cases[] = {
        {QString::fromUtf8("Grüße 20 °C, 5 €!"), nullptr},
        {QString::fromUtf8("snow ☃"), "text has \"☃\", which the font lacks"},
        {QStringLiteral("tab\there"), "text has the character U+0009, which the font lacks"},
        {QString::fromUtf8("é"), "text has \"é\", which the font lacks"},
    };
    for (const auto& c : cases) {
        try {
            const Params p = Params::fromAssignments(text, {"text=" + c.value});
            // Reached when nothing was thrown: a row with a message fails here, and a row without
            // one must give its text back unchanged.
            EXPECT_EQ(c.message, nullptr) << "taken: " << c.value.toStdString();
            EXPECT_EQ(p.text("text"), c.value);
        } catch (const EffectError& e) {
            // If a row that should be taken is refused, the comparison with "(taken)" fails and
            // prints the message that came.
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message ? c.message : "(taken)"));
        }
    }
}

// checkValue gets a value that already has a type, unlike parseValue, which gets text. A string is
// converted to the parameter's type, so "8" becomes the integer 8. A number that would lose its
// meaning, such as 2.5 for an integer or 3 for a flag, is refused and not converted.
TEST(EffectParams, TypedValuesFromTheWindowAndTheSettingsAreCheckedToo)
{
    const ParamSpec whole = ParamSpec::integer("n", "N", 1, 10, 5);
    EXPECT_EQ(effects::checkValue(whole, 7), QVariant(7));
    EXPECT_EQ(effects::checkValue(whole, QStringLiteral("8")), QVariant(8)); // from a settings file
    EXPECT_THROW(effects::checkValue(whole, 2.5), EffectError);
    EXPECT_THROW(effects::checkValue(whole, 11), EffectError);
    const ParamSpec flag = ParamSpec::flag("f", "F", false);
    EXPECT_EQ(effects::checkValue(flag, true), QVariant(true));
    EXPECT_EQ(effects::checkValue(flag, QStringLiteral("yes")), QVariant(true));
    EXPECT_THROW(effects::checkValue(flag, 3), EffectError);
    const ParamSpec real = ParamSpec::real("r", "R", 0, 1, 0.5);
    // NaN compares false with both limits, so a range test that asks for v < minimum or v >
    // maximum would let it through.
    EXPECT_THROW(effects::checkValue(real, std::nan("")), EffectError);
    EXPECT_EQ(effects::checkValue(real, 1), QVariant(1.0));
}

TEST(EffectParams, RangesAreDescribedForTheHelp)
{
    const effects::Effect& wave = effects::named("wave");
    QStringList ranges;
    for (const ParamSpec& p : wave.params())
        ranges << p.key + ": " + p.rangeText();
    EXPECT_EQ(ranges.join("; "), "amplitude: 0 to 3.5 LEDs; wavelength: 1 to 64 LEDs; "
                                 "speed: 0 to 20 waves/s; direction: x, z or diagonal");
    EXPECT_EQ(effects::named("plane").param("bounce")->rangeText(), "yes or no");
    EXPECT_EQ(effects::named("text").param("text")->rangeText(), "up to 256 characters");
}

// Tries each limit at its last accepted and first refused value.
TEST(RenderSpec, FramesDurationAndSeedAreCheckedAtTheirLimits)
{
    const struct
    {
        int frames, durationMs;
        // 64 bits wide, so that 2147483648, one more than a 32-bit int holds, reaches the check as
        // it is and does not wrap to a negative number.
        std::int64_t seed;
        const char* message; // empty: taken
    } cases[] = {
        {1, 1, 0, nullptr},
        {10000, 65535, 2147483647, nullptr},
        {0, 100, 1, "frames must be from 1 to 10000, not 0"},
        {10001, 100, 1, "frames must be from 1 to 10000, not 10001"},
        {10, 0, 1, "duration must be from 1 to 65535 ms, not 0"},
        {10, 65536, 1, "duration must be from 1 to 65535 ms, not 65536"},
        {10, 100, -1, "seed must be from 0 to 2147483647, not -1"},
        {10, 100, 2147483648, "seed must be from 0 to 2147483647, not 2147483648"},
    };
    for (const auto& c : cases) {
        effects::RenderSpec spec;
        spec.frames = c.frames;
        spec.durationMs = c.durationMs;
        spec.seed = c.seed;
        try {
            spec.check();
            EXPECT_EQ(c.message, nullptr);
        } catch (const EffectError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message ? c.message : "(taken)"));
        }
    }
}

} // namespace
