#pragma once

#include <cstddef>
#include <functional>

#include "platform/WorkProgress.h"
#include "table/OutputSink.h"
#include "table/TableMemory.h"
#include "table/TextBlock.h"

namespace quenlix {

// A large table's text made in numbered pieces by helper threads and the calling thread, each
// piece into a block of its own; whichever of them is free hands the finished pieces to the
// sink, one thread at a time, in piece order: the sink gets the same bytes, in the same order,
// as if one thread had made them all.
//
// `makePiece(k, helper, block)` appends the text of piece k to the growing block; it is called
// once per piece, from one of the `threads` helper threads (numbered 0 to threads - 1) or from
// the calling thread (numbered `threads`), so that it can keep scratch space per number; it must
// not touch shared state other than what it only reads or keeps per number. The sink's write is
// called from any of these threads, never from two at once. At most `threads` + 2 pieces are
// held at a time. With `threads` 0 every piece is made on the calling thread (as number 0),
// straight into the sink, one after another. An exception from makePiece or from the sink stops
// the work and is rethrown here once every helper has ended. The blocks' memory comes from the
// calling thread's `memory` and goes back to it; the helpers keep nothing of their own.
// Before each piece is made, a stop requested through `stop` ends the work as an exception
// would, and WorkStopped is thrown here.
using MakePiece = std::function<void(std::size_t piece, unsigned helper, TextBlock& block)>;

void writePieces(std::size_t pieceCount, unsigned threads, const MakePiece& makePiece,
                 OutputSink& sink, TableMemory& memory, const StopRequest* stop = nullptr);
// The same with memory for these pieces alone.
void writePieces(std::size_t pieceCount, unsigned threads, const MakePiece& makePiece,
                 OutputSink& sink);

}  // namespace quenlix
