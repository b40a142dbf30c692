#pragma once

#include <string>
#include <vector>

#include "WindowBatchReport.h"
#include "WindowSurface.h"
#include "batch/Batch.h"

namespace quenlix::testing {

// Records every call the window's report of a batch makes as one line of text, in order.
class RecordingSurface : public WindowSurface {
  public:
    void setStatus(const std::string& text) override { calls.push_back("status " + text); }
    void setProgress(int percent) override {
        calls.push_back("progress " + std::to_string(percent));
    }
    void repaintNow() override { calls.push_back("repaint"); }
    void showMessage(const std::string& text, const std::string& caption) override {
        calls.push_back("message [" + caption + "] " + text);
        messages.push_back(text);
    }
    void drawNotice(int x, int y, const std::string& text) override {
        calls.push_back("notice " + std::to_string(x) + "," + std::to_string(y) + " " + text);
    }
    void showError(const std::string& message) override { calls.push_back("error " + message); }
    void appendEntry(const std::string& path) override { calls.push_back("entry " + path); }

    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> matching;
        for (const auto& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                matching.push_back(call);
            }
        }
        return matching;
    }

    std::vector<std::string> calls;
    std::vector<std::string> messages;
};

// Runs a batch shown on `surface` as the window shows it.
inline std::vector<EntryOutcome> runBatchOnSurface(const BatchRequest& request,
                                                   WindowSurface& surface) {
    WindowBatchReport report(surface);
    return runBatch(request, report);
}

// Runs a batch on the tests' own file names in the platform's path style: the names are built
// with std::filesystem, so they are POSIX paths on POSIX and Windows paths on Windows.
inline std::vector<EntryOutcome> runPosixBatch(WindowSurface& host,
                                               std::vector<std::string> entries,
                                               const std::string& outputFolder = "",
                                               XUnit unit = XUnit::Wavelength) {
    BatchRequest request;
    request.entries = std::move(entries);
    request.outputFolder = outputFolder;
    request.unit = unit;
    request.pathStyle = nativePathStyle();
    return runBatchOnSurface(request, host);
}

}  // namespace quenlix::testing
