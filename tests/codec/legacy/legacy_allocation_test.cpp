// Allocation failures while the legacy decoder builds its reader, predictors, arrays and frame
// buffer: the call reports 2000 and nothing crashes, and the next call builds afresh.
#include <gtest/gtest.h>

#include "failing_allocator.h"
#include "legacy_support.h"

namespace {

using legacy_test::Bytes;

TEST(LegacyAllocation, EachFailedAllocationIsReportedAndTheNextCallRetries) {
    legacy_test::FileRecipe levels[2] = {legacy_test::SimpleRecipe(3800, 2, 3000),
                                         legacy_test::SimpleRecipe(3830, 1, 3000)};
    levels[1].level = 4000;  // the long filter's working memory too
    for (const legacy_test::FileRecipe& recipe : levels) {
        SCOPED_TRACE(recipe.level);
        const legacy_test::BuiltFile built = legacy_test::BuildLegacyFile(recipe);
        const auto blocks = static_cast<std::int32_t>(built.pcm.size() / 4);
        long failures = 0;
        for (long n = 0; n < 100; ++n) {
            legacy_test::OpenedFile file(built.file);
            ASSERT_TRUE(file);
            Bytes out(built.pcm.size());
            std::int32_t got = -7;
            legacy_test::FailAllocation(n);
            const ape::CodecError code = file->DecodeBlocks(out.data(), blocks, &got);
            if (!legacy_test::StopFailing()) {
                EXPECT_EQ(code, 0);
                EXPECT_TRUE(out == built.pcm);
                break;
            }
            ++failures;
            EXPECT_EQ(code, ape::ErrorMemory) << "allocation " << n;
            EXPECT_EQ(got, 0);
            EXPECT_EQ(file->DecodeBlocks(out.data(), blocks, &got), 0);
            EXPECT_EQ(got, blocks);
            EXPECT_TRUE(out == built.pcm);
        }
        // The reader and its buffer, two predictors, the core, its arrays, the frame buffer.
        EXPECT_GE(failures, 6);
    }
}

}  // namespace
