#pragma once

#include "platform/ByteBuffer.h"
#include "table/TextBlock.h"
#include "table/ThousandsCells.h"

namespace quenlix {

// The memory a thread's tables take, kept from one table to the next: allocated, and its pages
// touched, for every table, it would cost a batch of small files more than their text. Owned by
// whoever runs the thread and handed to the table writers; used by one table at a time.
struct TableMemory {
    // First, so that it goes last: the buffers of everything below are given back to it.
    BufferPool buffers;
    SpareBlockStorage spareBlock;
    // The thousands cells of signed 16-bit samples, made for the first table that takes them.
    SignedThousandsTable signedThousands;
};

}  // namespace quenlix
