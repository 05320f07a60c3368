// Fuzz target: the tag reader. The input is the end of a file, with an ID3v1 tag or an APE
// tag of either version; the reader is read whole, scanned again, and its field store is
// changed by operations drawn from the input, its promises checked after each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/container/tag_reader.h"
#include "codec/io/memory_stream.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Choices choices(data, size);
    ape::MemoryStream stream(data, size);
    // The reader leaves the stream where it found it.
    const auto position = static_cast<std::int32_t>(choices.in(0, static_cast<std::int64_t>(size)));
    stream.Seek(position, ape::SeekBegin);
    ape::TagReader tags(&stream, choices.in(0, 1) == 1);
    fuzzing::ReadEveryField(tags);
    FUZZ_CHECK(stream.GetPosition() == position);
    const std::int32_t count = tags.FieldCount();
    const std::int32_t bytes = tags.TagSize();
    tags.ScanTag();
    FUZZ_CHECK(stream.GetPosition() == position);
    FUZZ_CHECK(tags.FieldCount() == count && tags.TagSize() == bytes);

    for (int i = 0; i < 8; ++i) {
        const std::int32_t fields = tags.FieldCount();
        std::u16string name = u"Field" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        if (fields > 0 && choices.in(0, 1) == 1)
            name = tags.Field(static_cast<std::int32_t>(choices.in(0, fields - 1)))->name.get();
        const auto offset =
            static_cast<std::size_t>(choices.in(0, static_cast<std::int64_t>(size)));
        const auto length =
            static_cast<std::int32_t>(choices.in(-1, static_cast<std::int64_t>(size - offset)));
        switch (choices.in(0, 2)) {
            case 0:
                tags.StoreField(name.c_str(), data + offset, length,
                                static_cast<std::int32_t>(choices.in(0, 7)));
                break;
            case 1: {
                const std::string text(reinterpret_cast<const char*>(data + offset),
                                       static_cast<std::size_t>(length < 0 ? 0 : length));
                tags.StoreFieldText(name.c_str(), text.c_str(), choices.in(0, 1) == 1);
                break;
            }
            default:
                tags.DeleteField(static_cast<std::int32_t>(choices.in(-1, fields)));
                break;
        }
        fuzzing::ReadEveryField(tags);
    }
    return 0;
}
