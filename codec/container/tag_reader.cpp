// The tag reader: the ID3v1 tag and the APE tag footer at the end of a stream, the APE tag's
// items and the field store. Every length an item gives is checked against the bytes left.
#include "codec/container/tag_reader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "codec/container/id3_genres.h"
#include "codec/io/byte_stream.h"
#include "codec/io/little_endian.h"
#include "codec/io/text_convert.h"

namespace ape {

namespace {

constexpr std::int32_t kId3Bytes = 128;
constexpr std::int32_t kFooterBytes = 32;
constexpr std::int32_t kMaxTagVersion = 2000;
// Limits the buffer that readApeTag() allocates for the items to 16 MiB, whatever size the footer
// claims.
constexpr std::int64_t kMaxItemBytes = 0x1000000;
constexpr std::int32_t kMaxItems = 0x10000;
constexpr std::uint32_t kFlagIsHeader = 0x20000000u;
constexpr std::uint32_t kFlagHasHeader = 0x80000000u;
constexpr std::int32_t kMaxNameBytes = 1023;
constexpr std::uint8_t kFooterId[8] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};

// Folds ASCII letters only, so names that differ in the case of an accented letter stay separate
// fields.
char16_t FoldCase(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

std::unique_ptr<char16_t[]> CopyName(const char16_t* name) {
    std::size_t length = 0;
    while (name[length] != 0) ++length;
    std::unique_ptr<char16_t[]> copy(new (std::nothrow) char16_t[length + 1]);
    if (copy)
        std::memcpy(copy.get(), name, (length + 1) * sizeof(char16_t));
    return copy;
}

}  // namespace

TagReader::TagReader(const char16_t* path, bool scanNow, StreamOpener& opener) {
    ownedStream.reset(opener.OpenStream(path));
    stream = ownedStream.get();
    clearState();
    if (scanNow)
        ScanTag();
}

// The borrowed stream is not freed here and must outlive the last scan, which with scanNow false
// may come as late as the first query.
TagReader::TagReader(ByteStream* borrowed, bool scanNow) {
    stream = borrowed;
    clearState();
    if (scanNow)
        ScanTag();
}

TagReader::~TagReader() {
    clearFields();
}

void TagReader::clearState() {
    clearFields();
    tagBytes = 0;
    scanned = false;
    apeTagVersion = -1;
    hasApeTag = false;
    hasId3Tag = false;
}

// fields owns its entries through raw pointers and slots maps each folded name to an index into
// it, so the two must be emptied together.
void TagReader::clearFields() {
    for (std::int32_t i = 0; i < fieldCount; ++i) {
        delete fields[i];
        fields[i] = nullptr;
    }
    fieldCount = 0;
    slots.clear();
}

std::u16string TagReader::keyOf(const char16_t* name) {
    std::u16string key;
    for (; *name != 0; ++name) key.push_back(FoldCase(*name));
    return key;
}

void TagReader::ensureScanned() {
    if (!scanned)
        ScanTag();
}

void TagReader::ScanTag() {
    clearFields();
    tagBytes = 0;
    scanned = true;
    hasId3Tag = false;
    hasApeTag = false;
    apeTagVersion = -1;
    if (!stream)
        return;
    const std::int64_t remembered = stream->GetPosition();
    const std::int64_t size = stream->GetSize();

    std::uint8_t id3[kId3Bytes];
    if (size >= kId3Bytes) {
        std::uint32_t got = 0;
        stream->Seek(-kId3Bytes, SeekEnd);
        if (stream->Read(id3, kId3Bytes, &got) == ErrorSuccess && got == kId3Bytes &&
            id3[0] == 'T' && id3[1] == 'A' && id3[2] == 'G') {
            hasId3Tag = true;
            tagBytes += kId3Bytes;
        }
    }
    // An APE tag ends where the ID3v1 tag begins when a file has both (taggers that write
    // both put the 128 fixed bytes last, where players of the older tag look for them), and
    // at the end of the file otherwise.
    const std::int64_t apeEnd = hasId3Tag ? size - kId3Bytes : size;
    if (apeEnd >= kFooterBytes) {
        std::uint8_t footer[kFooterBytes];
        std::uint32_t got = 0;
        stream->Seek(apeEnd - kFooterBytes, SeekBegin);
        if (stream->Read(footer, kFooterBytes, &got) == ErrorSuccess && got == kFooterBytes)
            readApeTag(footer, apeEnd);
    }
    // The ID3v1 tag's 30-byte fields are a cut copy of what an APE tag beside it holds: its
    // fields are made only for a file without an APE tag.
    if (hasId3Tag && !hasApeTag)
        readId3Tag(id3);
    stream->Seek(remembered, SeekBegin);
}

void TagReader::readApeTag(const std::uint8_t* footer, std::int64_t tagEnd) {
    if (std::memcmp(footer, kFooterId, 8) != 0)
        return;
    const std::int32_t version = LoadLeInt32(footer + 8);
    const std::int64_t size = LoadLeInt32(footer + 12);
    const std::int32_t items = LoadLeInt32(footer + 16);
    const std::uint32_t flags = LoadLe32(footer + 20);
    if (version > kMaxTagVersion || size < kFooterBytes || size - kFooterBytes > kMaxItemBytes ||
        items > kMaxItems || (flags & kFlagIsHeader) != 0)
        return;

    hasApeTag = true;
    apeTagVersion = version;
    tagBytes +=
        static_cast<std::int32_t>(size + ((flags & kFlagHasHeader) != 0 ? kFooterBytes : 0));

    // The items lie in the `size` bytes before the tag's end, the footer being the last 32
    // of them.
    if (size > tagEnd)
        return;
    const auto itemBytes = static_cast<std::int32_t>(size - kFooterBytes);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(itemBytes));
    std::uint32_t got = 0;
    stream->Seek(tagEnd - size, SeekBegin);
    if (stream->Read(buffer.data(), itemBytes, &got) != ErrorSuccess ||
        got != static_cast<std::uint32_t>(itemBytes))
        return;
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i < items; ++i) {
        std::int32_t used = 0;
        if (readItem(buffer.data() + offset, itemBytes - offset, &used) != 0)
            break;
        offset += used;
    }
}

