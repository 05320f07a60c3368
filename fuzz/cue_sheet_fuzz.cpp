// Fuzz target: the cue sheet reader. The input is the sheet's bytes; a sheet that is read must
// keep the reader's promises (tracks numbered upwards from 1 to 99, each with its INDEX 01 in
// one of the sheet's files), and the tracks of every file, at rates drawn from the input,
// must cover that file's blocks exactly, one after the other.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/container/cue_sheet.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text, why;
    const bool decoded = ape::DecodeCueText(data, size, &text, &why);
    FUZZ_CHECK(decoded || !why.empty());
    FUZZ_CHECK(text.size() <= 3 * ape::kMaxCueSheetBytes);

    ape::CueSheet sheet;
    why.clear();
    if (!ape::ReadCueSheet(data, size, &sheet, &why)) {
        FUZZ_CHECK(!why.empty() && sheet.tracks.empty() && sheet.files.empty());
        return 0;
    }
    FUZZ_CHECK(decoded && !sheet.tracks.empty() && !sheet.files.empty());
    int number = 0;
    for (const ape::CueTrack& track : sheet.tracks) {
        FUZZ_CHECK(track.number > number && track.number <= 99);
        number = track.number;
        FUZZ_CHECK(track.index1 >= 0 && track.file >= 0 &&
                   track.file < static_cast<int>(sheet.files.size()));
    }

    fuzzing::Choices choices(data, size);
    static const std::int32_t kRates[] = {44100, 48000, 8000, 96000, 192000, 11025};
    for (int file = 0; file < static_cast<int>(sheet.files.size()); ++file) {
        FUZZ_CHECK(ape::FindCueFile(sheet, sheet.files[static_cast<std::size_t>(file)]) >= 0);
        const std::int32_t rate = kRates[choices.in(0, 5)];
        const std::int64_t total = choices.in(1, INT64_C(1) << 40);
        std::vector<ape::CueSpan> spans;
        if (!ape::SpansOfFile(sheet, file, rate, total, &spans, &why)) {
            FUZZ_CHECK(spans.empty());
            continue;
        }
        std::int64_t next = 0;
        for (const ape::CueSpan& span : spans) {
            FUZZ_CHECK(span.firstBlock == next && span.blocks > 0 && span.track->file == file);
            next += span.blocks;
        }
        FUZZ_CHECK(next == total);
    }
    return 0;
}
