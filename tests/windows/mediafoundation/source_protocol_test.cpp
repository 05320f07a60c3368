// The source's event protocol, driven as a pipeline drives it: the start, pause, resume, seek
// and stop events of the source and its stream (none when the presentation leaves the stream
// out), requests answered in order with their tokens (also those made while paused), the end
// of the stream in answer to the request after the last sample and then the end of the
// presentation, the refusals of each state, and Shutdown in every state, after which every
// method answers MF_E_SHUTDOWN.
#include <string>
#include <vector>

#include "mf_support.h"

namespace {

using mftest::ComPtr;
using mftest::Event;
using mftest::SourceDriver;

class SourceProtocolTest : public mftest::MfTest {
protected:
    // If an assertion fails here, GoogleTest skips the test body, so the tests below can use m_ref
    // without checking it again.
    void SetUp() override {
        MfTest::SetUp();
        m_path = testsupport::RealFixture("v3990-l2000-mono24-48k.ape");
        m_ref = graphtest::DecodeReference(m_path);
        ASSERT_TRUE(m_ref.ok && m_ref.intact);
    }
    // This uses EXPECT because ASSERT can't stand in a function that returns a value. A failed
    // creation therefore comes back as an empty pointer, and each caller has to check it before
    // use.
    ComPtr<IMFMediaSource> NewSource() {
        ComPtr<IMFMediaSource> source;
        EXPECT_EQ(S_OK, mftest::SourceFromUrl(m_path, &source));
        return source;
    }
    std::wstring m_path;
    graphtest::Reference m_ref;
};

// Reduces the events to their types in order of arrival, so that one vector comparison catches a
// missing event, an extra one and a wrong order.
std::vector<MediaEventType> Types(const std::vector<Event>& events) {
    std::vector<MediaEventType> types;
    for (const Event& e : events) types.push_back(e.type);
    return types;
}

// A negative time leaves the value VT_EMPTY, which Media Foundation's Start takes as the current
// position; otherwise it is a VT_I8 in units of 100 ns. Neither kind owns memory, so callers need
// no PropVariantClear.
PROPVARIANT Position(LONGLONG time) {
    PROPVARIANT value;
    PropVariantInit(&value);
    if (time >= 0) {
        value.vt = VT_I8;
        value.hVal.QuadPart = time;
    }
    return value;
}

// A token of our own, to see requests answered in order.
class Token : public testcom::SingleInterface<IUnknown> {};

TEST_F(SourceProtocolTest, StartPauseResumeSeekStopAndTheirEvents) {
    ComPtr<IMFMediaSource> source = NewSource();
    ASSERT_TRUE(source);
    // A failed ASSERT inside the lambda leaves only the lambda, not the test function around it.
    graphtest::Bounded(mftest::kTimeoutMs, [&] {
        SourceDriver d(source.Get());
        EXPECT_EQ(MF_E_INVALID_STATE_TRANSITION, source->Pause()) << "pausing when stopped";
        ASSERT_EQ(S_OK, d.Start(-1));
        ASSERT_TRUE(d.stream);
        EXPECT_EQ((std::vector<MediaEventType>{MENewStream, MESourceStarted}),
                  Types(d.sourceEvents));
        // The first start from -1 reports a definite position of 0. The resume further down, also
        // from -1, reports VT_EMPTY instead.
        EXPECT_EQ(VT_I8, d.sourceEvents.back().value.vt);
        EXPECT_EQ(0, d.sourceEvents.back().value.hVal.QuadPart);
        ASSERT_TRUE(d.Pull(2));
        // Samples are gathered apart from the other stream events, so the start event stands alone
        // here although two samples followed it.
        EXPECT_EQ((std::vector<MediaEventType>{MEStreamStarted}), Types(d.streamEvents));
        EXPECT_TRUE(d.samples[0].discontinuity);
        EXPECT_FALSE(d.samples[1].discontinuity);

        // Paused: a request waits for the resume, which goes on where the source stood.
        ASSERT_EQ(S_OK, source->Pause());
        ASSERT_TRUE(d.WaitSource(MESourcePaused));
        // The test keeps its own reference on each token until the Release calls below. The
        // addresses compared in the loop therefore still belong to these three objects.
        Token* tokens[3] = {new Token, new Token, new Token};
        for (Token* t : tokens) ASSERT_EQ(S_OK, d.stream->RequestSample(t));
        Event event;
        // The pause event has to be taken off the stream's queue first; only then does the next
        // wait show that the three requests stay unanswered.
        ASSERT_TRUE(d.NextStreamEvent(&event));
        EXPECT_EQ(MEStreamPaused, event.type);
        EXPECT_FALSE(d.NextStreamEvent(&event, 300)) << "no sample while paused";
        d.sourceEvents.clear();
        ASSERT_EQ(S_OK, d.Start(-1));
        // The pipeline already has this stream from the first start, so it is announced as updated
        // and not as new.
        EXPECT_EQ((std::vector<MediaEventType>{MEUpdatedStream, MESourceStarted}),
                  Types(d.sourceEvents));
        EXPECT_EQ(VT_EMPTY, d.sourceEvents.back().value.vt) << "a resume has no new position";
        ASSERT_TRUE(d.NextStreamEvent(&event));
        EXPECT_EQ(MEStreamStarted, event.type);
        // Two samples of a tenth of a second each were pulled before the pause, so the resume must
        // go on at this block. At 48,000 Hz that is 2 × 4,800 = 9,600, and the three samples are
        // due at 2,000,000, 3,000,000 and 4,000,000.
        const std::int64_t blocks = 2 * (m_ref.sampleRate / 10);
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(d.NextStreamEvent(&event));
            ASSERT_EQ(MEMediaSample, event.type);
            ComPtr<IMFSample> sample;
            ASSERT_EQ(S_OK, event.value.punkVal->QueryInterface(IID_IMFSample, sample.OutVoid()));
            ComPtr<IUnknown> token;
            // The source returns the token of a request as an attribute on the sample that answers
            // it, which is how a sample is matched to its request.
            ASSERT_EQ(S_OK,
                      sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, token.OutVoid()));
            EXPECT_EQ(static_cast<IUnknown*>(tokens[i]), token.Get()) << "answered in order";
            const mftest::Sample s = mftest::Describe(sample.Get());
            // Nothing was skipped across the pause, so a resume, unlike a seek, must not mark a
            // discontinuity.
            EXPECT_FALSE(s.discontinuity);
            EXPECT_EQ(mftest::TimeOfBlock(blocks + i * (m_ref.sampleRate / 10), m_ref.sampleRate),
                      s.time);
        }
        for (Token* t : tokens) t->Release();

        // A seek while running: seeked events, a discontinuity at the block's time.
        const LONGLONG t = 31234567;
        // The seek lands on the block that contains the time. At 48,000 Hz, 31,234,567 falls
        // within block 149,925, whose own time is 31,234,375. The seeked event and the first
        // sample must both give that block time and not the time asked for.
        const std::int64_t block = mftest::BlockOfTime(t, m_ref.sampleRate);
        // The driver's lists keep growing over the whole test, so they are emptied to compare only
        // what the seek brings.
        d.sourceEvents.clear();
        d.streamEvents.clear();
        d.samples.clear();
        ASSERT_EQ(S_OK, d.Start(t));
        EXPECT_EQ((std::vector<MediaEventType>{MEUpdatedStream, MESourceSeeked}),
                  Types(d.sourceEvents));
        EXPECT_EQ(mftest::TimeOfBlock(block, m_ref.sampleRate),
                  d.sourceEvents.back().value.hVal.QuadPart);
        ASSERT_TRUE(d.Pull(1));
        EXPECT_EQ((std::vector<MediaEventType>{MEStreamSeeked}), Types(d.streamEvents));
        EXPECT_TRUE(d.samples[0].discontinuity);
        EXPECT_EQ(mftest::TimeOfBlock(block, m_ref.sampleRate), d.samples[0].time);
        // The comparison covers a full tenth of a second, so the first sample after a seek must
        // have the usual length, wherever in the file the block lies.
        EXPECT_TRUE(d.samples[0].bytes ==
                    m_ref.Blocks(static_cast<std::uint32_t>(block), m_ref.sampleRate / 10));

        // Stopped: requests are refused, a start begins at the start again.
        ASSERT_EQ(S_OK, source->Stop());
        // Waiting for the stopped event first makes sure that the refusals below come from the
        // stopped state and not from a stop still under way.
        ASSERT_TRUE(d.WaitSource(MESourceStopped));
        EXPECT_EQ(MF_E_MEDIA_SOURCE_WRONGSTATE, d.stream->RequestSample(nullptr));
        EXPECT_EQ(MF_E_INVALID_STATE_TRANSITION, source->Pause());
        d.samples.clear();
        // The same -1 that resumed after the pause now gives block 0, because the stop dropped the
        // position.
        ASSERT_EQ(S_OK, d.Start(-1));
        ASSERT_TRUE(d.Pull(1));
        EXPECT_EQ(0, d.samples[0].time);
        EXPECT_TRUE(d.samples[0].discontinuity);
        EXPECT_EQ(S_OK, source->Shutdown());
    });
}

