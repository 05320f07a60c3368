// FLAC output through libFLAC: the encoder at the level asked for, verifying what it writes by
// decoding it again, with the MD5 signature of the PCM in its stream information; the comments,
// pictures and the original WAV file's pieces (as APPLICATION blocks "riff", the way FLAC
// keeps foreign metadata) ahead of the audio. The PCM becomes signed samples here.
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstring>
#include <vector>

#include "tools/apedec/audio_output.h"

namespace apedec {
namespace {

// Room left in the file for tags added later, as the flac tool leaves it.
constexpr std::uint32_t kPaddingBytes = 8192;

// One object makes one file: begin() builds the metadata blocks, sets up the encoder and opens the
// file, write() turns each run of PCM into samples, and finish() completes the stream. The calls
// must come in that order, since write() relies on the format and the encoder that begin() stores.
// The destructor cleans up after any outcome, including a begin() that stopped halfway.
class FlacOutput final : public AudioOutput {
public:
    explicit FlacOutput(int compression) : level(compression) {}
    ~FlacOutput() override {
        // Null when begin() was never called or could not create the encoder.
        if (encoder != nullptr) {
            // Not finished: the file is closed as it stands, for the caller to remove.
            if (!finished)
                FLAC__stream_encoder_finish(encoder);
            FLAC__stream_encoder_delete(encoder);
        }
        // The blocks go after the encoder, because libFLAC keeps pointers to them rather than
        // copies of their contents.
        for (FLAC__StreamMetadata* block : blocks) FLAC__metadata_object_delete(block);
        if (file != nullptr)
            std::fclose(file);
    }

    // libFLAC takes settings only before the encoder is initialised, so every set call has to stay
    // above the init call. The metadata is built before the file is opened, so running out of
    // memory there leaves no file behind.
    bool begin(const std::filesystem::path& path, const qape_format& pcm, std::int64_t total,
               const OutputMeta& meta, std::string* why) override {
        format = pcm;
        encoder = FLAC__stream_encoder_new();
        if (encoder == nullptr || !buildMetadata(meta)) {
            *why = "out of memory";
            return false;
        }
        FLAC__stream_encoder_set_verify(encoder, true);
        FLAC__stream_encoder_set_compression_level(encoder, static_cast<std::uint32_t>(level));
        FLAC__stream_encoder_set_channels(encoder, static_cast<std::uint32_t>(format.channels));
        FLAC__stream_encoder_set_bits_per_sample(
            encoder, static_cast<std::uint32_t>(format.bits_per_sample));
        FLAC__stream_encoder_set_sample_rate(encoder,
                                             static_cast<std::uint32_t>(format.sample_rate));
        // Only an estimate: the encoder replaces it in the stream information with the count it
        // really received, once finish() goes back to the start of the file.
        FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(total));
        // The blocks are written in the order of this vector: comments, pictures, WAV pieces,
        // padding. The encoder receives pointers, so the blocks must stay alive until it has
        // finished.
        FLAC__stream_encoder_set_metadata(encoder, blocks.data(),
                                          static_cast<std::uint32_t>(blocks.size()));
        // The encoder reads the file back to write the stream information at the end.
        file = OpenForWriting(path, true);
        if (file == nullptr) {
            *why = "cannot be written";
            return false;
        }
        const FLAC__StreamEncoderInitStatus status =
            FLAC__stream_encoder_init_FILE(encoder, file, nullptr, nullptr);
        // From here the encoder owns the file and closes it when it finishes.
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
            *why = std::string("the FLAC encoder refuses: ") +
                   FLAC__StreamEncoderInitStatusString[status];
            return false;
        }
        // Forgetting the pointer keeps the destructor from closing a file that the encoder will
        // close itself.
        file = nullptr;
        return true;
    }

    // Takes interleaved little-endian PCM in whole blocks; the division drops an incomplete block
    // at the end. For 16-bit stereo with a block_align of 4, 4096 bytes are 1024 blocks and 2048
    // values.
    bool write(const unsigned char* pcm, std::size_t bytes) override {
        const auto align = static_cast<std::size_t>(format.block_align);
        const std::size_t blocksIn = bytes / align;
        const std::size_t values = blocksIn * static_cast<std::size_t>(format.channels);
        samples.resize(values);
        switch (format.bits_per_sample) {
            case 8:  // WAV's 8-bit samples are unsigned
                // Moves the midpoint to zero: 0 becomes -128, 128 becomes 0 and 255 becomes 127.
                for (std::size_t i = 0; i < values; ++i)
                    samples[i] = static_cast<int>(pcm[i]) - 128;
                break;
            case 16:
                // The cast to 16 bits brings the sign back: bytes 00 80 join to 0x8000, which
                // becomes -32768.
                for (std::size_t i = 0; i < values; ++i)
                    samples[i] = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
                break;
            // Every depth other than 8 and 16 is read as three bytes per value.
            default: {
                for (std::size_t i = 0; i < values; ++i) {
                    const std::uint32_t value =
                        pcm[3 * i] | (pcm[3 * i + 1] << 8) | (std::uint32_t{pcm[3 * i + 2]} << 16);
                    // Shifting up puts the sign bit of the 24-bit value into bit 31, and the
                    // signed shift down copies it through the top byte: 0xFFFFFF becomes
                    // 0xFFFFFF00 and then -1, and 0x800000 becomes -8388608.
                    samples[i] = static_cast<std::int32_t>(value << 8) >> 8;
                }
                break;
            }
        }
        // libFLAC counts samples per channel here, so it gets the number of blocks and not the
        // number of values.
        return FLAC__stream_encoder_process_interleaved(encoder, samples.data(),
                                                        static_cast<std::uint32_t>(blocksIn));
    }

