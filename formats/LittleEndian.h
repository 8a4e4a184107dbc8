#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Little-endian fields in the sequence file formats.
namespace LittleEndian {

inline std::uint64_t get(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

inline std::uint16_t get16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(get(at, 2));
}

inline std::uint32_t get32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(get(at, 4));
}

inline void put(QByteArray& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace LittleEndian
