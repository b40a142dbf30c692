#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ConversionHost.h"
#include "EntryNames.h"
#include "OutputFile.h"
#include "SpectrumTable.h"
#include "XUnit.h"

namespace quenlix {

// Why an entry produced no table. The texts appear in the final summary and on the console.
namespace reason {
inline constexpr const char* kInputNotFound = "Datei nicht gefunden";
inline constexpr const char* kInputNotReadable = "Datei kann nicht gelesen werden";
inline constexpr const char* kOutputNotCreatable = "Ausgabedatei kann nicht angelegt werden";
inline constexpr const char* kOutputNotWritable = "Ausgabedatei kann nicht geschrieben werden";
inline constexpr const char* kWrongFormat = "Falsches Dateiformat";
}  // namespace reason

struct EntryOutcome {
    std::string entry;
    bool converted = false;
    std::string reason;  // empty when converted; a floating-point fault with its cause, if known
};

struct BatchRequest {
    std::vector<std::string> entries;
    std::string outputFolder;  // empty: each table goes beside its input
    XUnit unit = kUnitRamanShift;
    PathStyle pathStyle = nativePathStyle();
};

// What became of one open SPE input.
struct SpeConversion {
    enum class Result { Converted, WrongFormat, FloatingPointFault };
    Result result = Result::Converted;
    std::string message;  // the fault's message, or "Falsches Dateiformat"; empty when converted
    std::string cause;    // what in the file caused the fault, where known
};

// The part of an entry's conversion that depends on the input's bytes alone: header read,
// identifier check, samples and the table into `out`. Nothing is written to `out` unless the
// result is Converted. The batch runs it on the opened input and the temporary output file;
// tests and the fuzzer run it on any stream, an in-memory file for instance.
SpeConversion convertSpe(std::FILE* input, const TableNames& names, XUnit unit, OutputSink& out);

// Converts every entry in order, reporting through the host, and returns one outcome per entry.
std::vector<EntryOutcome> runBatch(const BatchRequest& request, ConversionHost& host);

// "Convertierung beendet", followed by every failed entry with its reason, one per line.
std::string batchSummary(const std::vector<EntryOutcome>& outcomes);

// (i + 1) / n x 100, rounded to the nearest integer with halves to even.
int batchProgress(std::size_t index, std::size_t count);

// The standard error box's text: the message, plus "." when its last character sorts after ".".
std::string errorBoxText(const std::string& message);

}  // namespace quenlix
