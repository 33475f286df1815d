// Reads a fuzzer's bytes as a sequence of choices; past the end every read
// gives zeros, so any input is a valid script.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kx::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }
    int byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int word() { return byte() << 8 | byte(); }
    int int32() { return int(uint32_t(word()) << 16 | uint32_t(word())); }
    QByteArray bytes(int n)
    {
        QByteArray out;
        while (n-- > 0 && !empty())
            out.append(char(byte()));
        return out;
    }
    QByteArray rest() { return bytes(int(m_size - m_pos)); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// An invariant that failed: reported like a crash, so libFuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

#define KX_FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) \
            ::kx::fuzz::Broken(#cond); \
    } while (0)

}  // namespace kx::fuzz