TEST_F(SourceProtocolTest, TheEndAnswersTheRequestAfterTheLastSample) {
    ComPtr<IMFMediaSource> source = NewSource();
    ASSERT_TRUE(source);
    graphtest::Bounded(mftest::kTimeoutMs, [&] {
        SourceDriver d(source.Get());
        // Two samples before the end.
        const std::int64_t per = m_ref.sampleRate / 10;
        // The extra block allows for rounding. Block times are truncated, so the seek may land one
        // block early; at 48,000 Hz that leaves 9,599 or 9,600 blocks, two samples either way.
        // Without it, landing early would leave 9,601 blocks and a third sample.
        ASSERT_EQ(S_OK,
                  d.Start(mftest::TimeOfBlock(m_ref.totalBlocks - 2 * per + 1, m_ref.sampleRate)));
        ASSERT_TRUE(d.Pull(2));
        ASSERT_EQ(2u, d.samples.size());
        Event event;
        // Both requests have been answered, so no request is open and the stream must stay quiet,
        // even though its data is used up.
        EXPECT_FALSE(d.NextStreamEvent(&event, 300)) << "no end marker with the last sample";
        EXPECT_FALSE(d.ended);
        // This request gets the end marker in place of a sample: the flag is set while the sample
        // count stays at two.
        ASSERT_TRUE(d.Pull());
        EXPECT_TRUE(d.ended);
        EXPECT_EQ(2u, d.samples.size());
        EXPECT_TRUE(d.WaitSource(MEEndOfPresentation));
        // Past the end the refusal has its own code, different from the wrong-state error after a
        // stop.
        EXPECT_EQ(MF_E_END_OF_STREAM, d.stream->RequestSample(nullptr));
        // A new start plays again.
        d.samples.clear();
        // The flag still holds the end of the first play, so it is reset along with the samples
        // before the source starts again. No Stop is needed in between.
        d.ended = false;
        ASSERT_EQ(S_OK, d.Start(0));
        ASSERT_TRUE(d.Pull(1));
        EXPECT_EQ(0, d.samples[0].time);
        EXPECT_EQ(S_OK, source->Shutdown());
    });
}

