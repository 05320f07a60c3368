// Writes the seed corpora of the fuzz targets with the fixture writer: small files of every
// version band and compression level, both layouts, the things that may stand before the
// signature and after the audio, tags of both versions, link files and cue sheets.
//   make_seeds DIR    writes DIR/TARGET/NAME for every target
// The seeds are committed under fuzz/corpus; this program is how they were made.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/cue_sheet_seeds.h"
#include "writer/lib/ape_file_writer.h"
#include "writer/lib/link_file_writer.h"
#include "writer/lib/signal_generator.h"
#include "writer/lib/tag_writer.h"
#include "writer/lib/wav_file.h"

namespace {

using fixture::Bytes;
using fixture::Signal;

// Short audio: the seeds stay small, and a fuzzing run spends its time on the bytes that
// matter (a whole frame is decoded for every seek).
fixture::PcmAudio Audio(Signal signal, int channels, int bits, std::int64_t blocks,
                        std::uint32_t seed) {
    const Bytes pcm = fixture::GeneratePcm(signal, channels, bits, blocks, seed);
    return fixture::ParseWav(fixture::BuildWav(channels, bits, 44100, pcm));
}

void Write(const std::filesystem::path& dir, const std::string& target, const std::string& name,
           const Bytes& bytes) {
    std::filesystem::create_directories(dir / target);
    std::ofstream out(dir / target / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes Cat(Bytes a, const Bytes& b) {
    for (std::uint8_t byte : b) a.push_back(byte);
    return a;
}

// Version bands: one version from every stretch in which the bit stream stays the same.
const int kLegacyBands[] = {3310, 3320, 3600, 3700, 3800, 3810, 3820,
                            3830, 3860, 3880, 3890, 3900, 3910, 3920};
const int kCurrentBands[] = {3930, 3950, 3980, 3990};

std::string Name(int version, int level, const std::string& what) {
    return "v" + std::to_string(version) + "-l" + std::to_string(level) + "-" + what + ".ape";
}

void DecodingSeeds(const std::filesystem::path& dir) {
    for (int version : kCurrentBands) {
        for (int level = 1000; level <= 5000; level += 1000) {
            if (!fixture::LevelSupportedFor(level, version))
                continue;
            fixture::WriterOptions options;
            options.version = version;
            options.level = level;
            // The current layout takes short frames, so that a seed holds several.
            if (version >= 3980)
                options.blocksPerFrame = 160;
            const Bytes file =
                fixture::WriteApe(Audio(Signal::Music, 2, 16, 420, level + version), options);
            Write(dir, "decode_seek", Name(version, level, "stereo16"), file);
        }
    }
    struct Form {
        int channels, bits;
        Signal signal;
        const char* name;
    };
    const Form forms[] = {{1, 8, Signal::Music, "mono8"},
                          {1, 24, Signal::BurstAfterSilence, "mono24-burst"},
                          {2, 24, Signal::WhiteNoise, "stereo24-noise"},
                          {2, 16, Signal::Silence, "stereo16-silence"},
                          {2, 16, Signal::LeftEqualsRight, "stereo16-equal"},
                          {2, 8, Signal::OneChannelSilent, "stereo8-onesilent"}};
    for (const Form& form : forms) {
        fixture::WriterOptions options;
        options.blocksPerFrame = 200;
        options.level = 3000;
        Write(dir, "decode_seek", Name(3990, 3000, form.name),
              fixture::WriteApe(Audio(form.signal, form.channels, form.bits, 500, 7), options));
    }
    fixture::WriterOptions damaged;
    damaged.blocksPerFrame = 128;
    damaged.damageFrame = 1;
    Write(dir, "decode_seek", Name(3990, 2000, "damaged-frame1"),
          fixture::WriteApe(Audio(Signal::Music, 2, 16, 400, 9), damaged));

    // The legacy decoder: every band and level, with and without frame CRCs, in one or two
    // channels; one short frame each (the old layout fixes the frame length).
    for (int version : kLegacyBands) {
        for (int level = 1000; level <= 4000; level += 1000) {
            for (int channels = 1; channels <= 2; ++channels) {
                fixture::WriterOptions options;
                options.version = version;
                options.level = level;
                // Checksums instead of CRCs exist below 3900 only.
                options.frameCrc = channels == 2 || version >= 3900;
                const std::string what = std::string(channels == 2 ? "stereo16" : "mono16") +
                                         (options.frameCrc ? "-crc" : "-checksum");
                Write(dir, "legacy_decode", Name(version, level, what),
                      fixture::WriteApe(Audio(Signal::Music, channels, 16, 300, version + level),
                                        options));
            }
        }
    }
    fixture::WriterOptions eight;
    eight.version = 3800;
    eight.level = 3000;
    Write(dir, "legacy_decode", Name(3800, 3000, "stereo8-silence"),
          fixture::WriteApe(Audio(Signal::Silence, 2, 8, 300, 1), eight));
}

void OpeningSeeds(const std::filesystem::path& dir) {
    const fixture::PcmAudio audio = Audio(Signal::QuietSine, 2, 16, 200, 3);
    struct Variant {
        const char* name;
        int version;
        fixture::WriterOptions options;
    };
    std::vector<Variant> variants;
    auto add = [&variants](const char* name, int version, auto&& change) {
        Variant v{name, version, {}};
        v.options.version = version;
        v.options.level = 1000;
        change(v.options);
        variants.push_back(std::move(v));
    };
    add("current", 3990, [](fixture::WriterOptions&) {});
    add("old-layout", 3970, [](fixture::WriterOptions&) {});
    add("old-seekbits", 3800, [](fixture::WriterOptions&) {});
    add("old-bare", 3800, [](fixture::WriterOptions& o) {
        o.peakLevel = false;
        o.seekElements = false;
    });
    add("synthesised", 3990, [](fixture::WriterOptions& o) { o.storeHeader = false; });
    add("old-synthesised", 3900, [](fixture::WriterOptions& o) { o.storeHeader = false; });
    add("id3v2", 3990, [](fixture::WriterOptions& o) { o.id3v2Bytes = 40; });
    add("junk", 3990, [](fixture::WriterOptions& o) { o.junkBytes = 17; });
    add("id3v2-junk-old", 3960, [](fixture::WriterOptions& o) {
        o.id3v2Bytes = 24;
        o.junkBytes = 3;
    });
    add("trailing", 3990, [](fixture::WriterOptions& o) { o.trailingBytes = 30; });
    add("apetag", 3990, [](fixture::WriterOptions& o) {
        o.apeTag = {{"Title", "t"}, {"Artist", "a"}};
    });
    add("id3v1", 3990, [](fixture::WriterOptions& o) {
        o.id3v1 = true;
        o.id3v1Title = "title";
    });
    for (const Variant& v : variants)
        Write(dir, "open_info", Name(v.version, 1000, v.name), fixture::WriteApe(audio, v.options));
    // Several frames of the current layout, for the per-frame queries and block ranges.
    fixture::WriterOptions frames;
    frames.blocksPerFrame = 64;
    Write(dir, "open_info", Name(3990, 2000, "frames"), fixture::WriteApe(audio, frames));
}

void TagSeeds(const std::filesystem::path& dir) {
    const Bytes audio(40, 0x11);  // stands for the audio before a tag
    const Bytes tag = fixture::BuildApeTag(
        {{"Title", "A title"}, {"Artist", "Someone"}, {"Comment", ""}, {"title", "again"}});
    Write(dir, "tag_reader", "apetag2000.bin", Cat(audio, tag));
    // Version 1000: the same tag with the version of its header and footer changed (the
    // writer writes 2000, little-endian at offset 8 of each).
    Bytes old = tag;
    for (std::size_t at : {std::size_t{8}, old.size() - 24}) {
        old[at] = 1000 & 0xFF;
        old[at + 1] = 1000 >> 8;
    }
    Write(dir, "tag_reader", "apetag1000.bin", Cat(audio, old));
    Write(dir, "tag_reader", "id3v1.bin",
          Cat(audio, fixture::BuildId3v1("Title of thirty letters...")));
    Write(dir, "tag_reader", "apetag-then-id3v1.bin",
          Cat(Cat(audio, tag), fixture::BuildId3v1("after")));
    Write(dir, "tag_reader", "apetag-binary.bin",
          Cat(audio,
              fixture::BuildApeTag({{"Cover Art (Front)", std::string("a.jpg\0\xFF\xD8", 8)}})));
}

void LinkSeeds(const std::filesystem::path& dir) {
    fixture::WriterOptions options;
    options.blocksPerFrame = 100;
    const Bytes image = fixture::WriteApe(Audio(Signal::Music, 2, 16, 450, 5), options);
    auto seed = [&image](const Bytes& link) {
        Bytes out = {static_cast<std::uint8_t>(link.size() & 0xFF),
                     static_cast<std::uint8_t>(link.size() >> 8)};
        return Cat(Cat(out, link), image);
    };
    Write(dir, "link_file", "range.bin", seed(fixture::BuildLinkFile("image.ape", 150, 330)));
    Write(dir, "link_file", "whole.bin", seed(fixture::BuildLinkFile("/fuzz/image.ape", 0, 450)));
    Write(dir, "link_file", "tagged.bin",
          seed(Cat(fixture::BuildLinkFile("image.ape", 99, 101),
                   fixture::BuildApeTag({{"Title", "Track"}}))));
}

}  // namespace

// The public interface: files of short frames at every level, one with a damaged frame, and
// a legacy file, all opened from memory and through callbacks.
void InterfaceSeeds(const std::filesystem::path& dir) {
    for (int level = 1000; level <= 5000; level += 1000) {
        fixture::WriterOptions options;
        options.level = level;
        options.blocksPerFrame = 160;
        Write(dir, "api_decode", Name(3990, level, "stereo16"),
              fixture::WriteApe(Audio(Signal::Music, 2, 16, 420, level), options));
    }
    fixture::WriterOptions damaged;
    damaged.blocksPerFrame = 128;
    damaged.damageFrame = 1;
    Write(dir, "api_decode", Name(3990, 2000, "mono24-damaged-frame1"),
          fixture::WriteApe(Audio(Signal::Music, 1, 24, 400, 3), damaged));
    fixture::WriterOptions legacy;
    legacy.version = 3800;
    legacy.level = 2000;
    Write(dir, "api_decode", Name(3800, 2000, "stereo8"),
          fixture::WriteApe(Audio(Signal::Music, 2, 8, 300, 5), legacy));
}

// The cue sheets of the reader's table test, as they are.
void CueSheetSeeds(const std::filesystem::path& dir) {
    for (const cueseeds::Seed& seed : cueseeds::Seeds())
        Write(dir, "cue_sheet", std::string(seed.name) + ".cue",
              Bytes(seed.bytes.begin(), seed.bytes.end()));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    DecodingSeeds(dir);
    OpeningSeeds(dir);
    TagSeeds(dir);
    LinkSeeds(dir);
    InterfaceSeeds(dir);
    CueSheetSeeds(dir);
    return 0;
}
