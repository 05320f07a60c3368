// Finds the tags at the end of a stream (an APE tag of version 1000 or 2000, an ID3v1 tag, or
// an APE tag followed by an ID3v1 tag), measures them, and parses them into fields. Writing
// tags is left to other software.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "codec/codec_types.h"
#include "codec/io/stream_opener.h"

namespace ape {

class ByteStream;

// Item flags: bit 0 marks a read-only field, bits 1 and 2 the item's type (0 is text).
constexpr std::int32_t kTagFlagReadOnly = 0x1;
constexpr std::int32_t kTagTypeMask = 0x6;
// The reader holds at most this many fields; further items end the parsing.
constexpr std::int32_t kMaxTagFields = 256;

struct TagField {
    std::unique_ptr<char16_t[]> name;       // zero-terminated
    std::unique_ptr<std::uint8_t[]> value;  // valueLength bytes as stored, then two zero bytes
    std::int32_t valueLength = 0;
    std::int32_t flags = 0;  // as stored in the tag; 0 for fields made from an ID3v1 tag

    bool IsReadOnly() const { return (flags & kTagFlagReadOnly) != 0; }
    bool IsText() const { return (flags & kTagTypeMask) == 0; }
};

class TagReader {
public:
    // Opens a stream of its own on `path` through `opener`; a file that cannot be opened shows
    // no tag.
    TagReader(const char16_t* path, bool scanNow, StreamOpener& opener = FileStreams());
    // Reads the caller's stream without owning it.
    TagReader(ByteStream* stream, bool scanNow);
    ~TagReader();
    TagReader(const TagReader&) = delete;
    TagReader& operator=(const TagReader&) = delete;

    // Looks for the tag from scratch. The stream's position is the same before and after.
    void ScanTag();

    // The queries below look for the tag first if that has not happened yet.
    // Bytes at the end of the stream that belong to the tag (0 when there is none).
    std::int32_t TagSize();
    // Index of the first field whose name equals `name`, letters A-Z compared without case.
    std::int32_t IndexOfField(const char16_t* name);
    std::int32_t FieldCount();
    // The field at `index`, or null.
    const TagField* Field(std::int32_t index);
    // Whether an APE tag was found: at the end of the stream, or just before an ID3v1 tag
    // there. Its items are then the fields; the ID3v1 tag's are only for a stream without one.
    bool HasApeTag();
    // The version that the APE tag's footer gives (its text values are UTF-8 from 2000 on, in
    // the ANSI code page below); any number up to 2000, negative ones included, is accepted,
    // so only HasApeTag() says whether there is a tag. −1 when there is none.
    std::int32_t ApeTagVersion();
    bool HasId3Tag();

    // Field store operations; each returns 0 or −1.
    // Stores or replaces (in its slot) the field `name`; a null value or a length of 0 or less
    // removes it. A read-only field of that name is left alone (−1).
    std::int32_t StoreField(const char16_t* name, const void* value, std::int32_t length,
                            std::int32_t flags);
    // Stores a text (converted from the ANSI code page unless `isUtf8`); an empty text removes
    // the field, read-only or not (−1 when there is none).
    std::int32_t StoreFieldText(const char16_t* name, const char* text, bool isUtf8);
    std::int32_t DeleteField(std::int32_t index);

private:
    void clearState();
    void clearFields();
    // The key under which a field name is indexed: its letters A-Z folded to one case.
    static std::u16string keyOf(const char16_t* name);
    void ensureScanned();
    void readId3Tag(const std::uint8_t* tag);
    void addId3Field(const char16_t* name, const std::uint8_t* bytes, std::int32_t width);
    // Reads the APE tag whose footer ends at `tagEnd` (the end of the stream, or the start of
    // its ID3v1 tag).
    void readApeTag(const std::uint8_t* footer, std::int64_t tagEnd);
    std::int32_t readItem(const std::uint8_t* bytes, std::int32_t remaining, std::int32_t* used);

    // The stream read: one of the reader's own (ownedStream) or one it borrows.
    std::unique_ptr<ByteStream> ownedStream;
    ByteStream* stream = nullptr;
    bool scanned = false;
    std::int32_t tagBytes = 0;
    std::int32_t fieldCount = 0;
    TagField* fields[kMaxTagFields] = {};
    // Slot of every field by its folded name: a tag of thousands of items with long names
    // that share a prefix is read in time proportional to its size, not to items × fields.
    std::unordered_map<std::u16string, std::int32_t> slots;
    std::int32_t apeTagVersion = -1;
    bool hasApeTag = false;
    bool hasId3Tag = false;
};

}  // namespace ape
