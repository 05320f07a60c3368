// The base of the decoders of one source's range: ownership of the source, the range set at
// construction, building on first use, and the numbered queries answered from the range's
// facts first and the source's after. Decoding and seeking are the decoders' own.
#include <utility>

#include "codec/container/ape_source.h"
#include "codec/decode/decoder.h"

namespace ape {

SourceDecoder::SourceDecoder(std::unique_ptr<ApeSource> ownedSource, const FileFacts& fileFacts,
                             std::int32_t start, std::int32_t finish)
    : source(std::move(ownedSource)), facts(fileFacts) {
    blockRange.set(start, finish, facts.totalBlocks);
    currentBlock = blockRange.start();
}

SourceDecoder::~SourceDecoder() = default;

CodecError SourceDecoder::ready() {
    if (built)
        return ErrorSuccess;
    const CodecError made = build();
    if (made != ErrorSuccess)
        return made;
    built = true;
    return start();
}

QueryValue SourceDecoder::Query(std::int32_t field, QueryValue param1, QueryValue param2) {
    QueryValue answer = 0;
    if (blockRange.answer(*source, facts, currentBlock, bitrateFrame(), field, param1, param2,
                          &answer))
        return answer;
    return source->Query(field, param1, param2);
}

DecoderFacts SourceDecoder::decoderFacts() const {
    return {facts, blockRange.start(), blockRange.finish() - blockRange.start()};
}

TagReader* SourceDecoder::tags() const {
    return source->tags();
}

const ApeFileInfo* SourceDecoder::fileInfo() const {
    return &source->fileInfo();
}

}  // namespace ape
