// The range decoder: hand-derived streams that pin the interval arithmetic of both codings
// (zeros, the escape paths, the refused values), finishFrame by version, and round trips
// through an independent forward encoder covering the extra-bit rules of 3900 and 3910, the
// pivot coding of 3990 with its split reads, escapes and refills.
#include "codec/decode/range_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/range_encoder_model.h"
#include "codec/decode/memory_byte_stream.h"
#include "codec/decode/range_cursor.h"

namespace {

using range_model::RangeEncoderModel;
using stages_test::MemoryByteStream;
using Bytes = std::vector<std::uint8_t>;

struct Reader {
    MemoryByteStream stream;
    ape::RangeDecoder decoder;
    Reader(Bytes bytes, std::int32_t version)
        : stream(std::move(bytes)), decoder(&stream, version) {
        EXPECT_TRUE(decoder.valid());
        EXPECT_EQ(decoder.seekTo(0, 0), 0);
    }
};

ape::AdaptiveState Fresh() {
    return ape::AdaptiveState{10, 16384};
}

// Both models: the starts are the running sums of the widths, which fill 65536; a few
// widths and starts as the format lists them. And the quick symbol search (a bucket per 64
// quotients, then one comparison or a search in the marked buckets) gives, for every one of
// the 65536 quotients, the symbol that a scan of the starts from symbol 0 finds.
TEST(RangeDecoderTest, TablesHoldTheModelAndTheBucketsFindEverySymbol) {
    for (const ape::SymbolModel* model : {&ape::ScaledBitsModel, &ape::PivotModel}) {
        std::uint32_t sum = 0;
        for (int s = 0; s < 64; ++s) {
            EXPECT_EQ(model->starts[s], sum) << s;
            sum += model->widths[s];
        }
        EXPECT_EQ(sum, 65536U);
        EXPECT_EQ(model->starts[64], 65536U);
        for (std::uint32_t q = 0; q < 65536U; ++q) {
            std::uint32_t scan = 0;
            while (q >= model->starts[scan + 1]) ++scan;
            std::uint32_t quick = model->buckets[q >> 6];
            if (quick < 64U) {
                quick += q >= model->starts[quick + 1] ? 1U : 0U;
            } else {
                quick -= 128U;
                ASSERT_LE(model->starts[quick], q);
                while (q >= model->starts[quick + 1]) ++quick;
            }
            ASSERT_EQ(quick, scan) << "quotient " << q;
        }
    }
    EXPECT_EQ(ape::ScaledBitsModel.widths[0], 14824U);
    EXPECT_EQ(ape::ScaledBitsModel.starts[21], 65493U);
    EXPECT_EQ(ape::PivotModel.widths[0], 19578U);
    EXPECT_EQ(ape::PivotModel.starts[18], 65490U);
    EXPECT_EQ(ape::RangeScaleBoundaries[1], 32U);
    EXPECT_EQ(ape::RangeScaleBoundaries[27], 2147483648U);
    EXPECT_EQ(ape::RangeScaleBoundaries[28], 0U);
}

// The symbol found by comparisons, without a division, is the one the quotient names, with
// the same start and width, for every width of the interval the intake leaves (r from 128 to
// 32768) and every code value it is used for. For one r, each comparison changes its result
// only where the code value reaches a symbol's start, and so does the quotient's symbol: both
// sides of every start (and the ends of the range) cover every case there is.
TEST(RangeDecoderTest, QuickSymbolIsTheQuotientsSymbolAtEveryStartForEveryWidth) {
    constexpr std::uint32_t quick = ape::RangeCursor::QuickSymbols;
    for (const ape::SymbolModel* model : {&ape::ScaledBitsModel, &ape::PivotModel}) {
        for (std::uint32_t r = 128; r <= 32768U; ++r) {
            std::uint32_t lows[2 * quick] = {0, model->starts[quick] * r - 1};
            for (std::uint32_t k = 1; k < quick; ++k) {
                lows[2 * k] = model->starts[k] * r - 1;
                lows[2 * k + 1] = model->starts[k] * r;
            }
            for (const std::uint32_t low : lows) {
                const std::uint32_t quotient = low / r;
                std::uint32_t symbol = 0;
                while (quotient >= model->starts[symbol + 1]) ++symbol;
                const auto part = ape::RangeCursor::QuickSymbol(*model, low, r);
                ASSERT_EQ(part.symbol, symbol) << "r " << r << ", low " << low;
                ASSERT_EQ(part.start, model->starts[symbol] * r) << "r " << r << ", low " << low;
                ASSERT_EQ(part.width, model->widths[symbol] * r) << "r " << r << ", low " << low;
            }
        }
    }
}

TEST(RangeDecoderTest, ResetStateStartsAtScaleTen) {
    MemoryByteStream stream(Bytes(16, 0));
    ape::RangeDecoder decoder(&stream, 3990);
    ape::AdaptiveState state{0, 0};
    decoder.resetState(state);
    EXPECT_EQ(state.scale, 10U);
    EXPECT_EQ(state.sum, 16384U);
}

// All-zero data: every value is symbol 0 with zero extra bits, so 0; each 0 lowers the sum by
// (sum + 16) / 32: 16384 -> 15872 (below 16384, scale 9) -> 15376 (stays 9, above 8192).
TEST(RangeDecoderTest, ZeroDataDecodesZerosAndLowersTheScale) {
    Reader r(Bytes(64, 0), 3980);
    r.decoder.startFrame();
    ape::AdaptiveState state = Fresh();
    EXPECT_EQ(r.decoder.decodeResidual(state), 0);
    EXPECT_EQ(state.sum, 15872U);
    EXPECT_EQ(state.scale, 9U);
    EXPECT_EQ(r.decoder.decodeResidual(state), 0);
    EXPECT_EQ(state.sum, 15376U);
    EXPECT_EQ(state.scale, 9U);
    EXPECT_FALSE(r.decoder.failed());
}

TEST(RangeDecoderTest, ScaleZeroAndOneReadNoExtraBits) {
    for (std::uint32_t scale : {0U, 1U}) {
        Reader r(Bytes(64, 0), 3980);
        r.decoder.startFrame();
        ape::AdaptiveState state{scale, 0};
        EXPECT_EQ(r.decoder.decodeResidual(state), 0);
        // After 3 intakes, symbol 0 and no extra bits the interval is 14824 * 32768 wide:
        // finishFrame at 3951 needs no byte to pass 2^23, so the position is 8 + 8 + 24.
        r.decoder.finishFrame();
        EXPECT_EQ(r.decoder.position(), 40U) << scale;
        EXPECT_EQ(state.scale, 0U);
    }
}

// FF bytes: code 0x7FFFFFFF, quotient 65535, the escape symbol; its 5-bit field reads 31.
// From 3910 the 31 extra bits come as 16 low bits (65535) and 15 high bits (32767), so the
// value is 0x7FFFFFFF: odd, giving +2^30. Before 3910 the 31 bits are one step and the
// divisor 2^26 >> 31 is 0: the value is refused.
TEST(RangeDecoderTest, EscapeSymbolTakesItsBitCountFromTheStream) {
    Reader modern(Bytes(64, 0xFF), 3980);
    modern.decoder.startFrame();
    ape::AdaptiveState state = Fresh();
    EXPECT_EQ(modern.decoder.decodeResidual(state), 1073741824);
    EXPECT_FALSE(modern.decoder.failed());
    EXPECT_EQ(state.scale, 11U);

    Reader old(Bytes(64, 0xFF), 3900);
    old.decoder.startFrame();
    state = Fresh();
    EXPECT_EQ(old.decoder.decodeResidual(state), 0);
    EXPECT_TRUE(old.decoder.failed());
    // Sticky until the next frame starts.
    EXPECT_EQ(old.decoder.decodeResidual(state), 0);
    EXPECT_TRUE(old.decoder.failed());
    old.decoder.startFrame();
    EXPECT_FALSE(old.decoder.failed());
}

// The pivot coding on all-zero data: symbol 0 (width 19578) and a base of 0 below the pivot
// 16384 / 32 = 512, so the value 0; the sum falls as below 3990 and the scale stays. The
// interval is then 19578 × 32768 / 512 = 1252992 wide: the frame end takes one more byte.
TEST(RangeDecoderTest, PivotCodingOfZeroData) {
    Reader r(Bytes(64, 0), 3990);
    r.decoder.startFrame();
    ape::AdaptiveState state = Fresh();
    EXPECT_EQ(r.decoder.decodeResidual(state), 0);
    EXPECT_EQ(state.sum, 15872U);
    EXPECT_EQ(state.scale, 10U);
    r.decoder.finishFrame();
    EXPECT_EQ(r.decoder.position(), 48U);
    EXPECT_FALSE(r.decoder.failed());
}

// FF bytes under the pivot coding: code 0x7FFFFFFF gives quotient 65535, the escape symbol,
// and each 16-bit half of the overflow reads 65535 (low 32767 over a width of 32768, two
// intakes each). The base then divides 2^31 by a share of the pivot:
// - pivot 512: 0x7FFFFFFF / 2^22 = 511, and 511 + 0xFFFFFFFF × 512 wraps to 0xFFFFFFFF,
//   odd, so the residual (-1 >> 1) + 1 = 0;
// - pivot 3: 2^31 / 3 = 715827882 fits 3 times into 0x7FFFFFFF, a base at the bound;
// - pivot 131072 (18 bits, parts of 4): 2^31 / 32769 = 65534 fits 32769 times, a high part
//   at its bound 131072 / 4 + 1.
// A base or part at its bound lies outside what the encoder can make: the value is refused.
TEST(RangeDecoderTest, PivotEscapeAndTheBoundsOfTheBase) {
    const struct {
        std::uint32_t sum;
        bool refused;
    } cases[] = {{16384, false}, {96, true}, {1U << 22, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        Reader r(Bytes(64, 0xFF), 3990);
        r.decoder.startFrame();
        ape::AdaptiveState state{10, c.sum};
        EXPECT_EQ(r.decoder.decodeResidual(state), 0);
        EXPECT_EQ(r.decoder.failed(), c.refused);
    }
}

// Taken-in bytes 00 80 00 00 ...: the code is 0x40000000, quotient 32768, symbol 2 (start
// 28224, width 11124). At scale 21 that leaves 20 extra bits over low 148897792 and width
// 364511232. Before 3910 in one step: divisor 364511232 >> 20 = 347, base 429100, value
// 429100 + (2 << 20) = 2526252, the residual -1263126. From 3910 in two: divisor 5562 gives
// 26770 (low 3052); two zero bytes later low is 3052 << 16 and the divisor 22781952 gives
// 8; value (8 << 16 | 26770) + (2 << 20) = 2648210, the residual -1324105.
TEST(RangeDecoderTest, MoreThan16ExtraBitsAreOneStepBefore3910AndTwoFrom3910) {
    const struct {
        std::int32_t version, residual;
    } cases[] = {{3900, -1263126}, {3909, -1263126}, {3910, -1324105}, {3989, -1324105}};
    for (const auto& c : cases) {
        Reader r(RangeEncoderModel::ToFileOrder({0x00, 0x80}), c.version);
        r.decoder.startFrame();
        ape::AdaptiveState state{21, 1U << 24};
        EXPECT_EQ(r.decoder.decodeResidual(state), c.residual) << c.version;
        EXPECT_FALSE(r.decoder.failed());
    }
}

// These bytes (in the order the decoder takes them; found by a search over short strings)
// put the third value's code above the part of the interval that the 64 symbols cover: a
// quotient of 65536 or more.
TEST(RangeDecoderTest, QuotientBeyondTheSymbolsFailsTheValue) {
    Reader r(RangeEncoderModel::ToFileOrder({0, 104, 0, 255, 246, 21, 255}), 3980);
    r.decoder.startFrame();
    ape::AdaptiveState state = Fresh();
    r.decoder.decodeResidual(state);
    r.decoder.decodeResidual(state);
    EXPECT_FALSE(r.decoder.failed());
    EXPECT_EQ(r.decoder.decodeResidual(state), 0);
    EXPECT_TRUE(r.decoder.failed());
}

// Zero data, one value at scale 10: 3 intakes, symbol 0, 9 extra bits leave a width of
// 948736; finishFrame needs one more byte to pass 2^23 (position 48), then steps back 16
// bits up to version 3950 only.
TEST(RangeDecoderTest, FinishFrameStepsBackUpTo3950) {
    const struct {
        std::int32_t version;
        std::uint32_t position;
    } cases[] = {{3900, 32}, {3950, 32}, {3951, 48}, {3980, 48}};
    for (const auto& c : cases) {
        Reader r(Bytes(64, 0), c.version);
        r.decoder.startFrame();
        ape::AdaptiveState state = Fresh();
        r.decoder.decodeResidual(state);
        r.decoder.finishFrame();
        EXPECT_EQ(r.decoder.position(), c.position) << c.version;
    }
}

TEST(RangeDecoderTest, StartFrameAlignsAndSkipsOneByte) {
    Reader r(Bytes(64, 0), 3990);
    r.decoder.readBits(3);
    r.decoder.startFrame();
    EXPECT_EQ(r.decoder.position(), 24U);  // aligned to 8, one byte skipped, one taken
}

TEST(RangeDecoderTest, DecodeRawReadsWholeWordsForMethodZeroOnly) {
    Reader r(Bytes{0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05}, 3990);
    EXPECT_EQ(r.decoder.decodeRaw(1, 0, 0), 0U);
    EXPECT_EQ(r.decoder.decodeRaw(0, 0, 0), 0x01020304U);
    EXPECT_EQ(r.decoder.decodeRaw(0, 0, 0), 0x05060708U);
}

// ---- Round trips through the independent encoder.

std::vector<std::int32_t> Values(std::uint32_t seed, std::size_t count, std::int32_t magnitude,
                                 std::int32_t burstEvery = 0, std::int32_t burst = 0) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> pick(-magnitude, magnitude);
    std::vector<std::int32_t> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = pick(random);
        if (burstEvery > 0 && i % static_cast<std::size_t>(burstEvery) == 0)
            values[i] = (i & 1) ? -burst : burst;
    }
    return values;
}