std::int32_t TagReader::readItem(const std::uint8_t* bytes, std::int32_t remaining,
                                 std::int32_t* used) {
    if (remaining < 8)
        return -1;
    const std::int64_t valueLength = LoadLeInt32(bytes);
    const std::int32_t flags = LoadLeInt32(bytes + 4);
    // 64-bit sums: a value length near 2^31 must not wrap into a small one.
    if (valueLength < 0 || 8 + valueLength >= remaining)
        return -1;
    const std::int64_t nameLimit = remaining - 8 - valueLength;
    const std::uint8_t* name = bytes + 8;
    std::int32_t length = 0;
    for (;;) {
        if (length >= nameLimit)
            return -1;
        const std::uint8_t b = name[length];
        if (b == 0)
            break;
        if (b < 0x20 || b > 0x7E || length >= kMaxNameBytes)
            return -1;
        ++length;
    }
    const std::u16string wideName =
        DecodeUtf8(reinterpret_cast<const char*>(name), static_cast<std::size_t>(length));
    const auto valueBytes = static_cast<std::int32_t>(valueLength);
    *used = 9 + length + valueBytes;
    return StoreField(wideName.c_str(), name + length + 1, valueBytes, flags);
}

void TagReader::readId3Tag(const std::uint8_t* tag) {
    addId3Field(u"Artist", tag + 33, 30);
    addId3Field(u"Album", tag + 63, 30);
    addId3Field(u"Title", tag + 3, 30);
    addId3Field(u"Comment", tag + 97, 28);
    addId3Field(u"Year", tag + 93, 4);
    char track[8];
    std::snprintf(track, sizeof track, "%d", static_cast<int>(tag[126]));
    StoreFieldText(u"Track", track, false);
    // Byte 255 is how taggers write "no genre": it makes no field.
    if (tag[127] != kId3NoGenre)
        StoreFieldText(u"Genre", EncodeUtf8(Id3GenreName(tag[127])).c_str(), true);
}

