// The public interface on files cut short: a file that opens says in its message what is
// missing, one that cannot open says how early it ends; and the reader's describing open.
#include <gtest/gtest.h>

#include <string>

#include "quillfen/ape.h"
#include "support/test_files.h"

namespace {

using testing_support::Bytes;

// The outcome of one open, kept after its decoder is gone: the code and a copy of the message
// text.
struct Opened {
    qape_error error;
    std::string message;
};

// Closes the decoder before returning, on success and failure alike, so no decoder outlives
// `bytes`. The message starts empty, so an open that writes nothing gives "".
Opened OpenMemory(const Bytes& bytes) {
    char message[512] = "";
    qape_decoder* decoder = nullptr;
    const qape_error error =
        qape_open_memory(bytes.data(), bytes.size(), &decoder, message, sizeof message);
    qape_close(decoder);
    return {error, message};
}

TEST(PublicCutFiles, TheMessageSaysHowEarlyTheFileEnds) {
    const Bytes whole =
        testing_support::ReadFileBytes(testing_support::RealFixture("v3990-l3000-stereo16.ape"));
    // The cuts and the byte counts in the messages below are worked out from this size: 85212 -
    // 85000 = 212.
    ASSERT_EQ(whole.size(), 85212u);
    const struct {
        std::size_t cut;
        qape_error error;
        const char* message;
    } cases[] = {
        {whole.size(), QAPE_OK, "success"},
        {85000, QAPE_OK, "the file ends 212 bytes early: frame 2 is missing"},
        {29204, QAPE_OK, "the file ends 56008 bytes early: frames 0 to 2 are missing"},
        {29203, QAPE_ERROR_HEADER, "the file ends 56009 bytes early: frames 0 to 2 are missing"},
        {40, QAPE_ERROR_HEADER, "the file ends after 40 bytes, too short to hold an APE header"},
    };
    // The cuts 29204 and 29203 mark the limit: with the first the file still opens though all
    // three frames are missing, and one byte less is refused with a message of the same form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        const Opened o = OpenMemory(Bytes(whole.begin(), whole.begin() + c.cut));
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.message, c.message);
    }
}

// A reader over bytes in memory, for qape_open_reader_info.
struct Memory {
    // Not owned: the bytes must outlive the reader.
    const Bytes* bytes;
    // Where the next read starts; the read and seek callbacks share it.
    std::int64_t at;
};

TEST(PublicCutFiles, TheReadersDescribingOpenTakesAFileNoDecoderTakes) {
    // Version 3925: above the legacy decoder's versions, below the current one's.
    Bytes file =
        testing_support::ReadFileBytes(testing_support::RealFixture("v3900-l4000-header-only.ape"));
    // The version is stored low byte first: 3925 is 0x0F55, so 0x55 goes here and 0x0F after it.
    file[4] = 3925 & 0xFF;
    file[5] = 3925 >> 8;
    Memory memory{&file, 0};
    const qape_reader reader{
        &memory,
        [](void* context, void* buffer, std::int32_t size) -> std::int64_t {
            auto* m = static_cast<Memory*>(context);
            const std::int64_t left = static_cast<std::int64_t>(m->bytes->size()) - m->at;
            // A read near the end is short: with 100 bytes asked for and 30 left it gives 30, and
            // at the end 0.
            const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(size, left));
            std::copy(m->bytes->begin() + m->at, m->bytes->begin() + m->at + n,
                      static_cast<unsigned char*>(buffer));
            m->at += n;
            return n;
        },
        [](void* context, std::int64_t position) {
            static_cast<Memory*>(context)->at = position;
            return 0;
        },
        [](void* context) {
            return static_cast<std::int64_t>(static_cast<Memory*>(context)->bytes->size());
        }};
    char message[512] = "";
    qape_decoder* decoder = nullptr;
    EXPECT_EQ(qape_open_reader(&reader, &decoder, message, sizeof message), QAPE_ERROR_UNSUPPORTED);
    EXPECT_EQ(decoder, nullptr);
    // The refused open read through the same Memory, so the position is put back to the start for
    // the second one.
    memory.at = 0;
    ASSERT_EQ(qape_open_reader_info(&reader, &decoder, message, sizeof message), QAPE_OK);
    qape_file_info info{};
    ASSERT_EQ(qape_get_file_info(decoder, &info), QAPE_OK);
    EXPECT_EQ(info.decodable, 0);
    EXPECT_EQ(info.version, 3925);
    EXPECT_EQ(info.total_frames, 10);
    // The open succeeds, yet the message still carries the reason why the file cannot be decoded.
    EXPECT_EQ(std::string(message), "the version or format is not supported (version 3925)");
    qape_close(decoder);
}

}  // namespace
