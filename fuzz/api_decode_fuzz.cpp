// Fuzz target: the library's public interface, as another program uses it. The input is an
// APE file, opened from memory and again through read/seek/size callbacks that deliver it in
// short reads; the two must agree on everything. Decoding goes frame by frame with the frame
// results checked, then the callback decoder decodes in pieces of any size and must deliver
// the same bytes, and seeks repeated from elsewhere must give the same blocks again. The tag
// and WAV-header calls must agree between the two and keep within the items they describe.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "quillfen/ape.h"

namespace {

// The input served through callbacks, at most `chunk` bytes per read.
struct CallbackInput {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t position;
    std::int32_t chunk;

    static std::int64_t Read(void* context, void* buffer, std::int32_t want) {
        auto* in = static_cast<CallbackInput*>(context);
        const std::int64_t n = std::max<std::int64_t>(
            0, std::min<std::int64_t>({want, in->chunk, in->size - in->position}));
        if (n > 0)
            std::memcpy(buffer, in->data + in->position, static_cast<std::size_t>(n));
        in->position += n;
        return n;
    }
    static int Seek(void* context, std::int64_t position) {
        auto* in = static_cast<CallbackInput*>(context);
        if (position < 0)
            return -1;
        in->position = position;
        return 0;
    }
    static std::int64_t Size(void* context) { return static_cast<CallbackInput*>(context)->size; }
};

struct Closer {
    qape_decoder* decoder = nullptr;
    ~Closer() { qape_close(decoder); }
};

bool KnownError(qape_error error) {
    return error >= QAPE_OK && error < QAPE_ERROR_COUNT && qape_error_text(error) != nullptr;
}

void CheckMessage(const char* message, std::size_t size) {
    FUZZ_CHECK(std::memchr(message, 0, size) != nullptr);
}

// Decodes from the current position, at most `limit` blocks, frame by frame, checking what
// every frame result promises. Returns the bytes delivered.
std::vector<std::uint8_t> DecodeByFrames(qape_decoder* decoder, const qape_format& format,
                                         const qape_facts& facts, std::int64_t limit,
                                         fuzzing::Choices& choices) {
    const std::int64_t align = format.block_align;
    const auto capacityBlocks = static_cast<std::size_t>(
        std::min<std::int64_t>(facts.blocks_per_frame, choices.in(1, 5000)));
    std::vector<std::uint8_t> buffer(capacityBlocks * static_cast<std::size_t>(align));
    std::vector<std::uint8_t> out;
    std::int64_t done = 0;
    while (done < limit) {
        qape_frame frame{-9, -9, -9, -9, -9};
        const qape_error result = qape_decode_frame(decoder, buffer.data(), buffer.size(), &frame);
        FUZZ_CHECK(KnownError(result));
        FUZZ_CHECK(frame.first_block == done);
        FUZZ_CHECK(frame.index == (facts.first_block + done) / facts.blocks_per_frame);
        FUZZ_CHECK(frame.blocks >= 0 && static_cast<std::size_t>(frame.blocks) <= capacityBlocks);
        // Never past the end of its frame, nor of the range.
        const std::int64_t frameEnd =
            (static_cast<std::int64_t>(frame.index) + 1) * facts.blocks_per_frame;
        FUZZ_CHECK(facts.first_block + done + frame.blocks <= frameEnd);
        FUZZ_CHECK(done + frame.blocks <= facts.total_blocks);
        FUZZ_CHECK(frame.ok == (result == QAPE_OK ? 1 : 0));
        FUZZ_CHECK(qape_position(decoder) == done + frame.blocks);
        if (frame.blocks == 0) {
            // Nothing delivered before the end of the range is a failure, never success.
            FUZZ_CHECK(result != QAPE_OK);
            break;
        }
        out.insert(out.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(frame.blocks * align));
        done += frame.blocks;
    }
    return out;
}

// The tag calls on both decoders: the same items, every item found again by its name, texts
// within their cap and terminated, pictures inside their item's bytes; the same WAV bytes.
void CheckTagsAndWav(qape_decoder* memory, qape_decoder* callbacks) {
    qape_tag_info info{};
    qape_tag_info infoToo{};
    FUZZ_CHECK(qape_get_tag_info(memory, &info) == QAPE_OK);
    FUZZ_CHECK(qape_get_tag_info(callbacks, &infoToo) == QAPE_OK);
    FUZZ_CHECK(std::memcmp(&info, &infoToo, sizeof info) == 0);
    FUZZ_CHECK(info.items >= 0 && (info.type != QAPE_TAG_NONE || info.items == 0));
    // Every tag takes bytes at the end of the file (32 at least), and none takes none.
    FUZZ_CHECK((info.type == QAPE_TAG_NONE) == (info.bytes == 0));
    for (std::int32_t i = 0; i < info.items; ++i) {
        qape_tag_item item{};
        qape_tag_item itemToo{};
        FUZZ_CHECK(qape_tag_item_at(memory, i, &item) == QAPE_OK);
        FUZZ_CHECK(qape_tag_item_at(callbacks, i, &itemToo) == QAPE_OK);
        FUZZ_CHECK(item.value_size == itemToo.value_size && item.kind == itemToo.kind);
        FUZZ_CHECK(std::memcmp(item.value, itemToo.value, item.value_size) == 0);
        FUZZ_CHECK(qape_tag_find(memory, item.name) == i);
        // UTF-8 of at most 1024 UTF-16 units: three bytes a unit at the most.
        char text[3 * 1024 + 1];
        std::size_t length = 0;
        const qape_error got = qape_tag_text(memory, item.name, -1, text, sizeof text, &length);
        FUZZ_CHECK(got == QAPE_OK || got == QAPE_ERROR_NOT_FOUND);
        FUZZ_CHECK(got != QAPE_OK || (item.kind == QAPE_TAG_TEXT && length == std::strlen(text) &&
                                      length <= 3 * 1024));
        const std::int32_t values = qape_tag_value_count(memory, item.name);
        FUZZ_CHECK((values > 0) == (got == QAPE_OK));
        qape_picture picture{};
        if (qape_tag_picture(memory, item.name, &picture) == QAPE_OK) {
            const auto* begin = static_cast<const char*>(item.value);
            const auto* data = static_cast<const char*>(picture.data);
            FUZZ_CHECK(item.kind == QAPE_TAG_BINARY && picture.file_name == begin);
            FUZZ_CHECK(picture.size > 0 && data + picture.size == begin + item.value_size);
        }
    }
    const void* part = nullptr;
    const void* partToo = nullptr;
    std::size_t bytes = 0;
    std::size_t bytesToo = 0;
    FUZZ_CHECK(qape_get_wav_header(memory, &part, &bytes) ==
               qape_get_wav_header(callbacks, &partToo, &bytesToo));
    FUZZ_CHECK(bytes == bytesToo && (bytes == 0 || std::memcmp(part, partToo, bytes) == 0));
    FUZZ_CHECK(qape_get_wav_trailer(memory, &part, &bytes) ==
               qape_get_wav_trailer(callbacks, &partToo, &bytesToo));
    FUZZ_CHECK(bytes == bytesToo && (bytes == 0 || std::memcmp(part, partToo, bytes) == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Choices choices(data, size);

    Closer memory;
    char message[96];
    std::memset(message, 'x', sizeof message);
    const qape_error opened =
        qape_open_memory(data, size, &memory.decoder, message, sizeof message);
    FUZZ_CHECK(KnownError(opened));
    CheckMessage(message, sizeof message);

    CallbackInput input{data, static_cast<std::int64_t>(size), 0,
                        static_cast<std::int32_t>(choices.in(1, 4096))};
    const qape_reader reader{&input, CallbackInput::Read, CallbackInput::Seek, CallbackInput::Size};
    Closer callbacks;
    char shortMessage[8];
    const qape_error openedToo =
        qape_open_reader(&reader, &callbacks.decoder, shortMessage, sizeof shortMessage);
    CheckMessage(shortMessage, sizeof shortMessage);
    // Reads cut short by the callbacks change nothing.
    FUZZ_CHECK(openedToo == opened);
    if (opened != QAPE_OK) {
        FUZZ_CHECK(memory.decoder == nullptr && callbacks.decoder == nullptr);
        return 0;
    }
    FUZZ_CHECK(memory.decoder != nullptr && callbacks.decoder != nullptr);

    qape_format format{};
    qape_facts facts{};
    FUZZ_CHECK(qape_get_format(memory.decoder, &format) == QAPE_OK);
    FUZZ_CHECK(qape_get_facts(memory.decoder, &facts) == QAPE_OK);
    FUZZ_CHECK(format.channels == 1 || format.channels == 2);
    FUZZ_CHECK(format.bits_per_sample == 8 || format.bits_per_sample == 16 ||
               format.bits_per_sample == 24);
    FUZZ_CHECK(format.block_align == format.channels * format.bits_per_sample / 8);
    FUZZ_CHECK(facts.blocks_per_frame > 0 && facts.total_blocks >= 0 && facts.first_block >= 0);
    FUZZ_CHECK(facts.file_bytes == static_cast<std::int64_t>(size));
    qape_format formatToo{};
    qape_facts factsToo{};
    FUZZ_CHECK(qape_get_format(callbacks.decoder, &formatToo) == QAPE_OK);
    FUZZ_CHECK(qape_get_facts(callbacks.decoder, &factsToo) == QAPE_OK);
    FUZZ_CHECK(std::memcmp(&format, &formatToo, sizeof format) == 0);
    FUZZ_CHECK(std::memcmp(&facts, &factsToo, sizeof facts) == 0);
    FUZZ_CHECK(qape_position(memory.decoder) == 0);
    CheckTagsAndWav(memory.decoder, callbacks.decoder);

    const std::int64_t limit = std::min(facts.total_blocks, fuzzing::MaxDecodedBlocks);
    const std::vector<std::uint8_t> whole =
        DecodeByFrames(memory.decoder, format, facts, limit, choices);

    // The callback decoder, in pieces of any size: the same bytes.
    const auto align = static_cast<std::size_t>(format.block_align);
    std::vector<std::uint8_t> piece;
    std::size_t at = 0;
    while (at < whole.size()) {
        const auto want = static_cast<std::int32_t>(choices.in(1, 7000));
        piece.assign(static_cast<std::size_t>(want) * align, 0);
        std::int32_t got = -9;
        const qape_error result = qape_decode(callbacks.decoder, piece.data(), want, &got);
        FUZZ_CHECK(KnownError(result));
        FUZZ_CHECK(got >= 0 && got <= want);
        if (got == 0)
            break;
        const std::size_t bytes =
            std::min(static_cast<std::size_t>(got) * align, whole.size() - at);
        FUZZ_CHECK(std::memcmp(piece.data(), whole.data() + at, bytes) == 0);
        at += bytes;
    }

    // Refusals change nothing; a seek lands on its block, and the same seek made again from
    // elsewhere gives the same blocks.
    const std::int64_t before = qape_position(memory.decoder);
    FUZZ_CHECK(qape_seek(memory.decoder, -1) == QAPE_ERROR_ARGUMENT);
    FUZZ_CHECK(qape_seek(memory.decoder, facts.total_blocks) == QAPE_ERROR_ARGUMENT);
    FUZZ_CHECK(qape_position(memory.decoder) == before);
    if (facts.total_blocks == 0)
        return 0;
    for (int i = 0; i < 2; ++i) {
        const std::int64_t target = choices.in(0, facts.total_blocks - 1);
        const auto want = static_cast<std::int32_t>(choices.in(1, 3000));
        std::vector<std::uint8_t> first(static_cast<std::size_t>(want) * align);
        std::vector<std::uint8_t> again(first.size());
        std::int32_t got = 0;
        std::int32_t gotAgain = 0;
        if (qape_seek(memory.decoder, target) != QAPE_OK)
            continue;
        FUZZ_CHECK(qape_position(memory.decoder) == target);
        FUZZ_CHECK(KnownError(qape_decode(memory.decoder, first.data(), want, &got)));
        FUZZ_CHECK(qape_seek(memory.decoder, choices.in(0, facts.total_blocks - 1)) !=
                   QAPE_ERROR_ARGUMENT);
        if (qape_seek(memory.decoder, target) != QAPE_OK)
            continue;
        FUZZ_CHECK(KnownError(qape_decode(memory.decoder, again.data(), want, &gotAgain)));
        FUZZ_CHECK(got == gotAgain);
        FUZZ_CHECK(std::memcmp(first.data(), again.data(), static_cast<std::size_t>(got) * align) ==
                   0);
    }
    return 0;
}
