// The public interface's tag, picture and WAV-header calls: the items of the tag the decoder's
// file carries, their texts by the tag's own rules, pictures split into name and image, and
// the WAV bytes around the PCM. Finding and parsing the tag, and the text rules, are the
// codec's; this file only hands their results out in the interface's types.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codec/api/qape_decoder.h"
#include "codec/container/tag_reader.h"
#include "codec/container/tag_text.h"
#include "codec/container/wave_format.h"
#include "codec/decode/decoder_queries.h"
#include "codec/io/text_convert.h"
#include "quillfen/ape.h"

namespace {

// Item type bits after the flags' shift: 0 text, 1 binary, 2 locator, 3 reserved.
constexpr std::int32_t kTypeShift = 1;

ape::TagReader* Tags(qape_decoder& d) {
    return d.decoder->tags();
}

// Names are printable ASCII (the tag reader refuses any other), so each UTF-16 unit is a byte.
void MakeTagNames(qape_decoder& d) {
    if (d.tagNamesMade)
        return;
    d.tagNamesMade = true;
    ape::TagReader* tags = Tags(d);
    const std::int32_t count = tags != nullptr ? tags->FieldCount() : 0;
    d.tagNames.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        const ape::TagField* field = tags->Field(i);
        std::string name;
        for (const char16_t* p = field != nullptr ? field->name.get() : u""; *p != 0; ++p)
            name.push_back(static_cast<char>(*p));
        d.tagNames.push_back(std::move(name));
    }
}

// `name` in UTF-16 for the tag reader; names of items are ASCII, so any other name finds none.
std::u16string WideName(const char* name) {
    return ape::DecodeUtf8(name, std::strlen(name));
}

// Reads the WAV header or trailer: `bytes` is its size by the decoder's facts, `copy`
// the codec's call that fills it.
qape_error ReadWavPart(qape_decoder& d, ape::InfoField sizeField,
                       bool (*copy)(ape::Decoder&, unsigned char*, std::int64_t),
                       std::vector<unsigned char>* out) {
    const std::int64_t fileBytes = d.decoder->Query(ape::ApeTotalBytes);
    const std::int64_t bytes = d.decoder->Query(sizeField);
    // The stored sizes are hostile numbers too: the file must be able to hold them (a
    // synthesised header is the one part that the file does not hold).
    const std::int64_t most = sizeField == ape::WavHeaderBytes
                                  ? std::max<std::int64_t>(fileBytes, ape::kWaveHeaderSize)
                                  : fileBytes;
    if (bytes < 0 || bytes > most)
        return QAPE_ERROR_HEADER;
    if (bytes == 0)
        return QAPE_OK;
    try {
        out->resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return QAPE_ERROR_MEMORY;
    }
    if (!copy(*d.decoder, out->data(), bytes)) {
        out->clear();
        return QAPE_ERROR_READ;
    }
    return QAPE_OK;
}

// Hands out the WAV header or trailer, read at the first call that asks for it.
qape_error HandOut(qape_decoder* decoder, qape_decoder::WavPart qape_decoder::*which,
                   ape::InfoField sizeField,
                   bool (*copy)(ape::Decoder&, unsigned char*, std::int64_t), const void** data,
                   std::size_t* size) {
    if (decoder == nullptr || data == nullptr || size == nullptr)
        return QAPE_ERROR_ARGUMENT;
    qape_decoder::WavPart& part = decoder->*which;
    if (!part.read) {
        part.read = true;
        part.result = ReadWavPart(*decoder, sizeField, copy, &part.bytes);
    }
    *data = part.bytes.empty() ? nullptr : part.bytes.data();
    *size = part.bytes.size();
    return part.result;
}

}  // namespace

namespace qape_detail {

void HandOutText(const std::string& text, char* buffer, std::size_t size, std::size_t* length) {
    if (length != nullptr)
        *length = text.size();
    if (size == 0)
        return;
    // The longest start that fits before the zero and ends at the end of a character.
    std::size_t fits = text.size();
    if (fits > size - 1) {
        fits = size - 1;
        while (fits > 0 && (static_cast<unsigned char>(text[fits]) & 0xC0) == 0x80) --fits;
    }
    std::memcpy(buffer, text.data(), fits);
    buffer[fits] = '\0';
}

}  // namespace qape_detail

