// The public interface's calls for programs that show everything about a file: every fact of
// its headers, a tag item's whole value in UTF-8, and the limit on the vector instruction
// sets. The facts are the decoder's and the source's answers; the text rules are the codec's.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "codec/api/qape_decoder.h"
#include "codec/container/ape_file_info.h"
#include "codec/container/tag_reader.h"
#include "codec/container/tag_text.h"
#include "codec/cpu/cpu_features.h"
#include "codec/decode/decoder_queries.h"
#include "quillfen/ape.h"

namespace {

// Query answers are as wide as a pointer; this narrows those whose field in the interface has 32
// bits. Totals and byte counts are assigned without it, so that large values are not cut.
std::int32_t Int32(ape::QueryValue value) {
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" {

qape_error qape_get_file_info(const qape_decoder* decoder, qape_file_info* info) {
    if (decoder == nullptr || info == nullptr)
        return QAPE_ERROR_ARGUMENT;
    // The const of the handle does not reach through the unique_ptr, which is why Query can be
    // called on a plain reference here.
    ape::Decoder& d = *decoder->decoder;
    *info = qape_file_info{};
    // A file that no decoder takes is no error here: the flag becomes 0 and the remaining facts
    // are still filled in.
    info->decodable = decoder->decodable ? 1 : 0;
    info->version = Int32(d.Query(ape::Version));
    info->compression_level = Int32(d.Query(ape::CompressionLevel));
    info->format_flags = Int32(d.Query(ape::FormatFlags));
    info->sample_rate = Int32(d.Query(ape::SampleRate));
    info->bits_per_sample = Int32(d.Query(ape::BitsPerSample));
    info->channels = Int32(d.Query(ape::Channels));
    info->block_align = Int32(d.Query(ape::BlockAlign));
    info->blocks_per_frame = Int32(d.Query(ape::BlocksPerFrame));
    info->final_frame_blocks = Int32(d.Query(ape::FinalFrameBlocks));
    info->total_frames = Int32(d.Query(ape::TotalFrames));
    info->total_blocks = d.Query(ape::TotalBlocks);
    info->length_ms = d.Query(ape::LengthMs);
    info->average_bitrate = Int32(d.Query(ape::AverageBitrate));
    info->decompressed_bitrate = Int32(d.Query(ape::DecompressedBitrate));
    info->wav_header_bytes = d.Query(ape::WavHeaderBytes);
    info->wav_trailing_bytes = d.Query(ape::WavTrailingBytes);
    info->wav_data_bytes = d.Query(ape::WavDataBytes);
    info->ape_total_bytes = d.Query(ape::ApeTotalBytes);
    const ape::ApeFileInfo* header = d.fileInfo();
    // Without a header record the offset is -1, because 0 is a real offset: a signature at the
    // very start of the file.
    info->signature_offset = header != nullptr ? header->signatureOffset : -1;
    info->seek_table_elements = header != nullptr ? header->seekTableElements : 0;
    ape::TagReader* tags = d.tags();
    info->tag_bytes = tags != nullptr ? tags->TagSize() : 0;
    return QAPE_OK;
}

qape_error qape_tag_item_utf8(qape_decoder* decoder, std::int32_t index, char* buffer,
                              std::size_t size, std::size_t* length) {
    // Both outputs are emptied before any check, so a failed call leaves a length of 0 and an
    // empty text, not old contents.
    if (length != nullptr)
        *length = 0;
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    // A null buffer is accepted with a size of 0. Such a call only asks for the length, and the
    // caller then needs that many bytes plus one for the zero.
    if (decoder == nullptr || (buffer == nullptr && size > 0))
        return QAPE_ERROR_ARGUMENT;
    ape::TagReader* tags = decoder->decoder->tags();
    const ape::TagField* field = tags != nullptr ? tags->Field(index) : nullptr;
    if (field == nullptr)
        return QAPE_ERROR_ARGUMENT;
    // An index without an item is a bad argument, while an item that exists but is not text is
    // "not found", so callers can tell the two apart.
    if (!field->IsText())
        return QAPE_ERROR_NOT_FOUND;
    const std::string text = ape::TagValueUtf8(*tags, *field);
    // The length is that of the whole text even when the copy is cut: "Zoë" has 4 bytes, so a
    // buffer of 4 receives "Zo", because the two bytes of the last letter do not fit before the
    // zero, and the length is still 4.
    qape_detail::HandOutText(text, buffer, size, length);
    return QAPE_OK;
}

const char* qape_cpu_detected(void) {
    return ape::CpuLevelName(ape::DetectedCpuLevel());
}

const char* qape_cpu_active(void) {
    return ape::CpuLevelName(ape::ActiveCpuLevel());
}

qape_error qape_limit_cpu(const char* level) {
    ape::CpuLevel limit = ape::CpuLevel::Scalar;
    // Null is tested first, so the parser is not called with it. An unknown name ends here and
    // leaves the limit unchanged.
    if (level == nullptr || !ape::ParseCpuLevel(level, &limit))
        return QAPE_ERROR_ARGUMENT;
    // A known level that cannot be applied gives a different error from a misspelt one.
    return ape::LimitCpuLevel(limit) ? QAPE_OK : QAPE_ERROR_FAILED;
}

}  // extern "C"
