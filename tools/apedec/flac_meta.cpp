// The metadata of apedec's FLAC files from an APE file's tag and stored WAV header: item names
// mapped to the Vorbis comment names players use, pictures measured from their own headers,
// the WAV file cut into the pieces that FLAC's foreign metadata keeps. Every size in a picture
// or a WAV header is checked against the bytes that hold it.
#include "tools/apedec/flac_meta.h"

#include <cstring>

namespace apedec {
namespace {

// Compares without regard to the case of ASCII letters; other bytes must match exactly. The loop
// stops at the end of the shorter name, and the last test is true only if both ended there:
// "Track" against "Tracks" compares 0 with 's' and fails.
bool SameName(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

// A comment name is printable ASCII without '=' (0x20 to 0x7D): the tag's '~' and '=' become '_'.
std::string CommentName(const char* name) {
    // Names looked up before the general rule below. "Album Artist" needs its entry because upper
    // case alone would give "ALBUM ARTIST", with the space.
    static const struct {
        const char* item;
        const char* comment;
    } kNames[] = {
        {"Album Artist", "ALBUMARTIST"},
        {"Year", "DATE"},
        {"Comment", "COMMENT"},
        {"Composer", "COMPOSER"},
    };
    for (const auto& entry : kNames)
        if (SameName(name, entry.item))
            return entry.comment;
    std::string upper;
    for (const char* p = name; *p != 0; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // Bytes other than a to z, '=' and '~' pass unchanged, so "my~name" becomes "MY_NAME". A
        // '=' must not stay, as it ends the name in a Vorbis comment.
        upper.push_back(c == '=' || c == '~' ? '_' : c);
    }
    return upper;
}

// "3/12" as its number and total; either may be missing.
void AddNumberPair(const std::string& value, const char* numberName, const char* totalName,
                   std::vector<std::pair<std::string, std::string>>* comments) {
    const std::size_t slash = value.find('/');
    auto trimmed = [](std::string text) {
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    // Without a slash, substr(0, npos) takes the whole value as the number. "3/12" gives 3 and 12,
    // "3" only a number, and "/12" only a total.
    const std::string number = trimmed(value.substr(0, slash));
    const std::string total = slash == std::string::npos ? "" : trimmed(value.substr(slash + 1));
    // An ID3v1 tag's track 0 means none.
    if (!number.empty() && number != "0")
        comments->emplace_back(numberName, number);
    if (!total.empty() && total != "0")
        comments->emplace_back(totalName, total);
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a first byte of 0x80
// or more would be shifted into the sign bit. These four readers check no length, so the caller
// must have made sure of the bytes.
std::uint32_t Big32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
std::uint32_t Big16(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t Little32(const unsigned char* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::uint32_t Little16(const unsigned char* p) {
    return p[0] | (std::uint32_t{p[1]} << 8);
}

void ReadPng(Picture* picture) {
    const ByteVector& d = picture->data;
    // Set before the size check, so a cut-off picture still has its type and keeps the zero sizes
    // that ReadPictureHeader gave it. The other three readers do the same.
    picture->mime = "image/png";
    // The IHDR chunk comes first: width, height, bit depth, colour type.
    if (d.size() < 33 || std::memcmp(d.data() + 12, "IHDR", 4) != 0)
        return;
    picture->width = Big32(d.data() + 16);
    picture->height = Big32(d.data() + 20);
    const std::uint32_t bits = d[24];
    const std::uint32_t colourType = d[25];
    const std::uint32_t channels = colourType == 2   ? 3
                                   : colourType == 4 ? 2
                                   : colourType == 6 ? 4
                                                     : 1;
    // PNG gives the bits of one channel, while the picture's depth is that of a pixel: 8 bits with
    // colour type 6 make 32.
    picture->depth = bits * channels;
    if (colourType != 3)
        return;
    // Indexed colours: the palette chunk says how many.
    for (std::size_t at = 8; at + 12 <= d.size();) {
        const std::uint32_t length = Big32(d.data() + at);
        if (std::memcmp(d.data() + at + 4, "PLTE", 4) == 0) {
            // A palette entry is three bytes, so a length of 768 means 256 colours.
            picture->colors = length / 3;
            return;
        }
        // The loop condition holds here, so the subtraction cannot wrap. A chunk longer than the
        // rest ends the search with `colors` still 0.
        if (length > d.size() - at - 12)
            return;
        at += 12 + length;
    }
}

void ReadJpeg(Picture* picture) {
    const ByteVector& d = picture->data;
    picture->mime = "image/jpeg";
    // Segments after the start mark; the frame header (SOF0 to SOF15, less DHT, JPG and DAC)
    // holds the precision, height, width and component count.
    for (std::size_t at = 2; at + 4 <= d.size();) {
        if (d[at] != 0xFF) {
            ++at;
            continue;
        }
        const unsigned marker = d[at + 1];
        // 0xFF may be repeated as filling before a marker. Only one is skipped, because the next
        // may be the one that starts the marker.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone without a length, so reading one would take unrelated bytes
        // for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        // The image's end or the start of its scan data: the frame header has to come before
        // either, so the search is over.
        if (marker == 0xD9 || marker == 0xDA)
            return;
        // The length counts its own two bytes but not the marker's two, hence the 2 added wherever
        // it is used.
        const std::size_t length = Big16(d.data() + at + 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // A length of 8 reaches exactly to offset 9, the component count, which is the last byte
        // read below. Three components of 8 bits give a depth of 24.
        if (frame && length >= 8 && at + 2 + length <= d.size()) {
            picture->height = Big16(d.data() + at + 5);
            picture->width = Big16(d.data() + at + 7);
            picture->depth = d[at + 4] * std::uint32_t{d[at + 9]};
            return;
        }
        at += 2 + length;
    }
}

void ReadGif(Picture* picture) {
    const ByteVector& d = picture->data;
    picture->mime = "image/gif";
    // The 6 bytes of the signature and the 7 of the logical screen descriptor.
    if (d.size() < 13)
        return;
    picture->width = Little16(d.data() + 6);
    picture->height = Little16(d.data() + 8);
    // One byte holds several fields. For 0xF7, bits 4 to 6 are 7 and give a depth of 8; the top
    // bit says that a global colour table follows, and the low three bits, 7, give it 1 << 8 = 256
    // colours. Without that table `colors` stays 0.
    const unsigned packed = d[10];
    picture->depth = ((packed >> 4) & 7) + 1;
    if ((packed & 0x80) != 0)
        picture->colors = 1u << ((packed & 7) + 1);
}

void ReadBmp(Picture* picture) {
    const ByteVector& d = picture->data;
    picture->mime = "image/bmp";
    // The last field read is the two bytes at offset 28, so 30 bytes are enough.
    if (d.size() < 30)
        return;
    picture->width = Little32(d.data() + 18);
    const auto height = static_cast<std::int32_t>(Little32(d.data() + 22));
    // A negative height marks rows stored from the top.
    picture->height =
        height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
    picture->depth = Little16(d.data() + 28);
}

}  // namespace

// Goes through the tag's items in order and keeps the text ones. An item that cannot be read is
// skipped and the rest are still returned; a tag that cannot be read gives an empty list.
std::vector<std::pair<std::string, std::string>> TagComments(qape_decoder* decoder) {
    std::vector<std::pair<std::string, std::string>> comments;
    qape_tag_info info{};
    if (qape_get_tag_info(decoder, &info) != QAPE_OK)
        return comments;
    for (std::int32_t i = 0; i < info.items; ++i) {
        qape_tag_item item{};
        if (qape_tag_item_at(decoder, i, &item) != QAPE_OK || item.kind != QAPE_TAG_TEXT)
            continue;
        std::size_t length = 0;
        // Asked twice: first without a buffer for the length alone, then with one of that size.
        if (qape_tag_item_utf8(decoder, i, nullptr, 0, &length) != QAPE_OK)
            continue;
        // Room for the text and the zero the call adds.
        std::string text(length + 1, '\0');
        if (qape_tag_item_utf8(decoder, i, &text[0], text.size(), &length) != QAPE_OK)
            continue;
        // Cuts off the added zero, which the loop below would otherwise see as one more separator.
        text.resize(length);
        // A list "A\0B" is a comment for each value; empty values are none.
        std::size_t start = 0;
        // For "A\0B", of length 3, the first round takes "A" and sets start to 2; the second finds
        // no zero, takes "B" and sets start to 4, which ends the loop.
        while (start <= text.size()) {
            std::size_t end = text.find('\0', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string value = text.substr(start, end - start);
            start = end + 1;
            if (value.empty())
                continue;
            if (SameName(item.name, "Track"))
                AddNumberPair(value, "TRACKNUMBER", "TRACKTOTAL", &comments);
            else if (SameName(item.name, "Disc"))
                AddNumberPair(value, "DISCNUMBER", "DISCTOTAL", &comments);
            else
                comments.emplace_back(CommentName(item.name), value);
        }
    }
    return comments;
}

std::vector<Picture> TagPictures(qape_decoder* decoder) {
    std::vector<Picture> pictures;
    qape_tag_info info{};
    if (qape_get_tag_info(decoder, &info) != QAPE_OK)
        return pictures;
    const char kPrefix[] = "Cover Art (";
    for (std::int32_t i = 0; i < info.items; ++i) {
        qape_tag_item item{};
        if (qape_tag_item_at(decoder, i, &item) != QAPE_OK || item.kind != QAPE_TAG_BINARY)
            continue;
        const std::string name = item.name;
        // sizeof counts the closing zero, so the name must have at least one character after the
        // bracket, and "sizeof - 1" is the length of the prefix itself.
        if (name.size() < sizeof kPrefix ||
            !SameName(name.substr(0, sizeof kPrefix - 1).c_str(), kPrefix))
            continue;
        qape_picture stored{};
        if (qape_tag_picture(decoder, item.name, &stored) != QAPE_OK)
            continue;
        Picture picture;
        // The picture types of a FLAC picture block: 3 is the front cover, 4 the back cover and 0
        // any other.
        picture.type = SameName(item.name, "Cover Art (Front)")  ? 3
                       : SameName(item.name, "Cover Art (Back)") ? 4
                                                                 : 0;
        picture.description = stored.file_name;
        const auto* bytes = static_cast<const unsigned char*>(stored.data);
        // Copied, so the picture no longer depends on the memory the decoder handed out.
        picture.data.assign(bytes, bytes + stored.size);
        ReadPictureHeader(&picture);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Goes by the first bytes of the data and not by a file name. Each size is tested before the
// comparison that needs it, so even an empty picture is handled and gets the general type.
void ReadPictureHeader(Picture* picture) {
    const ByteVector& d = picture->data;
    // Cleared first, because the readers return early on short or odd data and then leave these as
    // they are: 0 means not known.
    picture->width = picture->height = picture->depth = picture->colors = 0;
    if (d.size() >= 8 && std::memcmp(d.data(), "\x89PNG\r\n\x1A\n", 8) == 0)
        ReadPng(picture);
    else if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        ReadJpeg(picture);
    else if (d.size() >= 6 &&
             (std::memcmp(d.data(), "GIF87a", 6) == 0 || std::memcmp(d.data(), "GIF89a", 6) == 0))
        ReadGif(picture);
    else if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M')
        ReadBmp(picture);
    else
        picture->mime = "application/octet-stream";
}

// Cuts the bytes around the audio into pieces in file order: the 12-byte RIFF header, each chunk
// before the audio, the data chunk's 8-byte header, then each chunk after the audio. It is all or
// nothing: on false, `pieces` is empty and `why` says what did not fit.
bool SplitWavFile(const ByteVector& header, const ByteVector& trailer, std::int64_t dataBytes,
                  std::vector<ByteVector>* pieces, std::string* why) {
    pieces->clear();
    auto refuse = [&](const char* reason) {
        pieces->clear();
        *why = reason;
        return false;
    };
    // At least the RIFF header and one chunk header, which also makes the first reads at offset 12
    // valid.
    if (header.size() < 12 + 8 || std::memcmp(header.data(), "RIFF", 4) != 0 ||
        std::memcmp(header.data() + 8, "WAVE", 4) != 0)
        return refuse("the stored WAV header is not a RIFF WAVE file's");
    pieces->emplace_back(header.begin(), header.begin() + 12);
    std::size_t at = 12;
    for (;;) {
        if (header.size() - at < 8)
            return refuse("the stored WAV header does not end with the data chunk's header");
        const std::uint32_t size = Little32(header.data() + at + 4);
        if (std::memcmp(header.data() + at, "data", 4) == 0) {
            if (at + 8 != header.size())
                return refuse("the stored WAV header goes on after the data chunk's header");
            // The chunk's size field has 32 bits, so audio of 4 GiB or more can never match and is
            // refused here.
            if (size != static_cast<std::uint64_t>(dataBytes))
                return refuse("the WAV data chunk holds other than whole blocks of audio");
            pieces->emplace_back(header.begin() + static_cast<std::ptrdiff_t>(at), header.end());
            break;
        }
        // Added up in 64 bits, since a size near the 32-bit limit would wrap to a small number and
        // pass the next check. Chunks are padded to even length: a size of 5 takes 8 + 5 + 1 = 14
        // bytes.
        const std::uint64_t whole = 8 + std::uint64_t{size} + (size & 1);
        // Eight bytes must be left after this chunk, because the data chunk's own header has yet
        // to come.
        if (whole > header.size() - at - 8)
            return refuse("a chunk of the stored WAV header runs into the audio");
        pieces->emplace_back(header.begin() + static_cast<std::ptrdiff_t>(at),
                             header.begin() + static_cast<std::ptrdiff_t>(at + whole));
        at += static_cast<std::size_t>(whole);
    }
    // After the audio: its pad byte when its size is odd, then whole chunks.
    std::size_t after = static_cast<std::size_t>(dataBytes & 1);
    if (trailer.size() < after)
        return refuse("the WAV data chunk's pad byte is missing");
    while (after < trailer.size()) {
        if (trailer.size() - after < 8)
            return refuse("the trailing WAV bytes are not whole chunks");
        const std::uint32_t size = Little32(trailer.data() + after + 4);
        const std::uint64_t whole = 8 + std::uint64_t{size} + (size & 1);
        // The chunk's pad byte counts as part of it, so a last chunk of odd size without its pad
        // is refused. As `after` never passes the trailer's end, the subtraction cannot wrap.
        if (whole > trailer.size() - after)
            return refuse("the trailing WAV bytes are not whole chunks");
        pieces->emplace_back(trailer.begin() + static_cast<std::ptrdiff_t>(after),
                             trailer.begin() + static_cast<std::ptrdiff_t>(after + whole));
        after += static_cast<std::size_t>(whole);
    }
    return true;
}

}  // namespace apedec
