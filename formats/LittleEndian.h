#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Little-endian fields in the sequence file formats: QtEndian's conversions, plus the field
// widths it has no type for (the 24-bit ranges of .fseq) and appending to a byte array.
namespace LittleEndian {

// The first `bytes` (1..8) bytes at `at`.
inline std::uint64_t get(const std::uint8_t* at, int bytes)
{
    quint64 stored = 0;
    std::memcpy(&stored, at, static_cast<std::size_t>(bytes));
    return qFromLittleEndian(stored);
}

inline std::uint16_t get16(const std::uint8_t* at)
{
    return qFromLittleEndian<quint16>(at);
}

inline std::uint32_t get32(const std::uint8_t* at)
{
    return qFromLittleEndian<quint32>(at);
}

// The low `bytes` (1..8) bytes of `value`.
inline void put(QByteArray& out, std::uint64_t value, int bytes)
{
    const quint64 stored = qToLittleEndian<quint64>(value);
    out.append(reinterpret_cast<const char*>(&stored), bytes);
}

} // namespace LittleEndian
