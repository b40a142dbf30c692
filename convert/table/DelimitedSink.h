#pragma once

#include <cstddef>
#include <string>

#include "table/OutputSink.h"
#include "table/TableFormat.h"

namespace quenlix {

// The text table turned into comma- or semicolon-separated values on its way to `out`: the two
// heading lines of names and units become a field each, quoted where they hold the separator or
// a quote; the third, the columns' headings, a field per TAB-separated heading, quoted likewise
// and kept as it stands (a joined table's headings hold file names, whose points are no decimal
// points); from the fourth line on every TAB becomes the separator and, with a decimal comma,
// every point a comma (the rows hold only numbers, so a point is always a decimal point). The
// cells themselves are the text table's, CR LF line ends included. The text streams through a
// buffer of its own, so a table of any size takes no more memory than the text table.
class DelimitedSink : public OutputSink {
  public:
    // For TableFormat::Csv (comma, decimal point) or TableFormat::CsvGerman (semicolon, decimal
    // comma).
    DelimitedSink(OutputSink& out, TableFormat format);

    void write(const char* data, std::size_t size) override;
    bool ok() const override { return out_.ok(); }

    // Hands on what is still held; call once after the table's last write.
    void finish();

  private:
    static constexpr std::size_t kHeadingLines = 2;
    static constexpr std::size_t kColumnHeadingLine = kHeadingLines;

    void takeHeadingByte(char c);
    void takeColumnHeadingByte(char c);
    void writeColumnHeading(bool lineEnds);
    void append(const char* data, std::size_t size);
    void writeRows(const char* data, std::size_t size);

    OutputSink& out_;
    char separator_;
    bool decimalComma_;
    std::size_t headingLinesDone_ = 0;
    std::string line_;    // the heading line, or the column's heading, under way
    std::string buffer_;  // rows translated and not yet handed on
};

// `field` as one CSV field: quoted, quotes doubled, where it holds the separator, a quote, a
// carriage return or a line feed; as it is otherwise.
std::string csvField(const std::string& field, char separator);

}  // namespace quenlix
