#pragma once
// Shared by every fuzz target and by the replay program that runs them without libFuzzer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

// A broken property ends the run like a crash does, so the fuzzer keeps the input that
// shows it and the replay fails on it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Cuts an input into the pieces a socket or a sender hands over one at a time: a length
// (one byte, or two little-endian ones when `maxPiece` is above 256) read as 1 to
// `maxPiece`, then that many bytes, or what is left of the input.
class Pieces
{
public:
    Pieces(const std::uint8_t* data, std::size_t size, std::size_t maxPiece)
        : m_data(data), m_size(size), m_maxPiece(maxPiece)
    {
    }
    bool done() const { return m_pos >= m_size; }
    std::span<const std::uint8_t> next()
    {
        if (done())
            return {};
        std::size_t wanted = m_data[m_pos++];
        if (m_maxPiece > 256 && m_pos < m_size)
            wanted |= std::size_t{m_data[m_pos++]} << 8;
        wanted = wanted % m_maxPiece + 1;
        const std::size_t length = wanted < m_size - m_pos ? wanted : m_size - m_pos;
        const std::span<const std::uint8_t> piece(m_data + m_pos, length);
        m_pos += length;
        return piece;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_maxPiece;
    std::size_t m_pos = 0;
};

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
