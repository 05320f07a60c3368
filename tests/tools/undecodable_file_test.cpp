// apedec on a file whose headers read but that no decoder takes: info still shows what the
// headers say, decode and verify refuse it with the decoders' reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"

namespace {

using testing_support::RealFixture;
using testing_support::RunTool;

TEST(UndecodableFile, InfoDescribesItAndDecodingRefusesIt) {
    testing_support::TempDir dir;
    // Version 3925 lies between the legacy and the current decoder.
    testing_support::Bytes file =
        testing_support::ReadFileBytes(RealFixture("v3900-l4000-header-only.ape"));
    file[4] = 3925 & 0xFF;
    file[5] = 3925 >> 8;
    const std::string path = dir.file("v3925.ape");
    testing_support::WriteFileBytes(path, file);

    const auto info = RunTool("apedec", {"info", path});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.err, "");
    for (const char* line : {"version: 3925\n", "totalFrames: 10\n", "finalFrameBlocks: 25710\n",
                             "seekTableElements: 10\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line;

    const std::string refusal =
        path + ": error -1: the version or format is not supported (version 3925)\n";
    for (const auto& args : {std::vector<std::string>{"verify", path},
                             std::vector<std::string>{"decode", path, "-o", dir.file("out.wav")}}) {
        SCOPED_TRACE(args[0]);
        const auto r = RunTool("apedec", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, refusal);
    }
}

}  // namespace
