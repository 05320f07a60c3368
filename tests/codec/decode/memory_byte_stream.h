// Test helpers for the decoding stages: a ByteStream over bytes in memory, with switches that
// make its reads or seeks fail, so the readers can be fed hand-made data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/io/byte_stream.h"

namespace stages_test {

class MemoryByteStream final : public ape::ByteStream {
public:
    explicit MemoryByteStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // Both switches can be flipped between calls; a failed call leaves the position where it was.
    bool failReads = false;
    bool failSeeks = false;
    // Counts failed reads and reads at the end too.
    std::int32_t readCalls = 0;

    std::int32_t Read(void* buffer, std::int32_t count, std::uint32_t* bytesRead) override {
        ++readCalls;
        *bytesRead = 0;
        if (failReads)
            return 1000;
        const std::int64_t available = static_cast<std::int64_t>(m_bytes.size()) - m_position;
        // A read near the end is cut short and still succeeds: with 10 bytes, a count of 4 at
        // position 8 gives 2. At position 12 available is -2, which the outer max turns into 0.
        const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(count, available));
        // Past the end the source pointer would be out of range, so nothing is copied.
        if (n > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, static_cast<std::size_t>(n));
        m_position += n;
        *bytesRead = static_cast<std::uint32_t>(n);
        return 0;
    }
    std::int32_t Seek(std::int64_t distance, std::int32_t origin) override {
        if (failSeeks)
            return -1;
        // Any other origin counts from the end, where a negative distance moves back into the
        // data.
        const std::int64_t base = origin == ape::SeekBegin ? 0
                                  : origin == ape::SeekCurrent
                                      ? m_position
                                      : static_cast<std::int64_t>(m_bytes.size());
        // Clamped at the front only; a position past the end is kept, and Read then delivers 0
        // bytes.
        m_position = std::max<std::int64_t>(0, base + distance);
        return 0;
    }
    std::int64_t GetPosition() override { return m_position; }
    std::int64_t GetSize() override { return static_cast<std::int64_t>(m_bytes.size()); }
    // The name is empty, so the buffer needs room for the terminator alone.
    std::int32_t GetName(char16_t* buffer) override {
        buffer[0] = 0;
        return 0;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::int64_t m_position = 0;
};

}  // namespace stages_test
