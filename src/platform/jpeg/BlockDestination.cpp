/*
 * Plugs a caller-supplied buffer and write callback into libjpeg as its compressed-data
 * destination. useBlockDestination stores the callbacks and makes the struct the compressor's
 * destination. From then on libjpeg calls initDestination at the start, emptyOutputBuffer each
 * time the buffer fills, and termDestination at the end, which sends the part-filled last block.
 */
#include "platform/jpeg/BlockDestination.h"

#include <jerror.h>

namespace platform::jpeg {

namespace {

BlockDestination* destinationOf(j_compress_ptr compressor)
{
    // Valid only because base is the struct's first member, so the jpeg_destination_mgr pointer
    // libjpeg holds is also the struct's address.
    return reinterpret_cast<BlockDestination*>(compressor->dest);
}

void initDestination(j_compress_ptr compressor)
{
    BlockDestination* destination = destinationOf(compressor);
    // Each block starts with the whole buffer free.
    destination->base.next_output_byte = destination->buffer;
    destination->base.free_in_buffer = destination->blockSize;
}

boolean emptyOutputBuffer(j_compress_ptr compressor)
{
    BlockDestination* destination = destinationOf(compressor);
    // libjpeg calls this only when the buffer is full, so the whole blockSize is sent regardless
    // of free_in_buffer. A refused write leaves through ERREXIT and does not return here.
    if (!destination->write(destination->context, destination->buffer, destination->blockSize))
        ERREXIT(compressor, JERR_FILE_WRITE);
    initDestination(compressor);
    return TRUE;
}

void termDestination(j_compress_ptr compressor)
{
    BlockDestination* destination = destinationOf(compressor);
    // Bytes written since the last full block. For example, with blockSize 4096 and 1000 bytes
    // still free, 3096 are sent. Nothing is sent when the last block ended exactly full.
    const std::size_t held = destination->blockSize - destination->base.free_in_buffer;
    if (held > 0 && !destination->write(destination->context, destination->buffer, held))
        ERREXIT(compressor, JERR_FILE_WRITE);
}

} // namespace

void useBlockDestination(j_compress_ptr compressor, BlockDestination* destination, JOCTET* buffer,
                         std::size_t blockSize, BlockWrite write, void* context)
{
    destination->base.init_destination = initDestination;
    destination->base.empty_output_buffer = emptyOutputBuffer;
    destination->base.term_destination = termDestination;
    destination->write = write;
    destination->context = context;
    destination->buffer = buffer;
    destination->blockSize = blockSize;
    // The buffer is not touched here; libjpeg calls init_destination when compression starts.
    compressor->dest = &destination->base;
}

} // namespace platform::jpeg