Bytes Encode(const std::vector<std::int32_t>& values, std::int32_t version,
             RangeEncoderModel::PivotPaths* paths = nullptr) {
    RangeEncoderModel encoder(version);
    std::uint32_t scale = 10, sum = 16384;
    for (std::int32_t v : values) EXPECT_TRUE(encoder.encode(v, scale, sum));
    if (paths != nullptr)
        *paths = encoder.pivots;
    return encoder.finish();
}

using PivotPath = std::uint64_t RangeEncoderModel::PivotPaths::*;

struct RoundTrip {
    const char* name;
    std::int32_t version;
    std::vector<std::int32_t> values;
    std::vector<PivotPath> reached = {};  // rarer paths of the pivot coding to be taken
};

TEST(RangeDecoderTest, RoundTripsThroughAnIndependentEncoder) {
    const RoundTrip cases[] = {
        {"small values", 3980, Values(1, 3000, 40)},
        {"small values, pivot", 3990, Values(1, 3000, 40)},
        {"16-bit range", 3950, Values(2, 3000, 30000)},
        // Scales near 20: more than 16 extra bits, one step before 3910 and two from 3910.
        {"wide values, one step", 3900, Values(3, 3000, 1 << 19)},
        {"wide values, two steps", 3910, Values(4, 3000, 1 << 19)},
        {"widest values", 3980, Values(5, 500, 1 << 25)},
        // Quiet signal with bursts: the overflow passes 62 and the escape symbol is used.
        {"escapes", 3980, Values(6, 3000, 3, 97, 1 << 26)},
        {"escapes, old rule", 3900, Values(7, 3000, 3, 97, 1 << 18)},
        // Far more than one 16 KB window of coded data: refills inside the frame.
        {"many windows", 3980, Values(8, 60000, 1 << 14)},
        {"many windows, pivot", 4000, Values(8, 60000, 1 << 14)},
        // Pivots of 2^16 and more: the base in two parts (24-bit full scale and beyond).
        {"split bases",
         3990,
         Values(13, 3000, 1 << 23),
         {&RangeEncoderModel::PivotPaths::splitBases}},
        {"widest values, pivot",
         3990,
         Values(5, 500, 1 << 29),
         {&RangeEncoderModel::PivotPaths::splitBases}},
        // Silence drives the pivot down to 1; bursts then overflow into the escape.
        {"escapes, pivot",
         3990,
         Values(14, 3000, 0, 499, 1 << 20),
         {&RangeEncoderModel::PivotPaths::unit, &RangeEncoderModel::PivotPaths::escapes}},
        {"escapes with split bases",
         3990,
         Values(15, 3000, 2, 97, 1 << 29),
         {&RangeEncoderModel::PivotPaths::escapes, &RangeEncoderModel::PivotPaths::splitBases}},
    };
    for (const auto& c : cases) {
        RangeEncoderModel::PivotPaths paths;
        Reader r(Encode(c.values, c.version, &paths), c.version);
        for (const PivotPath path : c.reached) EXPECT_GT(paths.*path, 0U) << c.name;
        r.decoder.startFrame();
        ape::AdaptiveState state = Fresh();
        std::size_t mismatches = 0;
        for (std::int32_t expected : c.values)
            mismatches += r.decoder.decodeResidual(state) != expected ? 1 : 0;
        EXPECT_EQ(mismatches, 0U) << c.name;
        EXPECT_FALSE(r.decoder.failed()) << c.name;
    }
}

