// What the apedec commands share: path conversion, error lines, opening a file's source.
// What each command does with the file is in its own file.
#include "tools/apedec/tool_common.h"

#include <cstdio>
#include <cstring>

#include "codec/container/ape_source.h"
#include "codec/factory/decoder_factory.h"
#include "codec/io/text_convert.h"

namespace apedec {

#ifdef _WIN32

std::u16string PathArgument(const char* argument) {
    const std::unique_ptr<char[]> utf8 = ape::AnsiToUtf8(argument);
    const std::unique_ptr<char16_t[]> wide = ape::Utf8ToUtf16(utf8.get());
    return std::u16string(wide.get());
}

#else

// Full UTF-8, four-byte sequences included (as surrogate pairs), so that every name the system
// can hold reaches the codec and back unchanged. Malformed bytes become U+FFFD.
std::u16string PathArgument(const char* argument) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(argument != nullptr ? argument : "");
    while (*p != 0) {
        const unsigned char b = *p;
        std::size_t length = b < 0x80 ? 1 : (b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : (b >= 0xC0 ? 2 : 0)));
        std::uint32_t c =
            length == 1 ? b : (length == 2 ? (b & 0x1F) : (length == 3 ? (b & 0x0F) : (b & 0x07)));
        bool ok = length != 0;
        for (std::size_t i = 1; ok && i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                length = i;
            } else {
                c = (c << 6) | (p[i] & 0x3F);
            }
        }
        if (length == 0)
            length = 1;
        if (!ok || c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        p += length;
    }
    return out;
}

#endif

void ReportError(const char* path, ape::CodecError code, const ape::OpenReport* report) {
    const std::string words = report != nullptr && report->problem != ape::OpenProblem::None
                                  ? ape::DescribeReport(*report)
                                  : std::string(ape::DescribeError(code));
    std::fprintf(stderr, "%s: error %d: %s\n", path, static_cast<int>(code), words.c_str());
}

std::unique_ptr<ape::Decoder> OpenDecoding(const std::u16string& path, ape::CodecError* error,
                                           ape::OpenReport* report) {
    return std::unique_ptr<ape::Decoder>(
        ape::OpenDecoder(path.c_str(), error, ape::FileStreams(), report));
}

std::unique_ptr<ape::ApeSource> OpenSource(const char* path, ape::CodecError* error) {
    const std::u16string name = PathArgument(path);
    ape::CodecError code = ape::ErrorSuccess;
    std::unique_ptr<ape::ApeSource> source(new ape::ApeSource(&code, name.c_str(), nullptr));
    *error = code;
    if (code != ape::ErrorSuccess)
        source.reset();
    return source;
}

bool IsHelpOption(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

}  // namespace apedec
