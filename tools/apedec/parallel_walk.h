// Decoding a decoder's block range on several threads, a frame per task: each worker has a
// decoder of its own on the same file (opened through the public interface), seeks to the frame it
// was given and decodes it whole; the frames are handed to the sink in order, with a bounded window
// of them in flight. The result is the one the one-thread walk (frame_reports.h) gives, byte for
// byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/apedec/frame_reports.h"
#include "tools/apedec/tool_common.h"

namespace apedec {

// Opens another decoder over the same input, for a worker; null when it cannot.
using DecoderOpener = std::function<DecoderPtr()>;

// Decodes the range of `decoder` (standing at its start) with up to `threads` threads, the
// others on decoders that `open` gives. Falls back to DecodeRange on one thread where that gains
// nothing (one thread, one frame), for legacy files (below version 3930), and where the frames are
// too long to hold a window of them in memory.
WalkResult DecodeRangeParallel(qape_decoder* decoder, const DecoderOpener& open,
                               std::int32_t threads, const PcmSink& sink, const Progress& progress);

// The number of threads when none is asked for: the processors the system reports.
std::int32_t DefaultThreads();
// The most threads a command takes.
constexpr std::int32_t kMaxThreads = 256;
// A thread count from the command line, 1 to kMaxThreads; false for anything else.
bool ParseThreads(const char* text, std::int32_t* threads);

}  // namespace apedec