// A segment that starts at the end of the 16 KB window: startFrame's two bytes and the first
// values straddle the refill, which must continue the stream exactly.
TEST(RangeDecoderTest, SegmentsStartingAtTheWindowEndDecode) {
    const std::vector<std::int32_t> values = Values(12, 2000, 3000);
    RangeEncoderModel encoder(3990);
    std::uint32_t scale = 10, sum = 16384;
    for (std::int32_t v : values) encoder.encode(v, scale, sum);
    const Bytes fileOrder = encoder.finish();
    // Back to the order in which the decoder takes the bytes in.
    const Bytes coded = RangeEncoderModel::ToFileOrder(fileOrder);
    for (std::size_t lead : {16376U, 16381U, 16382U, 16383U, 16384U, 16385U}) {
        Bytes logical(lead, 0x5A);
        logical.insert(logical.end(), coded.begin(), coded.end());
        Reader r(RangeEncoderModel::ToFileOrder(logical), 3990);
        for (std::size_t bits = lead * 8; bits > 0;) {
            const auto n = static_cast<std::uint32_t>(bits > 32 ? 32 : bits);
            r.decoder.readBits(n);
            bits -= n;
        }
        r.decoder.startFrame();
        ape::AdaptiveState state = Fresh();
        std::size_t mismatches = 0;
        for (std::int32_t expected : values)
            mismatches += r.decoder.decodeResidual(state) != expected ? 1 : 0;
        EXPECT_EQ(mismatches, 0U) << lead;
    }
}

