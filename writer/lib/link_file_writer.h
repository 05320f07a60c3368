// Link files for the fixture writer: a short text naming an image file and a block range.
// The marker is kept as bytes; the factory's reading of the text is left to the codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

std::vector<std::uint8_t> BuildLinkFile(const std::string& imageName, std::int64_t startBlock,
                                        std::int64_t finishBlock);

}  // namespace fixture
