/*
 * Describes effect parameters as data, checks values against those descriptions and stores the
 * checked results. parseValue reads text as a user types it, while checkValue takes typed values
 * and hands strings on to parseValue; both report a bad value through refuse, which throws
 * EffectError. Params starts from an effect's defaults, and assignments or set then replace single
 * values. The getters can therefore convert without checking again, as long as they are asked for
 * the parameter's own type.
 */
#include "Params.h"

#include "Effect.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace effects {

namespace {

QString number(double v)
{
    // Without a precision to_chars writes the shortest form that reads back as the same double,
    // with a dot in every locale; 64 characters hold any double in that form.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return QString::fromLatin1(buffer, static_cast<int>(end - buffer));
}

QString orList(const QStringList& words)
{
    // One word stands alone and no words give an empty text, which also keeps last() off an empty
    // list.
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           words.last();
}

struct BoolWord
{
    const char* word;
    bool value;
};
// All of these are read, in any case, but valueText writes just yes and no.
constexpr BoolWord BoolWords[] = {{"yes", true}, {"no", false},  {"true", true}, {"false", false},
                                  {"on", true},  {"off", false}, {"1", true},    {"0", false}};

// Being noreturn lets callers end a branch with it instead of returning a value.
[[noreturn]] void refuse(const ParamSpec& spec, const QString& problem)
{
    throw EffectError(spec.key + QLatin1Char(' ') + problem);
}

void checkRange(const ParamSpec& spec, double v, const QString& shown)
{
    // Negating the whole test makes NaN fail too, since both comparisons are false for it.
    if (!(v >= spec.minimum && v <= spec.maximum))
        refuse(spec, QStringLiteral("must be from %1 to %2, not %3")
                         .arg(number(spec.minimum), number(spec.maximum), shown));
}

QString checkedText(const ParamSpec& spec, const QString& text)
{
    // The size counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (text.size() > spec.maximum)
        refuse(spec, QStringLiteral("may hold at most %1 characters, not %2")
                         .arg(number(spec.maximum))
                         .arg(text.size()));
    // The rule is optional, and it sees just texts that passed the length check.
    if (spec.textRule) {
        const QString problem = spec.textRule(text);
        if (!problem.isEmpty())
            refuse(spec, problem);
    }
    return text;
}

} // namespace

QString quoted(const QString& text)
{
    constexpr int Shown = 40;
    QString shown = text.left(Shown);
    // The two separators break lines as well but are not in the control category, so they are
    // named on their own.
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    if (text.size() > Shown)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// The builders check nothing: a default outside its own range shows up as an EffectError when
// Params::defaults runs it through checkValue.
ParamSpec ParamSpec::integer(const QString& key, const QString& label, int low, int high, int value,
                             const QString& unit)
{
    ParamSpec s;
    s.key = key;
    s.label = label;
    s.type = ParamType::Integer;
    s.minimum = low;
    s.maximum = high;
    s.defaultValue = value;
    s.unit = unit;
    return s;
}

ParamSpec ParamSpec::real(const QString& key, const QString& label, double low, double high,
                          double value, const QString& unit, int decimals)
{
    ParamSpec s;
    s.key = key;
    s.label = label;
    s.type = ParamType::Real;
    s.minimum = low;
    s.maximum = high;
    s.defaultValue = value;
    s.unit = unit;
    s.decimals = decimals;
    return s;
}

// `value` has to be one of `words`, or building the effect's defaults throws.
ParamSpec ParamSpec::choice(const QString& key, const QString& label, const QStringList& words,
                            const QString& value)
{
    ParamSpec s;
    s.key = key;
    s.label = label;
    s.type = ParamType::Choice;
    s.choices = words;
    s.defaultValue = value;
    return s;
}

ParamSpec ParamSpec::flag(const QString& key, const QString& label, bool value)
{
    ParamSpec s;
    s.key = key;
    s.label = label;
    s.type = ParamType::Bool;
    s.defaultValue = value;
    return s;
}

// The length limit goes into `maximum`, where checkedText and rangeText look for it. No text rule
// is set here; a spec that needs one gets it afterwards.
ParamSpec ParamSpec::text(const QString& key, const QString& label, int maxLength,
                          const QString& value, bool multiline)
{
    ParamSpec s;
    s.key = key;
    s.label = label;
    s.type = ParamType::Text;
    s.maximum = maxLength;
    s.defaultValue = value;
    s.multiline = multiline;
    return s;
}

QString ParamSpec::valueText(const QVariant& value) const
{
    switch (type) {
    case ParamType::Integer:
        return QString::number(value.toLongLong());
    case ParamType::Real:
        return number(value.toDouble());
    case ParamType::Bool:
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case ParamType::Choice:
    case ParamType::Text:
        return value.toString();
    }
    return {};
}

QString ParamSpec::rangeText() const
{
    const QString withUnit = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    switch (type) {
    case ParamType::Integer:
    case ParamType::Real:
        return QStringLiteral("%1 to %2").arg(number(minimum), number(maximum)) + withUnit;
    case ParamType::Choice:
        return orList(choices);
    case ParamType::Bool:
        return QStringLiteral("yes or no");
    case ParamType::Text:
        return QStringLiteral("up to %1 characters").arg(number(maximum));
    }
    return {};
}

QVariant parseValue(const ParamSpec& spec, const QString& text)
{
    switch (spec.type) {
    case ParamType::Integer: {
        bool ok = false;
        // Base 10 is fixed, so 0x10 is refused and 010 reads as ten.
        const qlonglong v = text.trimmed().toLongLong(&ok, 10);
        if (!ok)
            refuse(spec, QStringLiteral("must be a whole number, not %1").arg(quoted(text)));
        // The range is checked on the 64-bit value, before narrowing: 4294967297 is refused
        // instead of wrapping round to 1.
        checkRange(spec, static_cast<double>(v), QString::number(v));
        return static_cast<int>(v);
    }
    case ParamType::Real: {
        bool ok = false;
        // The C locale keeps the dot as decimal point whatever the user's system uses. It also
        // reads words such as inf and nan, hence the test for a finite value.
        const double v = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok || !std::isfinite(v))
            refuse(spec, QStringLiteral("must be a number, not %1").arg(quoted(text)));
        checkRange(spec, v, number(v));
        return v;
    }
    case ParamType::Choice:
        for (const QString& word : spec.choices)
            if (word.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                return word;
        refuse(spec, QStringLiteral("must be %1, not %2").arg(orList(spec.choices), quoted(text)));
    case ParamType::Bool:
        for (const BoolWord& b : BoolWords)
            if (text.trimmed().compare(QLatin1String(b.word), Qt::CaseInsensitive) == 0)
                return b.value;
        refuse(spec, QStringLiteral("must be yes or no, not %1").arg(quoted(text)));
    case ParamType::Text:
        // Text is not trimmed: spaces at its ends are part of the value and count towards its
        // length.
        return checkedText(spec, text);
    }
    refuse(spec, QStringLiteral("has a type no value fits"));
}

QVariant checkValue(const ParamSpec& spec, const QVariant& value)
{
    // Values kept as strings follow the rules for typed text, so "5" fits an integer and "on" a
    // flag.
    if (value.typeId() == QMetaType::QString && spec.type != ParamType::Text)
        return parseValue(spec, value.toString());
    switch (spec.type) {
    case ParamType::Integer: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // 3.0 passes and 2.5 does not. NaN differs from itself and fails here as well; infinity
        // equals its floor and is left to the range check.
        if (!ok || v != std::floor(v))
            refuse(spec, QStringLiteral("must be a whole number"));
        checkRange(spec, v, number(v));
        return static_cast<int>(v);
    }
    case ParamType::Real: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            refuse(spec, QStringLiteral("must be a number"));
        checkRange(spec, v, number(v));
        return v;
    }
    case ParamType::Bool:
        // Stricter than text: a numeric 1 is refused, though the string "1" was already read as
        // yes above.
        if (value.typeId() != QMetaType::Bool)
            refuse(spec, QStringLiteral("must be yes or no"));
        return value.toBool();
    case ParamType::Choice:
    case ParamType::Text:
        return parseValue(spec, value.toString());
    }
    refuse(spec, QStringLiteral("has a type no value fits"));
}