// Each version threshold of the coding changes the stream: read across one, values differ.
TEST(RangeDecoderTest, CodingRulesChangeAt3910And3990) {
    const std::vector<std::int32_t> values = Values(9, 200, 1 << 19);
    for (auto versions : {std::pair<int, int>{3910, 3900}, std::pair<int, int>{3900, 3910},
                          std::pair<int, int>{3990, 3989}, std::pair<int, int>{3989, 3990}}) {
        Reader r(Encode(values, versions.first), versions.second);
        r.decoder.startFrame();
        ape::AdaptiveState state = Fresh();
        std::size_t mismatches = 0;
        for (std::int32_t expected : values)
            mismatches += r.decoder.decodeResidual(state) != expected ? 1 : 0;
        EXPECT_GT(mismatches, 0U) << versions.first << " read as " << versions.second;
    }
}

TEST(RangeDecoderTest, DecodeArrayDecodesOneSegment) {
    const std::vector<std::int32_t> values = Values(10, 1000, 500);
    Reader r(Encode(values, 3900), 3900);
    std::vector<std::int32_t> decoded(values.size());
    EXPECT_EQ(r.decoder.decodeArray(decoded.data(), static_cast<std::int32_t>(decoded.size()), 0),
              0);
    EXPECT_EQ(decoded, values);
}

