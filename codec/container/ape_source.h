// One open APE file: its stream, its header record and its tag reader, and the answers to
// every information query about it. Decoders own one and forward the queries they do not answer.
#pragma once

#include <memory>

#include "codec/codec_types.h"
#include "codec/container/ape_file_info.h"
#include "codec/io/stream_opener.h"
#include "codec/open_report.h"

namespace ape {

class ByteStream;
class TagReader;

class ApeSource {
public:
    // *error is 0 on success, 1002 when the file cannot be opened or its header is unusable.
    // A tag reader handed in belongs to the source from the call on (destroyed on failure).
    // The file is opened through `opener`. Why a file is refused is noted in *report when
    // one is given.
    ApeSource(CodecError* error, const char16_t* path, TagReader* tagReader,
              StreamOpener& opener = FileStreams(), OpenReport* report = nullptr);
    virtual ~ApeSource();
    ApeSource(const ApeSource&) = delete;
    ApeSource& operator=(const ApeSource&) = delete;

    QueryValue Query(std::int32_t field, QueryValue param1 = 0, QueryValue param2 = 0);

    // Typed answers to the queries that hand out objects (none transferred).
    ByteStream* byteStream() const { return stream.get(); }
    TagReader* tags() const { return tagReader.get(); }
    const ApeFileInfo& fileInfo() const { return info; }

    // What the decoders ask of the file in 64 bits: where a frame starts in the file (0 for a
    // frame the seek table does not hold) and how many bytes it spans (−1 for no such frame),
    // whatever the width of a query's answer. Files may reach 4 GiB and more.
    std::int64_t frameOffset(std::int64_t frame) const;
    std::int64_t frameLength(std::int64_t frame);

private:
    void releaseAll();
    std::int32_t tagBytes();
    QueryValue frameBlocks(QueryValue frame) const;
    QueryValue frameBitrate(QueryValue frame);
    QueryValue wavHeaderData(QueryValue buffer, QueryValue capacity);
    QueryValue wavTrailingData(QueryValue buffer, QueryValue capacity);

    bool initialised = false;
    std::unique_ptr<ByteStream> stream;
    std::unique_ptr<TagReader> tagReader;
    ApeFileInfo info{};
};

}  // namespace ape
