// End-of-file tags and the leading ID3v2 tag for the fixture writer: an APE tag (version
// 2000, with header), an ID3v1 tag, and an ID3v2 tag of a given size that is all padding.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

std::vector<std::uint8_t> BuildApeTag(
    const std::vector<std::pair<std::string, std::string>>& items);

// An item with its flags (bit 0 read-only; bits 1 and 2 the type: 0 text, 1 binary, 2 a
// locator), for tags that hold more than text.
struct ApeTagItem {
    std::string name;
    std::string value;
    std::uint32_t flags = 0;
};
std::vector<std::uint8_t> BuildApeTagItems(const std::vector<ApeTagItem>& items);
std::vector<std::uint8_t> BuildId3v1(const std::string& title);
// `bytes` is the whole tag, header included: at least 10.
std::vector<std::uint8_t> BuildId3v2(std::int64_t bytes);

}  // namespace fixture