// Values of 2^30 push the scale up by one per value; at scale 27 the sum passes 2^31 and
// no scale is left: that value is refused. From 3990 the scale plays no part, and the same
// values decode.
TEST(RangeDecoderTest, ScalePast27FailsTheValue) {
    RangeEncoderModel encoder(3980);
    std::uint32_t scale = 10, sum = 16384;
    std::size_t accepted = 0;
    while (encoder.encode(1 << 30, scale, sum)) ++accepted;
    ASSERT_LT(accepted, 100U);
    Reader r(encoder.finish(), 3980);
    r.decoder.startFrame();
    ape::AdaptiveState state = Fresh();
    for (std::size_t i = 0; i < accepted; ++i)
        ASSERT_EQ(r.decoder.decodeResidual(state), 1 << 30) << i;
    EXPECT_FALSE(r.decoder.failed());
    EXPECT_EQ(state.scale, 27U);
    EXPECT_EQ(r.decoder.decodeResidual(state), 0);
    EXPECT_TRUE(r.decoder.failed());

    const std::vector<std::int32_t> loud(200, 1 << 30);
    Reader pivot(Encode(loud, 3990), 3990);
    pivot.decoder.startFrame();
    state = ape::AdaptiveState{27, 16384};
    for (std::size_t i = 0; i < loud.size(); ++i)
        ASSERT_EQ(pivot.decoder.decodeResidual(state), 1 << 30) << i;
    EXPECT_FALSE(pivot.decoder.failed());
}

// Damaged data of every kind: decoding never leaves the buffer (the sanitizers watch) and
// always ends; positions stay within a frame's reach of where they started.
TEST(RangeDecoderTest, RandomDataNeverEscapesTheBuffer) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 40; ++trial) {
        Bytes bytes(static_cast<std::size_t>(random() % 40000));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(trial % 3 == 0 ? 0xFF : random());
        const std::int32_t version = trial % 2 ? 3900 : 3990;
        Reader r(bytes, version);
        for (int frame = 0; frame < 4; ++frame) {
            r.decoder.startFrame();
            ape::AdaptiveState state = Fresh();
            for (int i = 0; i < 5000; ++i) r.decoder.decodeResidual(state);
            r.decoder.finishFrame();
            r.decoder.decodeRaw(0, 0, 0);
            EXPECT_LT(r.decoder.position(), 16384U * 8U);
        }
    }
}

}  // namespace
