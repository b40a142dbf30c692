#include "Batch.h"

#include <cstdio>
#include <memory>

#include "InputFile.h"
#include "OutputFile.h"
#include "SpeFile.h"
#include "SpeFooter.h"

namespace quenlix {

namespace {

constexpr const char* kStatusWorking = "Working...";
constexpr const char* kStatusReady = "Ready...";
constexpr const char* kMessageCaption = "Message";
constexpr const char* kFinished = "Convertierung beendet";
constexpr int kNoticeX = 10;
constexpr int kNoticeY = 10;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputHandle = std::unique_ptr<std::FILE, FileCloser>;

// A file that could not be opened, read or written: the notice on the window names the reason.
std::string fileFailure(ConversionHost& host, const char* reason) {
    host.drawNotice(kNoticeX, kNoticeY, std::string("Fehler! ") + reason + "!");
    return reason;
}

// The fault's message, followed by its cause in parentheses where the cause is known.
std::string faultReason(const SpeConversion& conversion) {
    if (conversion.cause.empty()) {
        return conversion.message;
    }
    return conversion.message + " (" + conversion.cause + ")";
}

// Converts one entry; returns the reason it failed, or an empty text.
std::string convertEntry(const std::string& entry, const BatchRequest& request,
                         ConversionHost& host) {
    const EntryNames names = deriveEntryNames(entry, request.outputFolder, request.pathStyle);
    const std::string inputPath = findInputFile(entry, names);
    const InputHandle input(openInputFile(inputPath));
    if (!input) {
        // Found but refused (no read permission, for instance) is not the same as missing.
        return fileFailure(
            host, isRegularFileAt(inputPath) ? reason::kInputNotReadable : reason::kInputNotFound);
    }
    const std::unique_ptr<OutputFile> output = OutputFile::create(names.outputPath);
    if (!output) {
        return fileFailure(host, reason::kOutputNotCreatable);
    }

    const SpeConversion conversion =
        convertSpe(input.get(), {names.baseName, names.extension}, request.unit, *output);
    switch (conversion.result) {
        case SpeConversion::Result::WrongFormat:
            host.showMessage(conversion.message, kMessageCaption);
            return conversion.message;
        case SpeConversion::Result::FloatingPointFault:
            host.showError(conversion.message);
            return faultReason(conversion);
        case SpeConversion::Result::Converted:
            break;
    }
    if (!output->commit()) {
        return fileFailure(host, reason::kOutputNotWritable);
    }
    return {};
}

}  // namespace

SpeConversion convertSpe(std::FILE* input, const TableNames& names, XUnit unit, OutputSink& out) {
    const HeaderRead read = readSpeHeader(input);
    // A file cut off inside the header, or with a calibration order beyond the six stored
    // coefficients, cannot be converted faithfully either.
    if (!identifierOk(read) || read.bytesRead < kSpeHeaderSize ||
        read.header.polynom_order > kMaxCalibrationOrder) {
        return {SpeConversion::Result::WrongFormat, reason::kWrongFormat, {}};
    }
    // A newer file's footer, when usable, says where its samples lie; otherwise the header does.
    const SpeFooterRead end = readSpeFooter(input, read.header);
    const SpeFooter* footer = end.usable();
    const SampleLayout layout = footer ? footer->layout : headerSampleLayout(read.header);
    const SampleBlock samples = SampleBlock::read(input, layout, end.maxSampleBytes);
    try {
        writeSpectrumTable(read.header, footer, samples, names, unit, out);
    } catch (const FloatingPointFault& fault) {
        return {SpeConversion::Result::FloatingPointFault, fault.what(), fault.cause()};
    }
    return {};
}

int batchProgress(std::size_t index, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    // Exact rational rounding: no floating point, so a half is recognised as a half.
    const std::size_t scaled = (index + 1) * 100;
    std::size_t quotient = scaled / count;
    const std::size_t twiceRemainder = 2 * (scaled % count);
    if (twiceRemainder > count || (twiceRemainder == count && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<int>(quotient);
}

std::vector<EntryOutcome> runBatch(const BatchRequest& request, ConversionHost& host) {
    host.setStatus(kStatusWorking);
    const std::size_t count = request.entries.size();
    std::vector<EntryOutcome> outcomes;
    outcomes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        host.setStatus(kStatusWorking);
        host.setProgress(batchProgress(i, count));
        host.repaintNow();
        const std::string& entry = request.entries[i];
        std::string failure = convertEntry(entry, request, host);
        outcomes.push_back({entry, failure.empty(), std::move(failure)});
    }
    host.setStatus(kStatusReady);
    host.showMessage(batchSummary(outcomes), kMessageCaption);
    host.setProgress(0);
    return outcomes;
}

std::string batchSummary(const std::vector<EntryOutcome>& outcomes) {
    std::vector<const EntryOutcome*> failed;
    for (const EntryOutcome& outcome : outcomes) {
        if (!outcome.converted) {
            failed.push_back(&outcome);
        }
    }
    std::string text = kFinished;
    if (failed.empty()) {
        return text;
    }
    text += "\n\nNicht konvertiert (" + std::to_string(failed.size()) + " von " +
            std::to_string(outcomes.size()) + "):";
    // All of them: the window shows as many as fit on the screen and the rest on demand.
    for (const EntryOutcome* outcome : failed) {
        text += "\n" + outcome->entry + ": " + outcome->reason;
    }
    return text;
}

std::string errorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

}  // namespace quenlix
