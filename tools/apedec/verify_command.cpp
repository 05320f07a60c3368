// apedec verify: decodes each file without writing anything and checks every frame; one
// summary line per file, a line per frame with --frames, and a batch line for several files.
// Opening files by name and the error wording are shared with the other commands.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/apedec/commands.h"
#include "tools/apedec/frame_walk.h"
#include "tools/apedec/parallel_walk.h"
#include "tools/apedec/tool_common.h"

namespace {

const char kUsage[] = "usage: apedec verify [--frames] [--threads N] FILE...\n";
enum class Outcome { Ok, Damaged, Unreadable };

Outcome Verify(const std::string& name, bool listFrames, std::int32_t threads) {
    const apedec::DecoderPtr decoder = apedec::OpenForDecoding(name.c_str());
    if (!decoder)
        return Outcome::Unreadable;
    const apedec::WalkResult result = apedec::DecodeRangeParallel(
        decoder.get(), apedec::Utf8Path(name.c_str()), threads,
        [](const unsigned char*, std::size_t) { return true; }, nullptr);
    if (result.error != QAPE_OK) {
        apedec::ReportError(name.c_str(), apedec::StatusOf(result.error));
        return Outcome::Unreadable;
    }
    if (result.failedFrames == 0)
        std::printf("%s: ok, %zu frames, %lld blocks\n", name.c_str(), result.frames.size(),
                    static_cast<long long>(result.blocks));
    else
        std::printf("%s: FAILED, %s\n", name.c_str(), apedec::DescribeFrames(result).c_str());
    if (listFrames)
        for (const auto& f : result.frames)
            std::printf("  frame %d, first block %lld, %lld blocks, %s\n", f.index,
                        static_cast<long long>(f.firstBlock), static_cast<long long>(f.blocks),
                        !f.ok    ? "failed"
                        : f.wide ? "ok, 64-bit stage sums"
                                 : "ok");
    return result.failedFrames == 0 ? Outcome::Ok : Outcome::Damaged;
}

}  // namespace

int RunVerify(int argc, char** argv) {
    bool listFrames = false;
    std::int32_t threads = apedec::DefaultThreads();
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames") {
            listFrames = true;
        } else if (arg == "--threads") {
            if (i + 1 >= argc || !apedec::ParseThreads(argv[i + 1], &threads)) {
                std::fprintf(stderr, "apedec verify: --threads takes a count from 1 to %d\n%s",
                             apedec::kMaxThreads, kUsage);
                return ExitUsage;
            }
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "apedec verify: unknown option %s\n%s", arg.c_str(), kUsage);
            return ExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }

    int damaged = 0;
    int unreadable = 0;
    for (const std::string& file : files) {
        switch (Verify(file, listFrames, threads)) {
            case Outcome::Ok:
                break;
            case Outcome::Damaged:
                ++damaged;
                break;
            case Outcome::Unreadable:
                ++unreadable;
                break;
        }
        std::fflush(stdout);
    }
    if (files.size() > 1) {
        std::fprintf(stderr, "%d of %zu files had damaged frames", damaged, files.size());
        if (unreadable > 0)
            std::fprintf(stderr, ", %d could not be read", unreadable);
        std::fputc('\n', stderr);
    }
    if (unreadable > 0)
        return ExitFileFailed;
    return damaged > 0 ? ExitFrameFailed : ExitSuccess;
}