    bool finish(std::string* why) override {
        // Set before the result is known, so that the destructor does not finish the encoder a
        // second time even when this call fails.
        finished = true;
        const bool done = FLAC__stream_encoder_finish(encoder) != 0;
        if (!done) {
            // After a failed finish the encoder keeps its error state, which is what tells a
            // verify mismatch from other failures.
            const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(encoder);
            *why =
                state == FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA
                    ? "the FLAC encoder's check of its own output failed"
                    : std::string("FLAC encoding failed: ") + FLAC__StreamEncoderStateString[state];
        }
        return done;
    }

private:
    // Puts a new block under the destructor's care before it is filled in, so buildMetadata() can
    // return false at any later step without freeing the block itself. Null means that libFLAC
    // could not allocate it.
    bool add(FLAC__StreamMetadata* block) {
        if (block == nullptr)
            return false;
        blocks.push_back(block);
        return true;
    }

    // Fills `blocks` in the order they will have in the file. A false return is reported by
    // begin() as lack of memory.
    bool buildMetadata(const OutputMeta& meta) {
        FLAC__StreamMetadata* comments =
            FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if (!add(comments))
            return false;
        for (const auto& comment : meta.comments) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(
                    &entry, comment.first.c_str(), comment.second.c_str()))
                continue;  // a name that no comment can carry
            // The last argument, false, hands the entry's memory to the comment block instead of
            // copying it, so the entry must not be freed here.
            if (!FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false))
                return false;
        }
        for (const Picture& picture : meta.pictures) {
            FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
            if (!add(block))
                return false;
            block->data.picture.type = static_cast<FLAC__StreamMetadata_Picture_Type>(picture.type);
            block->data.picture.width = picture.width;
            block->data.picture.height = picture.height;
            block->data.picture.depth = picture.depth;
            block->data.picture.colors = picture.colors;
            // libFLAC's setters take pointers to non-const data, hence the local copies. The true
            // passed to each setter makes the block keep its own copy, so these locals may go at
            // the end of the loop body.
            std::string mime = picture.mime;
            std::vector<FLAC__byte> description(picture.description.begin(),
                                                picture.description.end());
            // The description is passed without a length, so it needs a terminating zero.
            description.push_back(0);
            std::vector<FLAC__byte> data(picture.data.begin(), picture.data.end());
            if (!FLAC__metadata_object_picture_set_mime_type(block, &mime[0], true) ||
                !FLAC__metadata_object_picture_set_description(block, description.data(), true) ||
                !FLAC__metadata_object_picture_set_data(
                    block, data.data(), static_cast<FLAC__uint32>(data.size()), true))
                return false;
        }
        // Each piece gets an APPLICATION block of its own, in the order given, so that the pieces
        // can be put back around the audio in sequence.
        for (const ByteVector& piece : meta.riffPieces) {
            FLAC__StreamMetadata* block =
                FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
            if (!add(block))
                return false;
            // The id is exactly four bytes with no terminator, so a string copy would write one
            // byte too many.
            std::memcpy(block->data.application.id, "riff", 4);
            std::vector<FLAC__byte> data(piece.begin(), piece.end());
            if (!FLAC__metadata_object_application_set_data(
                    block, data.data(), static_cast<std::uint32_t>(data.size()), true))
                return false;
        }
        FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
        if (!add(padding))
            return false;
        // Padding has no contents to allocate; its length alone makes the encoder write that many
        // zero bytes.
        padding->length = kPaddingBytes;
        return true;
    }

    int level;
    qape_format format{};
    FLAC__StreamEncoder* encoder = nullptr;
    // Set only between opening the file and a successful init; outside that time there is nothing
    // here to close.
    std::FILE* file = nullptr;
    bool finished = false;
    std::vector<FLAC__StreamMetadata*> blocks;
    // Kept between calls so that write() can reuse its storage.
    std::vector<FLAC__int32> samples;
};

}  // namespace

// The level is only stored here, and the reason string stays unused: problems with the encoder or
// the file come up in begin().
std::unique_ptr<AudioOutput> MakeFlacOutput(int level, std::string*) {
    return std::unique_ptr<AudioOutput>(new FlacOutput(level));
}

}  // namespace apedec