TEST_F(SourceProtocolTest, AStreamLeftOutOfThePresentationStaysSilent) {
    ComPtr<IMFMediaSource> source = NewSource();
    ASSERT_TRUE(source);
    graphtest::Bounded(mftest::kTimeoutMs, [&] {
        SourceDriver d(source.Get());
        // The argument is the stream's index in the descriptor, not its identifier.
        ASSERT_EQ(S_OK, d.descriptor->DeselectStream(0));
        ASSERT_EQ(S_OK, d.Start(-1));
        EXPECT_EQ((std::vector<MediaEventType>{MESourceStarted}), Types(d.sourceEvents));
        // The source hands out its stream with the new-stream event, so without that event the
        // driver has no stream.
        EXPECT_FALSE(d.stream) << "no stream event for a stream left out";
        // Selected again: the stream is new to the pipeline, and plays.
        d.sourceEvents.clear();
        ASSERT_EQ(S_OK, source->Stop());
        ASSERT_TRUE(d.WaitSource(MESourceStopped));
        // Drops what the stop left in the list, so the comparison below sees only the events of
        // the second start.
        d.sourceEvents.clear();
        ASSERT_EQ(S_OK, d.descriptor->SelectStream(0));
        ASSERT_EQ(S_OK, d.Start(-1));
        // The source has started before, but this stream hasn't been announced yet, so it must
        // come as new and not as updated.
        EXPECT_EQ((std::vector<MediaEventType>{MENewStream, MESourceStarted}),
                  Types(d.sourceEvents));
        ASSERT_TRUE(d.stream);
        ASSERT_TRUE(d.Pull(1));
        EXPECT_EQ(0, d.samples[0].time);
        EXPECT_EQ(S_OK, source->Shutdown());
    });
}

