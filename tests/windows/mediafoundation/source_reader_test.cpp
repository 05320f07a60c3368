// The system's source reader over our source: every complete real file reads as the codec
// decodes it, byte for byte, with every frame passing its check, in samples of whole blocks
// whose times and durations are block times exactly; the duration; seeking to random
// positions starts at block floor(t × rate / 10^7) with that block's time; a link file reads
// its range; two readers on two files in one process read side by side.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mf_support.h"

namespace {

using mftest::ComPtr;
using mftest::ReaderRun;

// Only the first test walks this list; the seek and side-by-side tests name their files
// themselves. A file added here has to decode with every frame intact, because the assertions on
// the reference stand in the test body and would end the whole test, not just that file's turn.
const char* const kCompleteFiles[] = {
    "v3990-l3000-stereo16.ape",       "v3990-l3000-stereo16-apetag-id3v1.ape",
    "v3990-l3000-stereo16-id3v2.ape", "v3990-l5000-stereo16.ape",
    "v3990-l2000-mono24-48k.ape",     "v3990-l2000-mono8-22k.ape",
};

class SourceReaderTest : public mftest::MfTest {};

// The samples of `run` from block `first` on: whole blocks, at most about 100 ms each, times
// and durations from block counts, a discontinuity on the first only, the reference's bytes.
::testing::AssertionResult CheckRun(const ReaderRun& run, const graphtest::Reference& ref,
                                    std::int64_t first) {
    // The block at which the next sample must begin. It advances only by what the samples really
    // held, so a gap or an overlap shows up as a wrong time at the following sample. A run without
    // samples passes, so emptiness is the caller's to check.
    std::int64_t block = first;
    for (std::size_t i = 0; i < run.samples.size(); i++) {
        const mftest::Sample& s = run.samples[i];
        const std::int64_t blocks = static_cast<std::int64_t>(s.bytes.size() / ref.bytesPerBlock);
        // The division above drops a partial block, so the remainder is checked here. The upper
        // bound is a tenth of the rate: 4,410 blocks at 44,100 Hz.
        if (s.bytes.size() % ref.bytesPerBlock != 0 || blocks == 0 || blocks > ref.sampleRate / 10)
            return ::testing::AssertionFailure()
                   << "sample " << i << " holds " << s.bytes.size() << " bytes";
        // The duration is the difference of two truncated block times, not a truncation of its
        // own, so rounding never adds up along the stream. At 44,100 Hz blocks 1, 2 and 3 begin at
        // 226, 453 and 680: a one-block sample lasts 226 at block 0 and 227 at block 1.
        if (s.time != mftest::TimeOfBlock(block, ref.sampleRate) ||
            s.duration != mftest::TimeOfBlock(block + blocks, ref.sampleRate) - s.time)
            return ::testing::AssertionFailure()
                   << "sample " << i << " at block " << block << ": time " << s.time
                   << ", duration " << s.duration;
        if (s.discontinuity != (i == 0))
            return ::testing::AssertionFailure()
                   << "sample " << i << ": discontinuity " << s.discontinuity;
        if (s.bytes !=
            ref.Blocks(static_cast<std::uint32_t>(block), static_cast<std::uint32_t>(blocks)))
            return ::testing::AssertionFailure() << "sample " << i << ": other bytes";
        block += blocks;
    }
    return ::testing::AssertionSuccess();
}

// Gives -1 when the attribute can't be read or has another type than VT_UI8, so a failure can't
// pass for a real duration in the comparisons.
LONGLONG Duration(IMFSourceReader* reader) {
    PROPVARIANT value;
    PropVariantInit(&value);
    LONGLONG duration = -1;
    if (SUCCEEDED(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION,
                                                   &value)) &&
        value.vt == VT_UI8)
        duration = static_cast<LONGLONG>(value.uhVal.QuadPart);
    PropVariantClear(&value);
    return duration;
}

// GUID_NULL selects the 100 ns time format, which takes a VT_I8 value; one second is 10,000,000.
// Such a value owns no memory, so the variant needs no clearing.
HRESULT SetPosition(IMFSourceReader* reader, LONGLONG time) {
    PROPVARIANT position;
    PropVariantInit(&position);
    position.vt = VT_I8;
    position.hVal.QuadPart = time;
    return reader->SetCurrentPosition(GUID_NULL, position);
}