void TagReader::addId3Field(const char16_t* name, const std::uint8_t* bytes, std::int32_t width) {
    char text[32] = {};
    std::memcpy(text, bytes, static_cast<std::size_t>(width));
    // The text ends at its first zero; the spaces that pad it to the field's width before
    // that zero (or before the field's end) go.
    std::int32_t length = 0;
    while (length < width && text[length] != '\0') ++length;
    while (length > 0 && text[length - 1] == ' ') --length;
    text[length] = '\0';
    if (length > 0)
        StoreFieldText(name, text, false);
}

std::int32_t TagReader::TagSize() {
    ensureScanned();
    return tagBytes;
}

std::int32_t TagReader::IndexOfField(const char16_t* name) {
    ensureScanned();
    if (name == nullptr)
        return -1;
    try {
        const auto found = slots.find(keyOf(name));
        return found == slots.end() ? -1 : found->second;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

std::int32_t TagReader::FieldCount() {
    ensureScanned();
    return fieldCount;
}

// The reader keeps ownership; the pointer is good until the field is replaced, deleted or cleared
// by a new scan.
const TagField* TagReader::Field(std::int32_t index) {
    ensureScanned();
    if (index < 0 || index >= fieldCount)
        return nullptr;
    return fields[index];
}

std::int32_t TagReader::ApeTagVersion() {
    ensureScanned();
    return apeTagVersion;
}

bool TagReader::HasApeTag() {
    ensureScanned();
    return hasApeTag;
}

bool TagReader::HasId3Tag() {
    ensureScanned();
    return hasId3Tag;
}

std::int32_t TagReader::StoreField(const char16_t* name, const void* value, std::int32_t length,
                                   std::int32_t flags) {
    if (name == nullptr)
        return -1;
    const bool removal = value == nullptr || length <= 0;
    // The lookup also runs a pending scan first. Without that, a later first scan would wipe the
    // field stored here.
    const std::int32_t index = IndexOfField(name);
    if (index >= 0 && fields[index]->IsReadOnly())
        return -1;
    if (removal)
        return index >= 0 ? DeleteField(index) : 0;
    if (index < 0 && fieldCount >= kMaxTagFields)
        return -1;

    std::unique_ptr<TagField> field(new (std::nothrow) TagField);
    if (!field)
        return -1;
    field->name = CopyName(name);
    // Two zero bytes follow the value, so it is terminated whether read as bytes or as 16-bit
    // text; valueLength leaves them out.
    field->value.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length) + 2]);
    if (!field->name || !field->value)
        return -1;
    std::memcpy(field->value.get(), value, static_cast<std::size_t>(length));
    field->value[static_cast<std::size_t>(length)] = 0;
    field->value[static_cast<std::size_t>(length) + 1] = 0;
    field->valueLength = length;
    field->flags = flags;
    if (index >= 0) {
        // A replaced field keeps its place in the order (and its key: the names differ at
        // most in case).
        delete fields[index];
        fields[index] = field.release();
        return 0;
    }
    // The key goes in first: if memory runs out, the count and the array are unchanged and the
    // unique_ptr frees the new field.
    try {
        slots.emplace(keyOf(name), fieldCount);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    fields[fieldCount++] = field.release();
    return 0;
}

std::int32_t TagReader::StoreFieldText(const char16_t* name, const char* text, bool isUtf8) {
    if (text == nullptr || text[0] == '\0')
        return DeleteField(IndexOfField(name));
    std::string converted;
    if (!isUtf8) {
        converted = AnsiToUtf8(text);
        text = converted.c_str();
    }
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(INT32_MAX))
        return -1;
    return StoreField(name, text, static_cast<std::int32_t>(length), 0);
}

std::int32_t TagReader::DeleteField(std::int32_t index) {
    if (index < 0 || index >= fieldCount)
        return -1;
    delete fields[index];
    // Deleting index 1 of four moves fields 2 and 3 to 1 and 2; the loop over slots then lowers
    // their stored indexes the same way.
    for (std::int32_t i = index; i + 1 < fieldCount; ++i) fields[i] = fields[i + 1];
    fields[--fieldCount] = nullptr;
    // The field's key goes; the fields behind the gap moved down by one slot.
    for (auto slot = slots.begin(); slot != slots.end();) {
        if (slot->second == index) {
            slot = slots.erase(slot);
            continue;
        }
        if (slot->second > index)
            --slot->second;
        ++slot;
    }
    return 0;
}

}  // namespace ape
