// The genre names of ID3v1 tags, by the index byte of the tag.
#pragma once

#include <cstdint>

namespace ape {

constexpr std::int32_t kId3GenreCount = 148;
// The index byte that taggers write for a tag without a genre.
constexpr std::uint8_t kId3NoGenre = 255;

// The name for `index` as UTF-16 text; "Undefined" for indexes outside the table.
const char16_t* Id3GenreName(std::int32_t index);

}  // namespace ape