TEST_F(SourceReaderTest, EveryRealFileReadsAsTheCodecDecodesIt) {
    for (const char* name : kCompleteFiles) {
        SCOPED_TRACE(name);
        const std::wstring path = testsupport::RealFixture(name);
        const graphtest::Reference ref = graphtest::DecodeReference(path);
        ASSERT_TRUE(ref.ok);
        ASSERT_TRUE(ref.intact) << "every frame passes its check";
        // Makes sure the reference covers the whole file; the product is formed in size_t so that
        // it can't wrap at 32 bits first.
        ASSERT_EQ(std::size_t(ref.totalBlocks) * ref.bytesPerBlock, ref.pcm.size());
        // An ASSERT inside the lambda returns from the lambda only, so the loop still goes on to
        // the next file.
        graphtest::Bounded(mftest::kTimeoutMs, [&] {
            ComPtr<IMFSourceReader> reader;
            ASSERT_EQ(S_OK, mftest::ReaderFromUrl(path, &reader));
            EXPECT_EQ(mftest::TimeOfBlock(ref.totalBlocks, ref.sampleRate), Duration(reader.Get()));
            const ReaderRun run = mftest::ReadSamples(reader.Get());
            EXPECT_EQ(S_OK, run.hr);
            EXPECT_TRUE(run.endOfStream);
            EXPECT_TRUE(run.Bytes() == ref.pcm);
            EXPECT_TRUE(CheckRun(run, ref, 0));
        });
    }
}

// A writer file with an APE tag and then an ID3v1 tag reads as long as the same file without
// the ID3v1 tag, and to the last byte the same.
TEST_F(SourceReaderTest, AnId3v1TagAfterTheApeTagLeavesTheAudioAsItIs) {
    const graphtest::WriterFormat format = {2, 16, 44100, 0.5, 3990, 2000};
    std::vector<std::uint8_t> bytes[2];
    LONGLONG durations[2] = {};
    // The flag doubles as the index into both arrays: 0 is the file without the ID3v1 tag, 1 the
    // file with it.
    for (const bool id3v1 : {true, false}) {
        SCOPED_TRACE(id3v1);
        const std::wstring path =
            graphtest::MakeWriterFile(format, id3v1 ? "mf-read-both.ape" : "mf-read-ape.ape",
                                      graphtest::ApeTagThenId3v1(id3v1));
        ASSERT_FALSE(path.empty());
        graphtest::Bounded(mftest::kTimeoutMs, [&] {
            ComPtr<IMFSourceReader> reader;
            ASSERT_EQ(S_OK, mftest::ReaderFromUrl(path, &reader));
            durations[id3v1] = Duration(reader.Get());
            const ReaderRun run = mftest::ReadSamples(reader.Get());
            EXPECT_EQ(S_OK, run.hr);
            EXPECT_TRUE(run.endOfStream);
            bytes[id3v1] = run.Bytes();
            EXPECT_TRUE(bytes[id3v1] == graphtest::DecodeReference(path).pcm);
        });
    }
    // Half a second at 44,100 Hz is 22,050 blocks of 4 bytes. The absolute numbers are needed
    // beside the comparisons, since two runs that both came out empty would be equal too.
    EXPECT_EQ(mftest::TimeOfBlock(22050, 44100), durations[1]);
    EXPECT_EQ(durations[0], durations[1]);
    EXPECT_EQ(22050u * 4, bytes[1].size());
    EXPECT_TRUE(bytes[0] == bytes[1]);
}

TEST_F(SourceReaderTest, SeeksStartAtTheBlockOfTheTime) {
    // The fixed seed repeats the same times on every run with the same standard library, so a
    // failing position can be reproduced.
    std::mt19937 random(21);
    std::vector<double> latenciesMs;
    for (const char* name : {"v3990-l5000-stereo16.ape", "v3990-l2000-mono24-48k.ape"}) {
        SCOPED_TRACE(name);
        const std::wstring path = testsupport::RealFixture(name);
        const graphtest::Reference ref = graphtest::DecodeReference(path);
        ASSERT_TRUE(ref.ok && ref.intact);
        const LONGLONG duration = mftest::TimeOfBlock(ref.totalBlocks, ref.sampleRate);
        // Both bounds are included, hence the - 1: every time drawn lies before the end.
        std::uniform_int_distribution<LONGLONG> anywhere(0, duration - 1);
        graphtest::Bounded(mftest::kTimeoutMs, [&] {
            ComPtr<IMFSourceReader> reader;
            ASSERT_EQ(S_OK, mftest::ReaderFromUrl(path, &reader));
            // One sample is read first, so that even the first seek meets a reader that is already
            // delivering.
            ASSERT_EQ(1u, mftest::ReadSamples(reader.Get(), 1).samples.size());
            // Random times, the very start, a time within the last block, and the end.
            std::vector<LONGLONG> times;
            for (int i = 0; i < 12; i++) times.push_back(anywhere(random));
            times.push_back(0);
            times.push_back(duration - 1);
            for (LONGLONG t : times) {
                SCOPED_TRACE("seek to " + std::to_string(t));
                LARGE_INTEGER frequency, begin, end;
                QueryPerformanceFrequency(&frequency);
                // The timed span covers the seek and the reading of up to three samples, but not
                // the check of their bytes.
                QueryPerformanceCounter(&begin);
                ASSERT_EQ(S_OK, SetPosition(reader.Get(), t));
                const ReaderRun run = mftest::ReadSamples(reader.Get(), 3);
                QueryPerformanceCounter(&end);
                ASSERT_EQ(S_OK, run.hr);
                // CheckRun would accept an empty run, so a seek that brings nothing has to fail
                // here.
                ASSERT_FALSE(run.samples.empty());
                if (std::string(name) == "v3990-l5000-stereo16.ape")
                    latenciesMs.push_back(1000.0 *
                                          static_cast<double>(end.QuadPart - begin.QuadPart) /
                                          static_cast<double>(frequency.QuadPart));
                // The run starts at or before the time asked for. At 44,100 Hz a seek to 300 gives
                // 1.32, so block 1 with time 226. Block times are truncated, so seeking to 226
                // itself gives 0.997 and lands in block 0.
                EXPECT_TRUE(CheckRun(run, ref, mftest::BlockOfTime(t, ref.sampleRate)));
            }
            // Past the end (the duration itself, truncated, lies within the last block): the
            // stream ends at once.
            ASSERT_EQ(S_OK, SetPosition(reader.Get(), duration + 10000000));
            const ReaderRun end = mftest::ReadSamples(reader.Get());
            EXPECT_TRUE(end.endOfStream);
            EXPECT_TRUE(end.samples.empty());
        });
    }
    // Three samples after each seek in the level-5000 file (one frame of 93,624 blocks).
    std::sort(latenciesMs.begin(), latenciesMs.end());
    // The list is empty if the checks stopped before any timing, and back() needs an element. With
    // all 14 seeks timed, the median printed is the eighth value. The figures are only reported,
    // never checked.
    if (!latenciesMs.empty())
        std::printf("seek to the first samples, level 5000: median %.1f ms, max %.1f ms\n",
                    latenciesMs[latenciesMs.size() / 2], latenciesMs.back());
}

