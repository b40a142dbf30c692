#include "platform/TemporaryNames.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/FileSystem.h"

namespace quenlix::platform {

namespace {

// A list the handler walks without a lock: nodes are only ever added at its head and never freed,
// and a node's name is written only while the node is marked free. A forgotten node is used again
// for a name that fits, so the list is as long as the most names held at once (an entry's region
// tables waiting for their commit).
struct Node {
    std::atomic<bool> held{false};
    Node* next = nullptr;
    std::size_t capacity = 0;
    std::unique_ptr<char[]> path;
};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<Node*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler may only use lock-free atomics");

std::atomic<Node*> head{nullptr};
std::mutex changing;  // between threads that remember and forget; the handler takes no lock

std::atomic<int> openCommitWindows{0};
std::atomic<int> heldBackSignal{0};

std::atomic<BeforeMoveHook> beforeMoveHook{nullptr};

constexpr std::size_t kLeastCapacity = 256;

// Two buffers, the one not shown written and then shown, so that a handler never reads a note
// half written (unless two notes are set while it runs, which ends it a moment later anyway).
constexpr std::size_t kNoteCapacity = 256;
char notes[2][kNoteCapacity];
std::atomic<int> shownNote{-1};

Node* freeNodeFor(std::size_t size) {
    for (Node* node = head.load(); node != nullptr; node = node->next) {
        if (!node->held.load() && node->capacity > size) {
            return node;
        }
    }
    auto* node = new Node;  // never freed: the handler may be reading it
    node->capacity = std::max(size + 1, kLeastCapacity);
    node->path.reset(new char[node->capacity]);
    node->next = head.load();
    head.store(node);
    return node;
}

}  // namespace

void rememberTemporaryName(const std::string& path) {
    const std::lock_guard<std::mutex> lock(changing);
    Node* node = freeNodeFor(path.size());
    std::memcpy(node->path.get(), path.c_str(), path.size() + 1);
    node->held.store(true);
}

void forgetTemporaryName(const std::string& path) {
    const std::lock_guard<std::mutex> lock(changing);
    for (Node* node = head.load(); node != nullptr; node = node->next) {
        if (node->held.load() && path == node->path.get()) {
            node->held.store(false);
            return;
        }
    }
}

void setSignalNote(const std::string& text) {
    const int next = shownNote.load() == 0 ? 1 : 0;
    const std::size_t size = std::min(text.size(), kNoteCapacity - 1);
    std::memcpy(notes[next], text.data(), size);
    notes[next][size] = '\0';
    shownNote.store(next);
}

const char* signalNote() {
    const int shown = shownNote.load();
    return shown < 0 || notes[shown][0] == '\0' ? nullptr : notes[shown];
}

void forEachTemporaryName(void (*remove)(const char* path)) {
    for (Node* node = head.load(); node != nullptr; node = node->next) {
        if (node->held.load()) {
            remove(node->path.get());
        }
    }
}

CommitWindow::CommitWindow() {
    openCommitWindows.fetch_add(1);
}

CommitWindow::~CommitWindow() {
    if (openCommitWindows.fetch_sub(1) != 1) {
        return;
    }
    // A handler that saw the window open has left its signal here; one that saw it closed ends
    // the process itself. Whoever takes the signal out first raises it.
    const int signal = heldBackSignal.exchange(0);
    if (signal != 0) {
        endBySignal(signal);
    }
}

bool holdBackSignal(int signal) {
    heldBackSignal.store(signal);
    if (openCommitWindows.load() != 0) {
        return true;
    }
    // The window closed meanwhile: unless its owner took the signal already, end here.
    return heldBackSignal.exchange(0) == 0;
}

void setBeforeMoveHook(BeforeMoveHook hook) {
    beforeMoveHook.store(hook);
}

void runBeforeMoveHook(const std::string& from, const std::string& to) {
    if (const BeforeMoveHook hook = beforeMoveHook.load()) {
        hook(from, to);
    }
}

}  // namespace quenlix::platform
