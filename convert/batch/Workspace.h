#pragma once

#include <cstdint>
#include <memory>

#include "table/TableMemory.h"
#include "table/XColumnCells.h"

namespace quenlix {

// What the conversions on one thread keep from one entry to the next: the tables' memory, the
// last x column and the buffer a small input is read into. Owned by whoever runs the thread (the
// batch its own, the look ahead its helper's) and handed down to what uses it; used by one
// conversion at a time. Everything goes with the workspace, never with the thread: a thread that
// ends with its batch holds no objects of its own to destroy.
struct Workspace {
    // First, so that it goes last: the tables' buffers are given back to its pool.
    TableMemory table;
    XColumnCache xColumns;
    // What a small input is read into whole, made for the first input (see EntryConversion.cpp).
    std::unique_ptr<std::uint8_t[]> inputBuffer;
};

}  // namespace quenlix
