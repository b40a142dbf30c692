#include "table/DelimitedSink.h"

namespace quenlix {

namespace {

// What is collected before it goes on to the sink.
constexpr std::size_t kBufferBytes = std::size_t{1} << 16;

}  // namespace

std::string csvField(const std::string& field, char separator) {
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

DelimitedSink::DelimitedSink(OutputSink& out, TableFormat format)
    : out_(out),
      separator_(format == TableFormat::CsvGerman ? ';' : ','),
      decimalComma_(format == TableFormat::CsvGerman) {
    buffer_.reserve(kBufferBytes);
}

void DelimitedSink::write(const char* data, std::size_t size) {
    std::size_t i = 0;
    for (; i < size && headingLinesDone_ < kHeadingLines; ++i) {
        takeHeadingByte(data[i]);
    }
    for (; i < size && headingLinesDone_ == kColumnHeadingLine; ++i) {
        takeColumnHeadingByte(data[i]);
    }
    writeRows(data + i, size - i);
}

void DelimitedSink::finish() {
    // A heading line cut short (a table of no rows never is: its heading ends in line ends)
    // still goes out as its field.
    if (!line_.empty()) {
        const std::string field = csvField(line_, separator_);
        append(field.data(), field.size());
        line_.clear();
    }
    out_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

// The heading lines hold no control characters but their CR LF (names are cleaned for line 1),
// so a line feed ends the line and its field.
void DelimitedSink::takeHeadingByte(char c) {
    if (c != '\n') {
        line_ += c;
        return;
    }
    if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
    }
    const std::string field = csvField(line_, separator_) + "\r\n";
    out_.write(field.data(), field.size());
    line_.clear();
    ++headingLinesDone_;
}

// The columns' headings go out one at a time: a kinetic series of single pixels has millions.
void DelimitedSink::takeColumnHeadingByte(char c) {
    if (c == '\t') {
        writeColumnHeading(false);
    } else if (c == '\n') {
        if (!line_.empty() && line_.back() == '\r') {
            line_.pop_back();
        }
        writeColumnHeading(true);
        ++headingLinesDone_;
    } else {
        line_ += c;
    }
}

// The heading under way as its field, then the separator or the line's end.
void DelimitedSink::writeColumnHeading(bool lineEnds) {
    const std::string field =
        csvField(line_, separator_) + (lineEnds ? "\r\n" : std::string{separator_});
    append(field.data(), field.size());
    line_.clear();
}

void DelimitedSink::append(const char* data, std::size_t size) {
    buffer_.append(data, size);
    if (buffer_.size() >= kBufferBytes) {
        out_.write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

void DelimitedSink::writeRows(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\t') {
            c = separator_;
        } else if (c == '.' && decimalComma_) {
            c = ',';
        }
        buffer_ += c;
        if (buffer_.size() == kBufferBytes) {
            out_.write(buffer_.data(), buffer_.size());
            buffer_.clear();
        }
    }
}

}  // namespace quenlix