TEST_F(SourceReaderTest, ALinkFileReadsItsRange) {
    // The image holds 3 s, or 132,300 blocks; the range runs from block 30,000 up to but not
    // including 100,000, leaving audio outside it on both sides.
    const std::wstring link = graphtest::MakeLinkedImage(
        {2, 16, 44100, 3.0, 3990, 2000}, "mf-link-image.ape", "mf-range.apl", 30000, 100000);
    ASSERT_FALSE(link.empty());
    const graphtest::Reference ref = graphtest::DecodeReference(link);
    ASSERT_TRUE(ref.ok && ref.intact);
    ASSERT_EQ(70000, ref.totalBlocks);
    graphtest::Bounded(mftest::kTimeoutMs, [&] {
        ComPtr<IMFSourceReader> reader;
        ASSERT_EQ(S_OK, mftest::ReaderFromUrl(link, &reader));
        // The exact value is 15,873,015.87, which is cut, not rounded.
        EXPECT_EQ(15873015, Duration(reader.Get())) << "70,000 blocks at 44,100 Hz";
        ReaderRun run = mftest::ReadSamples(reader.Get());
        EXPECT_TRUE(run.endOfStream);
        EXPECT_TRUE(run.Bytes() == ref.pcm);
        EXPECT_TRUE(CheckRun(run, ref, 0));
        // Positions count from the range's start.
        ASSERT_EQ(S_OK, SetPosition(reader.Get(), 10000000));
        run = mftest::ReadSamples(reader.Get(), 2);
        // One second is block 44,100 of the range, which is block 74,100 of the image.
        EXPECT_TRUE(CheckRun(run, ref, 44100));
    });
}

TEST_F(SourceReaderTest, TwoReadersOnTwoFilesReadSideBySide) {
    const std::wstring paths[2] = {testsupport::RealFixture("v3990-l3000-stereo16.ape"),
                                   testsupport::RealFixture("v3990-l2000-mono24-48k.ape")};
    const graphtest::Reference refs[2] = {graphtest::DecodeReference(paths[0]),
                                          graphtest::DecodeReference(paths[1])};
    graphtest::Bounded(mftest::kTimeoutMs, [&] {
        ComPtr<IMFSourceReader> readers[2];
        ReaderRun runs[2];
        for (int i = 0; i < 2; i++) ASSERT_EQ(S_OK, mftest::ReaderFromUrl(paths[i], &readers[i]));
        // The readers take turns, one sample each. When one file ends first, it is skipped while
        // the other is read to its end.
        while (!runs[0].endOfStream || !runs[1].endOfStream) {
            for (int i = 0; i < 2; i++) {
                if (runs[i].endOfStream)
                    continue;
                ReaderRun one = mftest::ReadSamples(readers[i].Get(), 1);
                // Leaving on a failure also keeps the loop from turning forever on a reader that
                // never reports its end.
                ASSERT_EQ(S_OK, one.hr);
                runs[i].endOfStream = one.endOfStream;
                // The single reads are joined into one run, so CheckRun follows the times across
                // them and allows a discontinuity only on the very first sample.
                runs[i].samples.insert(runs[i].samples.end(), one.samples.begin(),
                                       one.samples.end());
            }
        }
        for (int i = 0; i < 2; i++) {
            EXPECT_TRUE(runs[i].Bytes() == refs[i].pcm) << i;
            EXPECT_TRUE(CheckRun(runs[i], refs[i], 0)) << i;
        }
    });
}

}  // namespace
