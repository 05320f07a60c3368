// Link file text: the marker line, then the three keys, each line ended by CR LF.
#include "writer/lib/link_file_writer.h"

namespace fixture {

// Returns the whole file as bytes: a fixed 32-byte marker, then the image name exactly as given
// and both block numbers in decimal, with no terminating zero after the last line.
std::vector<std::uint8_t> BuildLinkFile(const std::string& imageName, std::int64_t startBlock,
                                        std::int64_t finishBlock) {
    static const std::uint8_t kMarker[32] = {0x5B, 0x4D, 0x6F, 0x6E, 0x6B, 0x65, 0x79, 0x27,
                                             0x73, 0x20, 0x41, 0x75, 0x64, 0x69, 0x6F, 0x20,
                                             0x49, 0x6D, 0x61, 0x67, 0x65, 0x20, 0x4C, 0x69,
                                             0x6E, 0x6B, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x5D};
    std::vector<std::uint8_t> out(kMarker, kMarker + 32);
    // The marker bytes hold no line ending, so the text opens with the CR LF that closes the
    // marker's line.
    const std::string text = "\r\nImage File=" + imageName +
                             "\r\nStart Block=" + std::to_string(startBlock) +
                             "\r\nFinish Block=" + std::to_string(finishBlock) + "\r\n";
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace fixture
