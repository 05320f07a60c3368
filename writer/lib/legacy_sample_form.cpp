// Legacy sample form. Only the low 8, 16 or 24 bits of p and q reach the output, so each
// sample's own value is used; 8-bit samples are the stored bytes themselves up to 3830 (the
// reader adds no offset there) and centred on 0 above.
#include "writer/lib/legacy_sample_form.h"

#include "writer/lib/wrap_math.h"

namespace fixture {
namespace {

std::int32_t LegacyValue(const StreamFormat& format, const std::uint8_t* pcm, std::int64_t block,
                         int channel) {
    const std::int32_t v = SampleAt(format, pcm, block, channel);
    return format.bits == 8 && format.version <= 3830 ? v + 128 : v;
}

std::uint32_t Magnitude(std::int32_t v) {
    return v < 0 ? 0U - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

}  // namespace

LegacyChannels LegacyChannelsFor(const StreamFormat& format, const std::uint8_t* pcm,
                                 std::int64_t first, std::int64_t count) {
    LegacyChannels c;
    c.x.resize(static_cast<std::size_t>(count));
    if (format.channels == 2)
        c.y.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int32_t p = LegacyValue(format, pcm, first + i, 0);
        if (format.channels == 1) {
            c.x[static_cast<std::size_t>(i)] = p;
            continue;
        }
        const std::int32_t y = Sub32(LegacyValue(format, pcm, first + i, 1), p);
        c.x[static_cast<std::size_t>(i)] = Add32(p, y / 2);
        c.y[static_cast<std::size_t>(i)] = y;
    }
    return c;
}

std::uint32_t LegacyChecksum(const LegacyChannels& channels) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < channels.x.size(); ++i) {
        if (channels.y.empty()) {
            sum += Magnitude(channels.x[i]);
            continue;
        }
        const std::int32_t p = Sub32(channels.x[i], channels.y[i] / 2);
        sum += Magnitude(p) + Magnitude(Add32(p, channels.y[i]));
    }
    return sum;
}

}  // namespace fixture
