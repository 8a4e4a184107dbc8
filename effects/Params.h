#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace effects {

// Why an effect cannot run with what it was given: a parameter out of range or of the wrong
// type, an unknown name, a formula that does not compile or fails. The text names the problem
// in one line, for the window's message line and the converter's error.
class EffectError : public std::runtime_error
{
public:
    explicit EffectError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

enum class ParamType
{
    Integer,
    Real,
    Choice,
    Bool,
    Text
};

// One parameter of an effect, as data: the window builds its control from this and the
// converter its option, so neither knows any effect by name.
struct ParamSpec
{
    QString key;   // on the command line: --set key=value
    QString label; // in the window
    ParamType type = ParamType::Integer;
    // Integer and Real: the range, both ends included. Text: `maximum` is the most characters.
    double minimum = 0;
    double maximum = 0;
    QVariant defaultValue;
    QStringList choices; // Choice: the words, in the order the window lists them
    QString unit;        // shown beside the value; may be empty
    int decimals = 0;    // Real: the window's steps
    bool multiline = false;
    // Text: a further rule (characters the font lacks); returns the problem or an empty text.
    std::function<QString(const QString&)> textRule;

    static ParamSpec integer(const QString& key, const QString& label, int low, int high, int value,
                             const QString& unit = {});
    static ParamSpec real(const QString& key, const QString& label, double low, double high,
                          double value, const QString& unit = {}, int decimals = 2);
    static ParamSpec choice(const QString& key, const QString& label, const QStringList& words,
                            const QString& value);
    static ParamSpec flag(const QString& key, const QString& label, bool value);
    static ParamSpec text(const QString& key, const QString& label, int maxLength,
                          const QString& value, bool multiline = false);

    // The value in the one spelling parseValue reads back: whole numbers in decimal, real
    // ones in the shortest form that reads back exactly, the choice's word, yes/no, the text.
    QString valueText(const QVariant& value) const;
    // "1 to 64 drops/frame", "x, y or z", "yes or no", "up to 256 characters".
    QString rangeText() const;
};

// A text the user gave, fit for one line of a message: quoted, at most 40 characters, control
// characters shown as '?'.
QString quoted(const QString& text);

// Reads a value of the parameter's type from text as a user types it; throws EffectError naming the
// key and the problem: a value of the wrong type or outside the range.
QVariant parseValue(const ParamSpec& spec, const QString& text);
// The same checks for a value that is already typed (the window's, or one from the
// settings): returns it in the type the effects read, or throws EffectError.
QVariant checkValue(const ParamSpec& spec, const QVariant& value);

class Effect;

// A full, checked set of values for one effect's parameters.
class Params
{
public:
    Params() = default;
    // Every parameter at its default.
    static Params defaults(const Effect& effect);
    // The defaults with "KEY=VALUE" assignments applied in order; throws EffectError for an
    // unknown key, a missing '=' and every value parseValue refuses.
    static Params fromAssignments(const Effect& effect, const QStringList& assignments);

    // Throws EffectError for an unknown key or a value checkValue refuses.
    void set(const Effect& effect, const QString& key, const QVariant& value);

    int integer(const QString& key) const;
    double real(const QString& key) const;
    bool flag(const QString& key) const;
    QString text(const QString& key) const;
    QString choice(const QString& key) const;

    const QVariant& value(const QString& key) const;
    bool operator==(const Params&) const = default;

private:
    std::map<QString, QVariant> m_values;
};

} // namespace effects
