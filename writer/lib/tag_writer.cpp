// Tags for the fixture writer. The APE tag carries a header and a footer (flag bit 31 in
// both, bit 29 only in the header); its size counts the items and the footer.
#include "writer/lib/tag_writer.h"

#include <stdexcept>

namespace fixture {
namespace {

// Builds each tag as a complete byte vector in memory. For an APE tag the items are serialised
// into a body first, because the header in front of them already needs their total size and count;
// one function then writes both header and footer. The ID3 builders instead start from a zeroed
// buffer of the final length and overwrite fixed positions.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes 32 bytes: 8 of identifier, four 32-bit fields and 8 zero bytes. BuildApeTagItems relies
// on that length for its size field.
void PutApeTagFrame(std::vector<std::uint8_t>& b, std::uint32_t size, std::uint32_t count,
                    bool header) {
    const char id[8] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    b.insert(b.end(), id, id + 8);
    Put32(b, 2000);
    Put32(b, size);
    Put32(b, count);
    Put32(b, 0x80000000U | (header ? 0x20000000U : 0U));
    b.insert(b.end(), 8, 0);
}

}  // namespace

std::vector<std::uint8_t> BuildApeTag(
    const std::vector<std::pair<std::string, std::string>>& items) {
    std::vector<ApeTagItem> texts;
    for (const auto& item : items) texts.push_back({item.first, item.second, 0});
    return BuildApeTagItems(texts);
}

std::vector<std::uint8_t> BuildApeTagItems(const std::vector<ApeTagItem>& items) {
    std::vector<std::uint8_t> body;
    for (const auto& item : items) {
        if (item.name.empty())
            throw std::invalid_argument("APE tag item without a name");
        // The name is ended by a zero byte, so it must not contain one. Bytes from 0x80 up fail
        // whether char is signed or not.
        for (char c : item.name)
            if (c < 0x20 || c > 0x7E)
                throw std::invalid_argument("APE tag name must be ASCII");
        // The length covers the value alone.
        Put32(body, static_cast<std::uint32_t>(item.value.size()));
        Put32(body, item.flags);
        body.insert(body.end(), item.name.begin(), item.name.end());
        body.push_back(0);
        body.insert(body.end(), item.value.begin(), item.value.end());
    }
    // The header is not counted. One item "Title" with value "A" takes 15 bytes, so the size is 47
    // and the whole tag 79 bytes.
    const auto size = static_cast<std::uint32_t>(body.size() + 32);
    const auto count = static_cast<std::uint32_t>(items.size());
    std::vector<std::uint8_t> tag;
    PutApeTagFrame(tag, size, count, true);
    tag.insert(tag.end(), body.begin(), body.end());
    PutApeTagFrame(tag, size, count, false);
    return tag;
}

std::vector<std::uint8_t> BuildId3v1(const std::string& title) {
    std::vector<std::uint8_t> tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    // Cuts at 30 bytes, not characters; a shorter title keeps its zero padding.
    for (std::size_t i = 0; i < title.size() && i < 30; ++i)
        tag[3 + i] = static_cast<std::uint8_t>(title[i]);
    tag[127] = 255;  // no genre
    return tag;
}

std::vector<std::uint8_t> BuildId3v2(std::int64_t bytes) {
    // The size field holds four groups of 7 bits, hence the 2^28 limit on what follows the 10-byte
    // header.
    if (bytes < 10 || bytes - 10 >= (1LL << 28))
        throw std::invalid_argument("ID3v2 tag size must be 10 to 2^28 + 9 bytes");
    const auto size = static_cast<std::uint32_t>(bytes - 10);
    std::vector<std::uint8_t> tag(static_cast<std::size_t>(bytes), 0);
    tag[0] = 'I';
    tag[1] = 'D';
    tag[2] = '3';
    tag[3] = 3;  // major version; minor and flags stay 0 (no footer)
    // The top bit of each size byte stays clear. For a tag of 1034 bytes the size is 1024, stored
    // as 00 00 08 00.
    tag[6] = static_cast<std::uint8_t>((size >> 21) & 0x7F);
    tag[7] = static_cast<std::uint8_t>((size >> 14) & 0x7F);
    tag[8] = static_cast<std::uint8_t>((size >> 7) & 0x7F);
    tag[9] = static_cast<std::uint8_t>(size & 0x7F);
    return tag;
}

}  // namespace fixture
