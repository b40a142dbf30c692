#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/FolderEvents.h"
#include "platform/PathText.h"

namespace quenlix::platform {

namespace {

// Windows tells of writes, not of closes: a file written is looked at again this often until no
// program holds it open to write any more.
constexpr DWORD kStillOpenRetryMilliseconds = 250;

constexpr DWORD kWatchedChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// True when the file opens for reading without sharing it for writing or deleting, so that no
// other program holds it open to write; also when it is gone, which the caller finds out itself.
bool closedByWriters(const std::filesystem::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() != ERROR_SHARING_VIOLATION;
    }
    CloseHandle(handle);
    return true;
}

}  // namespace

struct FolderEvents::State {
    std::filesystem::path folder;
    HANDLE directory = INVALID_HANDLE_VALUE;
    HANDLE ready = nullptr;
    HANDLE woken = nullptr;  // set by wake(); auto-reset, taken by the wait that sees it
    OVERLAPPED overlapped{};
    bool reading = false;
    // FILE_NOTIFY_INFORMATION records, aligned on DWORDs.
    alignas(DWORD) std::byte records[64 * 1024];
    std::set<std::wstring> written;  // names written and not yet told, held open by a writer

    bool startReading() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = ready;
        ResetEvent(ready);
        reading = ReadDirectoryChangesW(directory, records, sizeof records, FALSE, kWatchedChanges,
                                        nullptr, &overlapped, nullptr) != 0;
        return reading;
    }

    // What the completed read holds; false when the folder can no longer be watched.
    bool takeRecords(std::vector<FolderEvent>& events) {
        DWORD bytes = 0;
        reading = false;
        if (!GetOverlappedResult(directory, &overlapped, &bytes, FALSE)) {
            return false;
        }
        if (bytes == 0) {
            events.push_back({FolderChange::Lost, {}});
        }
        for (DWORD at = 0; bytes != 0;) {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(records + at);
            takeRecord(*record, events);
            if (record->NextEntryOffset == 0) {
                break;
            }
            at += record->NextEntryOffset;
        }
        return startReading();
    }

    void takeRecord(const FILE_NOTIFY_INFORMATION& record, std::vector<FolderEvent>& events) {
        const std::wstring name(record.FileName, record.FileNameLength / sizeof(WCHAR));
        switch (record.Action) {
            case FILE_ACTION_ADDED:
            case FILE_ACTION_MODIFIED:
            case FILE_ACTION_RENAMED_NEW_NAME:
                written.insert(name);
                break;
            case FILE_ACTION_REMOVED:
            case FILE_ACTION_RENAMED_OLD_NAME:
                written.erase(name);
                events.push_back({FolderChange::Gone, textFromPath(std::filesystem::path(name))});
                break;
            default:
                break;
        }
    }

    // Tells each written file that no writer holds open any more.
    void tellClosed(std::vector<FolderEvent>& events) {
        for (auto it = written.begin(); it != written.end();) {
            if (closedByWriters(folder / *it)) {
                events.push_back({FolderChange::Written, textFromPath(std::filesystem::path(*it))});
                it = written.erase(it);
            } else {
                ++it;
            }
        }
    }
};

FolderEvents::FolderEvents(const std::string& folder) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.folder = pathFromText(folder);
    state.directory =
        CreateFileW(state.folder.c_str(), FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (state.directory == INVALID_HANDLE_VALUE) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), folder);
    }
    state.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state.woken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (state.ready == nullptr || state.woken == nullptr || !state.startReading()) {
        const auto error = static_cast<int>(GetLastError());
        for (const HANDLE event : {state.ready, state.woken}) {
            if (event != nullptr) {
                CloseHandle(event);
            }
        }
        CloseHandle(state.directory);
        throw std::system_error(error, std::system_category(), folder);
    }
}

FolderEvents::~FolderEvents() {
    State& state = *state_;
    if (state.reading) {
        CancelIoEx(state.directory, &state.overlapped);
        DWORD bytes = 0;
        GetOverlappedResult(state.directory, &state.overlapped, &bytes, TRUE);
    }
    CloseHandle(state.ready);
    CloseHandle(state.woken);
    CloseHandle(state.directory);
}

void FolderEvents::wake() {
    SetEvent(state_->woken);
}

namespace {

// How long one wait may take: until `until` where the caller gave a time, and no longer than the
// next look at the files still held open.
DWORD waitMilliseconds(bool bounded, std::chrono::steady_clock::time_point until, bool lookAgain) {
    DWORD wait = INFINITE;
    if (bounded) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        wait = static_cast<DWORD>(
            std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INFINITE - 1));
    }
    if (lookAgain) {
        wait = (std::min)(wait, kStillOpenRetryMilliseconds);  // min may be a macro of windows.h
    }
    return wait;
}

}  // namespace

std::vector<FolderEvent> FolderEvents::next(std::optional<std::chrono::milliseconds> timeout) {
    State& state = *state_;
    const bool bounded = timeout.has_value();
    const auto until =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    std::vector<FolderEvent> events;
    for (;;) {
        const HANDLE signals[] = {state.ready, state.woken};
        const DWORD signalled = WaitForMultipleObjects(
            2, signals, FALSE, waitMilliseconds(bounded, until, !state.written.empty()));
        if (signalled == WAIT_OBJECT_0 && !state.takeRecords(events)) {
            events.push_back({FolderChange::FolderGone, {}});
            return events;
        }
        state.tellClosed(events);
        if (signalled == WAIT_OBJECT_0 + 1 || !events.empty() ||
            (bounded && std::chrono::steady_clock::now() >= until)) {
            return events;
        }
    }
}

}  // namespace quenlix::platform
