// Fuzz target: arbitrary bytes through the PNG picture's reader, drawing and data.
#include "FuzzDraw.h"
#include "codecs/PngDecoder.h"
#include "codecs/PngRowCheck.h"
#include "graphics/TPngImage.h"
#include <QtEndian>
#include <cstdlib>
#include <exception>
#include <zlib.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// Rewrites the checksum of every whole chunk, so that mutated data gets past the check
// and reaches the decoder.
void FixChecksums(uint8_t* data, size_t size) {
    for (size_t pos = 8; pos + 12 <= size;) {
        const quint32 length = qFromBigEndian<quint32>(data + pos);
        if (length > size - pos - 12) {
            return;
        }
        const auto crc = quint32(crc32(0, data + pos + 4, uInt(4 + length)));
        qToBigEndian(crc, data + pos + 8 + length);
        pos += 12 + size_t(length);
    }
}

// The quicker row check accepts only what libpng accepts: a difference ends the run.
void CompareChecks(const uint8_t* data, size_t size) {
    PngDecoder decoder(data, qint64(size), {qint64(1) << 20});
    try {
        decoder.ReadChunks();
    } catch (const std::exception&) {
        return;
    }
    if (PngRowCheck::Accepts(data, qint64(size)) && decoder.Decode().isNull()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CompareChecks(data, size);
    return FuzzPicture<TPngImage>(data, size);
}

// Most mutations break a checksum; three in four are mended so the decoder gets fuzzed too.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 != 0) {
        FixChecksums(data, size);
    }
    return size;
}