extern "C" {

qape_error qape_get_wav_header(qape_decoder* decoder, const void** data, std::size_t* size) {
    return HandOut(decoder, &qape_decoder::wavHeader, ape::WavHeaderBytes, ape::CopyWavHeader, data,
                   size);
}

qape_error qape_get_wav_trailer(qape_decoder* decoder, const void** data, std::size_t* size) {
    return HandOut(decoder, &qape_decoder::wavTrailer, ape::WavTrailingBytes, ape::CopyWavTrailer,
                   data, size);
}

std::int32_t qape_fill_wave_format(void* format, std::int32_t sample_rate,
                                   std::int32_t bits_per_sample, std::int32_t channels) {
    return ape::FillWaveFormatEx(static_cast<ape::WaveFormatEx*>(format), sample_rate,
                                 bits_per_sample, channels);
}

std::int32_t qape_fill_wave_header(void* header, std::int32_t data_bytes, const void* format,
                                   std::int32_t trailing_bytes) {
    return ape::FillWaveHeader(static_cast<unsigned char*>(header), data_bytes,
                               static_cast<const ape::WaveFormatEx*>(format), trailing_bytes);
}

qape_error qape_get_tag_info(qape_decoder* decoder, qape_tag_info* info) {
    if (decoder == nullptr || info == nullptr)
        return QAPE_ERROR_ARGUMENT;
    *info = qape_tag_info{QAPE_TAG_NONE, 0, 0, 0};
    ape::TagReader* tags = Tags(*decoder);
    if (tags == nullptr)
        return QAPE_OK;
    info->items = tags->FieldCount();
    info->bytes = tags->TagSize();
    // A footer of any version up to 2000 is a tag, a negative one as well: its items are
    // read, so the type says where they came from.
    if (tags->HasApeTag()) {
        info->type = QAPE_TAG_APE;
        info->version = tags->ApeTagVersion();
    } else if (tags->HasId3Tag()) {
        info->type = QAPE_TAG_ID3V1;
    }
    return QAPE_OK;
}

qape_error qape_tag_item_at(qape_decoder* decoder, std::int32_t index, qape_tag_item* item) {
    if (decoder == nullptr || item == nullptr)
        return QAPE_ERROR_ARGUMENT;
    ape::TagReader* tags = Tags(*decoder);
    const ape::TagField* field = tags != nullptr ? tags->Field(index) : nullptr;
    if (field == nullptr)
        return QAPE_ERROR_ARGUMENT;
    MakeTagNames(*decoder);
    const std::int32_t type = (field->flags & ape::kTagTypeMask) >> kTypeShift;
    item->name = decoder->tagNames[static_cast<std::size_t>(index)].c_str();
    item->value = field->value.get();
    item->value_size = static_cast<std::size_t>(field->valueLength);
    item->kind = type == 0 ? QAPE_TAG_TEXT : type == 2 ? QAPE_TAG_LOCATOR : QAPE_TAG_BINARY;
    item->read_only = field->IsReadOnly() ? 1 : 0;
    return QAPE_OK;
}

std::int32_t qape_tag_find(qape_decoder* decoder, const char* name) {
    ape::TagReader* tags = decoder != nullptr ? Tags(*decoder) : nullptr;
    if (tags == nullptr || name == nullptr)
        return -1;
    return tags->IndexOfField(WideName(name).c_str());
}

std::int32_t qape_tag_value_count(qape_decoder* decoder, const char* name) {
    ape::TagReader* tags = decoder != nullptr ? Tags(*decoder) : nullptr;
    if (tags == nullptr || name == nullptr)
        return 0;
    return ape::TagValueCount(*tags, WideName(name).c_str());
}

qape_error qape_tag_text(qape_decoder* decoder, const char* name, std::int32_t value, char* buffer,
                         std::size_t size, std::size_t* length) {
    if (length != nullptr)
        *length = 0;
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    if (decoder == nullptr || name == nullptr || (buffer == nullptr && size > 0) || value < -1)
        return QAPE_ERROR_ARGUMENT;
    ape::TagReader* tags = Tags(*decoder);
    std::string text;
    if (tags == nullptr || !ape::TagFieldText(*tags, WideName(name).c_str(), &text, value))
        return QAPE_ERROR_NOT_FOUND;
    qape_detail::HandOutText(text, buffer, size, length);
    return QAPE_OK;
}

qape_error qape_tag_picture(qape_decoder* decoder, const char* name, qape_picture* picture) {
    if (decoder == nullptr || name == nullptr || picture == nullptr)
        return QAPE_ERROR_ARGUMENT;
    *picture = qape_picture{nullptr, nullptr, 0};
    ape::TagReader* tags = Tags(*decoder);
    const ape::TagField* field =
        tags != nullptr ? tags->Field(tags->IndexOfField(WideName(name).c_str())) : nullptr;
    const std::int32_t type =
        field != nullptr ? (field->flags & ape::kTagTypeMask) >> kTypeShift : 0;
    if (type == 0 || type == 2)  // no such item, or text or a locator
        return QAPE_ERROR_NOT_FOUND;
    // The value is the file name, its zero, then the image; the reader keeps two zero bytes
    // after every value, so a name without its zero is caught by the length, not by them.
    const auto* bytes = reinterpret_cast<const char*>(field->value.get());
    const auto total = static_cast<std::size_t>(field->valueLength);
    const void* zero = std::memchr(bytes, 0, total);
    if (zero == nullptr)
        return QAPE_ERROR_FAILED;
    const std::size_t nameBytes = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
    if (nameBytes + 1 >= total)
        return QAPE_ERROR_FAILED;
    picture->file_name = bytes;
    picture->data = bytes + nameBytes + 1;
    picture->size = total - nameBytes - 1;
    return QAPE_OK;
}

}  // extern "C"
