#pragma once

#include <cstddef>
#include <string>

namespace quenlix {

// Where a table's text goes. A failed write is remembered, not thrown: the writer finishes its
// pass and the caller asks ok() once.
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    virtual void write(const char* data, std::size_t size) = 0;
    virtual bool ok() const = 0;
};

class StringSink : public OutputSink {
  public:
    void write(const char* data, std::size_t size) override { text.append(data, size); }
    bool ok() const override { return true; }
    std::string text;
};

}  // namespace quenlix
