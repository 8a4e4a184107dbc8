#pragma once

#include "AppError.h"
#include "Sequence.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

// Failures show texts as text rather than as arrays of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace fixtures {

// A frame whose LEDs follow `seed`: values 0, 1 and larger "on" values all occur.
inline Frame frameFrom(std::uint32_t seed, std::uint16_t durationMs)
{
    std::mt19937 random(seed);
    Frame f;
    for (auto& led : f.cube) {
        const auto r = random() % 4;
        led = r == 0 ? 0 : r == 1 ? 1 : static_cast<std::uint8_t>(random() % 256);
    }
    f.durationMs = durationMs;
    return f;
}

// The same frame with every lit LED as 1, as files that store lit/dark only give it back.
inline Frame litOrDark(Frame f)
{
    for (auto& led : f.cube)
        led = led != 0 ? 1 : 0;
    return f;
}

inline QString errorOf(auto&& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

inline void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

} // namespace fixtures