// Every method of the source and of its stream after Shutdown.
void ExpectShutDown(IMFMediaSource* source, IMFPresentationDescriptor* descriptor,
                    IMFMediaStream* stream) {
    ComPtr<IMFPresentationDescriptor> pd;
    DWORD characteristics = 0;
    ComPtr<IMFMediaEvent> event;
    PROPVARIANT empty = Position(-1);
    EXPECT_EQ(MF_E_SHUTDOWN, source->GetCharacteristics(&characteristics));
    EXPECT_EQ(MF_E_SHUTDOWN, source->CreatePresentationDescriptor(pd.Out()));
    EXPECT_EQ(MF_E_SHUTDOWN, source->Pause());
    EXPECT_EQ(MF_E_SHUTDOWN, source->Stop());
    // The no-wait flag keeps this call from blocking should the event queue still be open; it
    // would then return a different error and fail the check.
    EXPECT_EQ(MF_E_SHUTDOWN, source->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Out()));
    EXPECT_EQ(MF_E_SHUTDOWN, source->QueueEvent(MEUnknown, GUID_NULL, S_OK, nullptr));
    // A second Shutdown is refused like the other calls and does not succeed silently.
    EXPECT_EQ(MF_E_SHUTDOWN, source->Shutdown());
    ComPtr<IMFMetadataProvider> provider;
    // MFGetService passes the question on to the source's own IMFGetService, so this checks the
    // source's answer.
    EXPECT_EQ(MF_E_SHUTDOWN, MFGetService(source, MF_METADATA_PROVIDER_SERVICE,
                                          IID_IMFMetadataProvider, provider.OutVoid()));
    // The descriptor and the position are valid arguments, which leaves the shutdown as the reason
    // for the refusal.
    EXPECT_EQ(MF_E_SHUTDOWN, source->Start(descriptor, nullptr, &empty));
    // A source that was not started has not handed out a stream, as in the "just created" case.
    if (stream == nullptr)
        return;
    ComPtr<IMFMediaSource> back;
    ComPtr<IMFStreamDescriptor> sd;
    EXPECT_EQ(MF_E_SHUTDOWN, stream->RequestSample(nullptr));
    EXPECT_EQ(MF_E_SHUTDOWN, stream->GetMediaSource(back.Out()));
    EXPECT_EQ(MF_E_SHUTDOWN, stream->GetStreamDescriptor(sd.Out()));
    EXPECT_EQ(MF_E_SHUTDOWN, stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Out()));
}

TEST_F(SourceProtocolTest, ShutdownInEveryState) {
    enum Step { Created, Started, Requesting, Paused, Stopped, Ended };
    const struct {
        const char* what;
        Step step;
    } cases[] = {
        {"just created", Created}, {"started", Started}, {"with requests waiting", Requesting},
        {"paused", Paused},        {"stopped", Stopped}, {"after the end", Ended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Shutdown is final, so each case needs a source of its own.
        ComPtr<IMFMediaSource> source = NewSource();
        ASSERT_TRUE(source);
        graphtest::Bounded(mftest::kTimeoutMs, [&] {
            SourceDriver d(source.Get());
            if (c.step != Created) {
                // The case that runs to the end starts at 5 seconds (50,000,000 × 100 ns), which
                // leaves less to pull.
                ASSERT_EQ(S_OK, d.Start(c.step == Ended ? 50000000 : -1));
            }
            if (c.step == Requesting) {
                // Requests queued faster than the work queue answers them.
                for (int i = 0; i < 20; i++) ASSERT_EQ(S_OK, d.stream->RequestSample(nullptr));
            }
            if (c.step == Paused) {
                // The request comes after the pause, so it is still unanswered when Shutdown
                // arrives.
                ASSERT_EQ(S_OK, source->Pause());
                ASSERT_EQ(S_OK, d.stream->RequestSample(nullptr));
            }
            if (c.step == Stopped) {
                // There is no wait for the stopped event, so Shutdown also has to cope with a stop
                // whose event nobody has read.
                ASSERT_EQ(S_OK, source->Stop());
            }
            if (c.step == Ended) {
                ASSERT_TRUE(d.Pull());
            }
            EXPECT_EQ(S_OK, source->Shutdown());
            ExpectShutDown(source.Get(), d.descriptor.Get(), d.stream.Get());
        });
    }
}

}  // namespace
