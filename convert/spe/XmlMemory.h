#pragma once

#include <cstddef>

namespace quenlix {

// A tree that pugixml builds from untrusted XML can be many times larger than the text: every
// three-byte element becomes a node of tens of bytes. While an XmlMemoryLimit lives on a thread,
// every block pugixml asks for on that thread is counted against it and refused once the limit
// would be passed, so that the parse fails as out of memory instead of growing. What the thread's
// own code builds from the tree can be charged against it too (chargeXmlMemory).
//
// Blocks are counted when handed out and never given back, so the count bounds what was held at
// any time. Limits nest: a charge counts against every enclosing limit of the thread and is
// refused when any of them would be passed. Other threads are not affected.
class XmlMemoryLimit {
  public:
    explicit XmlMemoryLimit(std::size_t bytes);
    ~XmlMemoryLimit();
    XmlMemoryLimit(const XmlMemoryLimit&) = delete;
    XmlMemoryLimit& operator=(const XmlMemoryLimit&) = delete;

    // Everything counted against this limit while it lived.
    std::size_t charged() const { return charged_; }

  private:
    friend bool chargeXmlMemory(std::size_t bytes);

    std::size_t limit_;
    std::size_t charged_ = 0;
    XmlMemoryLimit* enclosing_;
};

// Counts `bytes` against the thread's limits; false, counting nothing, when one of them would be
// passed. True on a thread without a limit.
bool chargeXmlMemory(std::size_t bytes);

}  // namespace quenlix
