// The window's batch against the console's on case (c), 1000 single-frame 1340-pixel files, each
// into a new folder: the window as the user runs it (START on the offscreen platform, every
// status, progress, repaint and the summary box), the console's way as the console front end runs
// the batch (a host that shows nothing). Rounds go in turns; prints the medians and their ratio.
//
// Usage: quenlix_bench_window [ROUNDS]   (default 7; runs on Qt's offscreen platform)

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchCases.h"
#include "TForm1.h"
#include "UserDialogs.h"
#include "batch/Batch.h"

namespace {

namespace fs = std::filesystem;
using quenlix::bench::ConversionCase;
using quenlix::bench::SilentObserver;
using Clock = std::chrono::steady_clock;

// Answers nothing and shows nothing: the summary box returns at once.
class NoDialogs : public quenlix::UserDialogs {
  public:
    std::optional<QStringList> askForFiles(QWidget*, const QString&) override { return {}; }
    std::optional<QString> askForFolder(QWidget*, const QString&) override { return {}; }
    std::optional<QString> askForSaveFile(QWidget*, const QString&) override { return {}; }
    void showMessage(QWidget*, const QString&, const QString&) override {}
    void showErrorBox(QWidget*, const QString&) override {}
};

std::size_t tablesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// Seconds from START until the handler returned, every table written.
double windowRound(quenlix::TForm1& form, const fs::path& folder) {
    fs::create_directory(folder);
    form.savepath->setText(QString::fromStdString(folder.string()));
    const auto started = Clock::now();
    form.start->click();
    return std::chrono::duration<double>(Clock::now() - started).count();
}

double consoleRound(const ConversionCase& c, const fs::path& folder) {
    fs::create_directory(folder);
    quenlix::BatchRequest request;
    request.entries = c.entries;
    request.outputFolder = folder.string();
    request.unit = quenlix::XUnit::RamanShift;
    SilentObserver observer;
    const auto started = Clock::now();
    quenlix::runBatch(request, observer);
    return std::chrono::duration<double>(Clock::now() - started).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QApplication application(argc, argv);
    const ConversionCase& c = quenlix::bench::caseC();
    quenlix::TForm1 form(std::make_unique<NoDialogs>());
    for (const std::string& entry : c.entries) {
        form.filelist->addItem(QString::fromStdString(entry));
    }
    form.xeinheit->setCurrentIndex(2);  // Raman shift, as the console round converts
    form.show();
    QApplication::processEvents();

    std::vector<double> window;
    std::vector<double> console;
    for (int round = 0; round <= rounds; ++round) {
        const fs::path windowFolder = c.outputFolder / ("window" + std::to_string(round));
        const fs::path consoleFolder = c.outputFolder / ("console" + std::to_string(round));
        const double windowSeconds = windowRound(form, windowFolder);
        const double consoleSeconds = consoleRound(c, consoleFolder);
        if (tablesIn(windowFolder) != c.entries.size() ||
            tablesIn(consoleFolder) != c.entries.size()) {
            std::fprintf(stderr, "a round wrote fewer tables than entries\n");
            return 1;
        }
        fs::remove_all(windowFolder);
        fs::remove_all(consoleFolder);
        if (round > 0) {  // round 0 warms the caches up
            window.push_back(windowSeconds);
            console.push_back(consoleSeconds);
        }
    }
    const double windowMedian = median(window);
    const double consoleMedian = median(console);
    std::printf("case (c), %zu files, median of %d rounds in turns\n", c.entries.size(), rounds);
    std::printf("  window  %8.1f ms (%.1f-%.1f)\n", windowMedian * 1e3,
                *std::min_element(window.begin(), window.end()) * 1e3,
                *std::max_element(window.begin(), window.end()) * 1e3);
    std::printf("  console %8.1f ms (%.1f-%.1f)\n", consoleMedian * 1e3,
                *std::min_element(console.begin(), console.end()) * 1e3,
                *std::max_element(console.begin(), console.end()) * 1e3);
    std::printf("  window / console: %.2f\n", windowMedian / consoleMedian);
    return 0;
}