Params Params::defaults(const Effect& effect)
{
    Params p;
    // Storing the checked value rather than the raw default gives every entry the type the getters
    // expect.
    for (const ParamSpec& spec : effect.params())
        p.m_values[spec.key] = checkValue(spec, spec.defaultValue);
    return p;
}

Params Params::fromAssignments(const Effect& effect, const QStringList& assignments)
{
    // Starting from the defaults leaves no key without a value, and a key assigned twice keeps the
    // later value.
    Params p = defaults(effect);
    for (const QString& a : assignments) {
        // The first '=' splits, so a value may hold more of them: "key=a=b" gives "a=b". Spaces
        // around the key are dropped, while those of the value are left to parseValue.
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (eq < 0)
            throw EffectError(QStringLiteral("%1 is no KEY=VALUE").arg(quoted(a)));
        const QString key = a.left(eq).trimmed();
        const ParamSpec* spec = effect.param(key);
        if (!spec) {
            QStringList keys;
            for (const ParamSpec& s : effect.params())
                keys << s.key;
            throw EffectError(
                QStringLiteral("%1 has no parameter %2; it has %3")
                    .arg(effect.name(), quoted(key), keys.join(QStringLiteral(", "))));
        }
        p.m_values[spec->key] = parseValue(*spec, a.mid(eq + 1));
    }
    return p;
}

void Params::set(const Effect& effect, const QString& key, const QVariant& value)
{
    const ParamSpec* spec = effect.param(key);
    if (!spec)
        throw EffectError(QStringLiteral("%1 has no parameter %2").arg(effect.name(), quoted(key)));
    // The right side is evaluated first, so a refused value throws before the map is touched and
    // the old value stays.
    m_values[key] = checkValue(*spec, value);
}

// The reference points into the map: it shows later changes to that key and ends with this object.
// A Params built without defaults throws here for every key.
const QVariant& Params::value(const QString& key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end())
        throw EffectError(QStringLiteral("no value for %1").arg(key));
    return it->second;
}

int Params::integer(const QString& key) const
{
    // A missing key throws, but a wrong type does not: toInt gives 0 for what it cannot convert.
    // The other getters convert in the same quiet way.
    return value(key).toInt();
}

double Params::real(const QString& key) const
{
    return value(key).toDouble();
}

bool Params::flag(const QString& key) const
{
    return value(key).toBool();
}

QString Params::text(const QString& key) const
{
    return value(key).toString();
}

QString Params::choice(const QString& key) const
{
    return value(key).toString();
}

} // namespace effects
