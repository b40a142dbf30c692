// Faults of the file system: in each case the batch goes on with the next entry,
// nothing is lost (an older table of the same name survives), and no temporary file is left.
//
// Covered in test_batch.cpp already: output folder missing and read-only target
// (Batch.OutputFolderMissingOrTargetReadOnly), an input that is a folder
// (Batch.InputThatIsAFolderIsNotFound), two entries writing the same table
// (Batch.OutputFolderAndSameBaseNameTwice). Here: the read-only output folder, the input deleted
// between listing and converting, an input the user may not read, an input that becomes a FIFO
// just before it is opened, the second of two entries for one table failing, a write failing
// in the middle of a table (a full file system, and the file-size limit), and an exception
// escaping the batch (which ends it).

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "CorePrinting.h"
#include "RecordingSurface.h"
#include "SpeFixture.h"
#include "batch/Batch.h"
#include "batch/SpeConversion.h"
#include "entry/OutputFile.h"
#include "platform/FileSystem.h"
#include "platform/WrittenFile.h"

using namespace quenlix;
using namespace quenlix::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kOlderTable = "an older table\r\n";
constexpr const char* kNotice = "notice 10,10 Fehler! Datei nicht gefunden!";
constexpr const char* kNoticeNotCreatable =
    "notice 10,10 Fehler! Ausgabedatei kann nicht angelegt werden!";
constexpr const char* kNoticeNotWritable =
    "notice 10,10 Fehler! Ausgabedatei kann nicht geschrieben werden!";

// Every temporary table ("." + name + "." + suffix + ".part") anywhere below the folder.
[[maybe_unused]] std::vector<std::string> temporaryFilesUnder(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// A table that needs about 190 kB of text: 10000 rows.
[[maybe_unused]] SpeFixture bigFixture() {
    SpeFixture f = probeFixture().truncate(4100);
    f.xdim(10000).samplesU16(std::vector<std::uint16_t>(10000, 812));
    return f;
}

// ---------------------------------------------------------------------------------------------

// A host that deletes a file when the batch repaints for entry `entryIndex`, that is after the
// list was taken and before the entry is converted.
class DeletingHost : public RecordingSurface {
  public:
    DeletingHost(std::size_t entryIndex, fs::path victim)
        : entryIndex_(entryIndex), victim_(std::move(victim)) {}

    void repaintNow() override {
        RecordingSurface::repaintNow();
        if (repaints_++ == entryIndex_) {
            fs::remove(victim_);
        }
    }

  private:
    std::size_t entryIndex_;
    fs::path victim_;
    std::size_t repaints_ = 0;
};

TEST(FileSystemFaults, InputDeletedBetweenListingAndConverting) {
    TempFolder dir;
    probeFixture().writeTo(dir / "a.spe");
    probeFixture().writeTo(dir / "gone.spe");
    probeFixture().writeTo(dir / "c.spe");
    writeFile(dir / "gone.txt", kOlderTable);
    DeletingHost host(1, dir / "gone.spe");
    const auto outcomes = runPosixBatch(host, {dir / "a.spe", dir / "gone.spe", dir / "c.spe"});
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0].converted());
    EXPECT_EQ(outcomes[1].failure, Failure::InputNotFound);
    EXPECT_TRUE(outcomes[2].converted());
    EXPECT_EQ(host.callsStartingWith("notice"), std::vector<std::string>{kNotice});
    EXPECT_EQ(readFile(dir / "gone.txt"), kOlderTable);
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"a.spe", "a.txt", "c.spe", "c.txt", "gone.txt"}));
}

TEST(FileSystemFaults, SecondEntryForTheSameTableFailsAndTheFirstTableSurvives) {
    TempFolder dir;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    fs::create_directories(dir / "out");
    probeFixture().writeTo(dir / "one/x.spe");
    probeFixture().identifier(0).writeTo(dir / "two/x.spe");  // not an SPE file
    RecordingSurface host;
    const auto outcomes = runPosixBatch(host, {dir / "one/x.spe", dir / "two/x.spe"}, dir / "out");
    EXPECT_TRUE(outcomes[0].converted());
    EXPECT_EQ(outcomes[1].failure, Failure::WrongFormat);
    EXPECT_EQ(readFile(dir / "out/x.txt").rfind("x.spe Calib from x.spe History Cosm\r\n", 0), 0u);
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"x.txt"});
}

// A file of the table's name that appears while the table is written (another program's, or a
// second batch's): a table begun for a missing target must neither overwrite one the user
// marked read-only nor fail where an ordinary file may be replaced, as a table begun for an
// existing target does.
TEST(FileSystemFaults, TargetThatAppearsWhileTheTableIsWritten) {
    enum class Appears { Nothing, WritableFile, ReadOnlyFile, Folder };
    const struct {
        Appears appears;
        bool committed;
    } cases[] = {
        {Appears::Nothing, true},
        {Appears::WritableFile, true},
        {Appears::ReadOnlyFile, false},
        {Appears::Folder, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.appears));
        TempFolder dir;
        const fs::path target = dir / "t.txt";
        std::unique_ptr<OutputFile> file = OutputFile::create(target.string());
        ASSERT_NE(file, nullptr);
        file->write("new table\r\n", 11);
        if (c.appears == Appears::Folder) {
            fs::create_directory(target);
        } else if (c.appears != Appears::Nothing) {
            writeFile(target, kOlderTable);
        }
        if (c.appears == Appears::ReadOnlyFile) {
            fs::permissions(target, fs::perms::owner_read);
        }
        EXPECT_EQ(file->commit(), c.committed);
        if (c.appears == Appears::Folder) {
            EXPECT_TRUE(fs::is_directory(target));
        } else {
            EXPECT_EQ(readFile(target), c.committed ? "new table\r\n" : kOlderTable);
        }
        EXPECT_EQ(dir.list(), std::vector<std::string>{"t.txt"});
        fs::permissions(target, fs::perms::owner_all);
    }
}

// A parked table is finished: anything written to it afterwards would be missing from it, so
// its commit fails and an older table of its name stays.
TEST(TemporaryTables, WriteAfterParkingFailsTheTable) {
    TempFolder dir;
    writeFile(dir / "t.txt", kOlderTable);
    std::unique_ptr<OutputFile> file = OutputFile::create(dir / "t.txt");
    ASSERT_NE(file, nullptr);
    file->write("new ", 4);
    file->park();
    EXPECT_TRUE(file->ok());
    file->write("table\r\n", 7);
    EXPECT_FALSE(file->ok());
    EXPECT_FALSE(file->commit());
    EXPECT_EQ(readFile(dir / "t.txt"), kOlderTable);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"t.txt"});
}

// ---------------------------------------------------------------------------------------------
#ifdef _WIN32
// The faults below are made with POSIX means that Windows does not offer; the read-only target
// file, which Windows does have, is covered by Batch.OutputFolderMissingOrTargetReadOnly.

TEST(FileSystemFaults, ReadOnlyOutputFolder) {
    GTEST_SKIP() << "Windows: a folder's read-only attribute does not keep new files out (only an "
                    "access control list does), and there is no switching to an unprivileged uid";
}

TEST(FileSystemFaults, DiskFullWhileWritingATable) {
    GTEST_SKIP() << "Windows: no private mount namespace in which to mount a small tmpfs";
}

TEST(FileSystemFaults, WriteFailsAtTheFileSizeLimit) {
    GTEST_SKIP() << "Windows: no per-process file-size limit (RLIMIT_FSIZE) to make a write fail";
}

#else
// ---------------------------------------------------------------------------------------------
// The read-only output folder. Root writes into any folder whatever its permission bits, so the
// check is meaningful only for a user without write rights: when the tests run as root (as in
// CI), the batch runs in a child process that has given up root for the user "nobody"
// (uid/gid 65534), as `setpriv --reuid=65534 --regid=65534 --clear-groups` would.

struct ChildResult {
    bool ran = false;
    std::string whyNot;    // when it did not run
    std::string outcomes;  // one line per entry: "1" or "0:<failure's number>"
    std::string notices;   // one line per notice
};

std::string failureLine(Failure failure) {
    return std::to_string(static_cast<int>(failure)) + "\n";
}

std::string describe(const std::vector<EntryOutcome>& outcomes) {
    std::string text;
    for (const auto& outcome : outcomes) {
        text += outcome.converted() ? "1\n" : "0:" + failureLine(*outcome.failure);
    }
    return text;
}

constexpr uid_t kNobody = 65534;

// Runs the batch as an unprivileged user: directly when this process is one, else in a child
// process that switches to uid/gid 65534 first.
ChildResult runUnprivileged(const std::vector<std::string>& entries) {
    ChildResult result;
    if (geteuid() != 0) {
        RecordingSurface host;
        result.ran = true;
        result.outcomes = describe(runPosixBatch(host, entries));
        for (const auto& notice : host.callsStartingWith("notice")) {
            result.notices += notice + "\n";
        }
        return result;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        result.whyNot = "pipe() failed";
        return result;
    }
    const pid_t child = fork();
    if (child < 0) {
        result.whyNot = "fork() failed";
        return result;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        std::string report;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
            geteuid() != kNobody) {
            report = std::string("!cannot switch to uid 65534: ") + std::strerror(errno);
        } else {
            RecordingSurface host;
            report = describe(runPosixBatch(host, entries)) + "--\n";
            for (const auto& notice : host.callsStartingWith("notice")) {
                report += notice + "\n";
            }
        }
        const ssize_t written = write(pipeEnds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.whyNot = "the unprivileged child process failed (status " + std::to_string(status) +
                        "): " + report;
        return result;
    }
    if (!report.empty() && report[0] == '!') {
        result.whyNot = report.substr(1);
        return result;
    }
    const std::size_t split = report.find("--\n");
    result.ran = true;
    result.outcomes = report.substr(0, split);
    result.notices = report.substr(split + 3);
    return result;
}

TEST(FileSystemFaults, ReadOnlyOutputFolder) {
    TempFolder dir;
    fs::create_directories(dir / "ro");
    fs::create_directories(dir / "rw");
    probeFixture().writeTo(dir / "ro/a.spe");
    writeFile(dir / "ro/a.txt", kOlderTable);
    probeFixture().writeTo(dir / "rw/b.spe");
    if (geteuid() == 0) {
        // The unprivileged user must reach and read everything (whatever the umask), and may
        // write into rw/ only.
        for (fs::path p = dir.path().parent_path(); p != p.root_path(); p = p.parent_path()) {
            if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) {
                GTEST_SKIP() << "uid 65534 cannot reach the temporary folder " << p
                             << ": set TMPDIR to a folder every user can enter";
            }
        }
        const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
        for (const char* name : {"", "ro", "rw"}) {
            fs::permissions(dir.path() / name, readable);
        }
        for (const char* name : {"ro/a.spe", "ro/a.txt", "rw/b.spe"}) {
            fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
        }
        if (chown((dir / "rw").c_str(), kNobody, kNobody) != 0) {
            GTEST_SKIP() << "cannot hand a folder to uid 65534: " << std::strerror(errno);
        }
        std::cout << "[ INFO     ] running as root: the batch runs in a child process as "
                     "uid/gid 65534 (nobody)\n";
    }
    fs::permissions(dir / "ro",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const ChildResult result = runUnprivileged({dir / "ro/a.spe", dir / "rw/b.spe"});
    if (!result.ran) {
        GTEST_SKIP() << "a read-only folder cannot be tested as root without switching to an "
                        "unprivileged user, and that failed: "
                     << result.whyNot;
    }
    EXPECT_EQ(result.outcomes, "0:" + failureLine(Failure::OutputNotCreatable) + "1\n");
    EXPECT_EQ(result.notices, std::string(kNoticeNotCreatable) + "\n");
    EXPECT_EQ(readFile(dir / "ro/a.txt"), kOlderTable);
    EXPECT_EQ(listFolder(dir / "ro"), (std::vector<std::string>{"a.spe", "a.txt"}));
    EXPECT_EQ(listFolder(dir / "rw"), (std::vector<std::string>{"b.spe", "b.txt"}));
}

// An input the user may not read exists: it is reported as unreadable, not as missing, and an
// older table of its name survives. As root the batch runs as uid 65534, as above.
TEST(FileSystemFaults, UnreadableInputIsNotMissing) {
    TempFolder dir;
    probeFixture().writeTo(dir / "locked.spe");
    writeFile(dir / "locked.txt", kOlderTable);
    probeFixture().writeTo(dir / "open.spe");
    fs::permissions(dir / "locked.spe", fs::perms::owner_write, fs::perm_options::replace);
    if (geteuid() == 0) {
        for (fs::path p = dir.path().parent_path(); p != p.root_path(); p = p.parent_path()) {
            if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) {
                GTEST_SKIP() << "uid 65534 cannot reach the temporary folder " << p;
            }
        }
        // The folder and the readable input belong to uid 65534; the locked input stays root's.
        for (const char* name : {"", "open.spe", "locked.txt"}) {
            if (chown((dir.path() / name).c_str(), kNobody, kNobody) != 0) {
                GTEST_SKIP() << "cannot hand files to uid 65534: " << std::strerror(errno);
            }
        }
    }

    const ChildResult result = runUnprivileged({dir / "locked.spe", dir / "open.spe"});
    if (!result.ran) {
        GTEST_SKIP() << "cannot run the batch as an unprivileged user: " << result.whyNot;
    }
    EXPECT_EQ(result.outcomes, "0:" + failureLine(Failure::InputNotReadable) + "1\n");
    EXPECT_EQ(result.notices, "notice 10,10 Fehler! Datei kann nicht gelesen werden!\n");
    EXPECT_EQ(readFile(dir / "locked.txt"), kOlderTable);
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"locked.spe", "locked.txt", "open.spe", "open.txt"}));
}

// ---------------------------------------------------------------------------------------------
// An input that a FIFO takes the place of between the batch's look at it and its open. Opening a
// FIFO for reading waits for a writer, for good when none comes: the batch would hang. Where the
// open waits, a guard sees the opening thread asleep in the open and lets it go on by opening
// the FIFO for writing, so that the test fails rather than hangs.

// Whether thread `thread` of this process sleeps in an open() or openat() call.
bool sleepsInOpen(pid_t thread) {
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    std::ifstream stat(task + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;  // the name has no blanks: the test's threads keep theirs
    long call = -1;
    std::ifstream(task + "/syscall") >> call;  // "running" when not in a call: no number
    return state == "S" && (call == SYS_openat
#ifdef SYS_open
                            || call == SYS_open
#endif
                           );
}

TEST(FileSystemFaults, FifoInPlaceOfAnInputIsRefusedWithoutWaiting) {
    {
        long call = -1;
        std::ifstream("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/syscall") >>
            call;
        if (call < 0) {
            GTEST_SKIP() << "/proc/self/task/*/syscall cannot be read here: a hanging open could "
                            "not be told from a slow one";
        }
    }
    for (const bool lookahead : {false, true}) {
        SCOPED_TRACE(lookahead ? "read ahead" : "opened in its turn");
        TempFolder dir;
        probeFixture().writeTo(dir / "a.spe");
        probeFixture().writeTo(dir / "b.spe");
        writeFile(dir / "b.txt", kOlderTable);
        const std::string fifo = dir / "b.spe";

        std::atomic<bool> batchDone = false;
        std::atomic<bool> waitedInOpen = false;
        std::thread guard;
        platform::watchInputs([&](platform::InputMoment moment, const std::string& path) {
            if (moment != platform::InputMoment::BeforeOpen || path != fifo || guard.joinable()) {
                return;
            }
            fs::remove(fifo);
            ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
            const auto opener = static_cast<pid_t>(syscall(SYS_gettid));
            guard = std::thread([&, opener] {
                while (!batchDone) {
                    if (sleepsInOpen(opener)) {
                        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                        if (writer >= 0) {
                            waitedInOpen = true;
                            close(writer);
                            return;
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        });
        RecordingSurface host;
        BatchRequest request;
        request.entries = {dir / "a.spe", fifo};
        request.unit = XUnit::Wavelength;
        request.lookahead = lookahead;
        const auto outcomes = runBatchOnSurface(request, host);
        batchDone = true;
        platform::watchInputs({});
        ASSERT_TRUE(guard.joinable()) << "the input was not opened";
        guard.join();

        EXPECT_FALSE(waitedInOpen);
        ASSERT_EQ(outcomes.size(), 2u);
        EXPECT_TRUE(outcomes[0].converted());
        EXPECT_EQ(outcomes[1].failure, Failure::InputNotFound);
        EXPECT_EQ(host.callsStartingWith("notice"), std::vector<std::string>{kNotice});
        EXPECT_EQ(readFile(dir / "b.txt"), kOlderTable);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.spe", "a.txt", "b.spe", "b.txt"}));
    }
}

// ---------------------------------------------------------------------------------------------
// A write failing in the middle of a table: the old table survives, the entry is reported as
// failed, no temporary file is left, and the next (small) table is written.

void expectWriteFailureHandled(const fs::path& outputFolder, const TempFolder& dir) {
    bigFixture().writeTo(dir / "big.spe");
    probeFixture().writeTo(dir / "next.spe");
    writeFile(outputFolder / "big.txt", kOlderTable);
    RecordingSurface host;
    const auto outcomes =
        runPosixBatch(host, {dir / "big.spe", dir / "next.spe"}, outputFolder.string());
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].failure, Failure::OutputNotWritable);
    EXPECT_EQ(outcomes[1].failure, std::nullopt);
    EXPECT_EQ(host.callsStartingWith("notice"), std::vector<std::string>{kNoticeNotWritable});
    EXPECT_EQ(host.messages.back(), "Convertierung beendet\n\nNicht konvertiert (1 von 2):\n" +
                                        (dir / "big.spe") +
                                        ": Ausgabedatei kann nicht geschrieben werden");
    EXPECT_EQ(readFile(outputFolder / "big.txt"), kOlderTable);
    EXPECT_EQ(listFolder(outputFolder), (std::vector<std::string>{"big.txt", "next.txt"}));
    EXPECT_EQ(temporaryFilesUnder(dir.path()), std::vector<std::string>{});
}

// A real full file system: a 64 KiB tmpfs mounted in a private mount namespace of this test
// process (so it vanishes with the process, whatever happens). Needs root with CAP_SYS_ADMIN;
// where that is not granted (many CI containers), the next test simulates the failure.
TEST(FileSystemFaults, DiskFullWhileWritingATable) {
    TempFolder dir;
    const fs::path small = dir.path() / "small";
    fs::create_directories(small);
    if (unshare(CLONE_NEWNS) != 0) {
        GTEST_SKIP() << "no private mount namespace (" << std::strerror(errno)
                     << "): a small file system cannot be mounted here; "
                        "FileSystemFaults.WriteFailsAtTheFileSizeLimit covers the failure";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("quenlix-test", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a 64 KiB tmpfs (" << std::strerror(errno)
                     << "); FileSystemFaults.WriteFailsAtTheFileSizeLimit covers the failure";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    expectWriteFailureHandled(small, dir);
}

// The same failure without privileges: a file-size limit (RLIMIT_FSIZE) of 64 KiB makes the
// kernel refuse the write that would cross it (EFBIG), just as a full disk refuses one (ENOSPC).
TEST(FileSystemFaults, WriteFailsAtTheFileSizeLimit) {
    TempFolder dir;
    fs::create_directories(dir / "out");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without this, crossing the limit would end the process with SIGXFSZ.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0) << std::strerror(errno);
    struct Restore {
        rlimit limit;
        void (*handler)(int);
        ~Restore() {
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, handler);
        }
    } restore{saved, savedHandler};
    expectWriteFailureHandled(dir.path() / "out", dir);
}

// ---------------------------------------------------------------------------------------------
// Temporary tables: what a signal, a kill, a long name or many regions do to them. The faults run
// in child processes (fork) so that a signal ends the child and the test looks at what is left.

// What ended a child: its exit status, or the signal that ended it.
struct ChildEnd {
    bool exited = false;
    int status = -1;  // exit status, or the ending signal
};

std::ostream& operator<<(std::ostream& out, const ChildEnd& end) {
    return out << (end.exited ? "exit " : "signal ") << end.status;
}

bool operator==(const ChildEnd& a, const ChildEnd& b) {
    return a.exited == b.exited && a.status == b.status;
}

ChildEnd exitedWith(int status) {
    return {true, status};
}

ChildEnd endedBy(int signal) {
    return {false, signal};
}

// Runs `body` in a child process; its return value is the child's exit status.
template <typename Body>
ChildEnd inChild(Body body) {
    std::cout.flush();
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return {};
    }
    return WIFSIGNALED(status) ? endedBy(WTERMSIG(status)) : exitedWith(WEXITSTATUS(status));
}

// The signal the move hook raises, for the child that sets it.
int signalAtMove = 0;

void raiseAtMove(const std::string&, const std::string&) {
    raise(signalAtMove);
}

// The child's batch: 0 when every entry was converted, else 1.
int convertedInChild(const std::vector<std::string>& entries,
                     const std::string& outputFolder = "") {
    RecordingSurface host;
    for (const EntryOutcome& outcome : runPosixBatch(host, entries, outputFolder)) {
        if (!outcome.converted()) {
            return 1;
        }
    }
    return 0;
}

// The names of the hidden entries of a folder.
std::vector<std::string> hiddenNames(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const std::string& name : listFolder(folder)) {
        if (name[0] == '.') {
            hidden.push_back(name);
        }
    }
    return hidden;
}

// Both ways a table is written: into a file without a name (where the system offers one), and
// under a temporary name from the start (as on systems without unnamed files).
struct WriteWay {
    const char* name;
    bool unnamed;
};
constexpr WriteWay kWriteWays[] = {{"unnamed file", true}, {"temporary name", false}};

struct OfferUnnamedFiles {
    explicit OfferUnnamedFiles(bool offered) { platform::offerUnnamedFiles(offered); }
    ~OfferUnnamedFiles() { platform::offerUnnamedFiles(true); }
};

// A table that replaces a file is written without a name, like a new one: while it is written,
// the folder holds nothing but the older table, so a kill at that time leaves nothing either.
TEST(TemporaryTables, ReplacementHasNoNameWhileItIsWritten) {
    TempFolder dir;
    if (!platform::WrittenFile::createUnnamed(dir.path().string()).isOpen()) {
        GTEST_SKIP() << "the temporary folder's file system offers no files without a name";
    }
    writeFile(dir / "t.txt", kOlderTable);
    std::unique_ptr<OutputFile> file = OutputFile::create(dir / "t.txt");
    ASSERT_NE(file, nullptr);
    file->write("new table\r\n", 11);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"t.txt"});
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(readFile(dir / "t.txt"), "new table\r\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"t.txt"});
}

// The descriptors this process holds open.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator{}));
}

// An abandoned file without a name is closed at once for its owner and leaves nothing in the
// folder; its last descriptor, closed on a thread of its own, is let go soon after, not kept.
TEST(TemporaryTables, AnAbandonedUnnamedFileLeavesNothingAndLetsItsDescriptorGo) {
    TempFolder dir;
    const std::size_t before = openDescriptors();
    platform::WrittenFile file = platform::WrittenFile::createUnnamed(dir.path().string());
    if (!file.isOpen()) {
        GTEST_SKIP() << "the temporary folder's file system offers no files without a name";
    }
    const std::string block(std::size_t{1} << 20, 'x');
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(file.write(block.data(), block.size()));
    }
    file.abandon();
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(dir.list().empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (openDescriptors() > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(openDescriptors(), before);
}

// A table whose name is near the 255 bytes a folder entry takes, in ASCII and in UTF-8, is made
// and then made again over the first: the temporary name must fit whatever the target's.
TEST(TemporaryTables, TableWithANameOfUpTo255BytesIsReplaced) {
    const struct {
        const char* name;
        std::string base;  // the table's name is base + ".txt"
    } cases[] = {
        {"241 bytes", std::string(237, 'a')},
        {"255 bytes", std::string(251, 'b')},
        {"255 bytes of UTF-8", std::string("x") +
                                   [] {
                                       std::string umlauts;
                                       for (int i = 0; i < 125; ++i) {
                                           umlauts += "\xc3\xa4";  // a-umlaut, 2 bytes
                                       }
                                       return umlauts;
                                   }()},
    };
    for (const WriteWay& way : kWriteWays) {
        const OfferUnnamedFiles offer(way.unnamed);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            TempFolder dir;
            const std::string table = c.base + ".txt";
            probeFixture().writeTo(dir / (c.base + ".spe"));
            RecordingSurface host;
            ASSERT_TRUE(runPosixBatch(host, {dir / (c.base + ".spe")})[0].converted());
            const std::string made = readFile(dir / table);
            writeFile(dir / table, kOlderTable);
            const auto outcomes = runPosixBatch(host, {dir / (c.base + ".spe")});
            EXPECT_EQ(outcomes[0].failure, std::nullopt);
            EXPECT_EQ(readFile(dir / table), made);
            EXPECT_EQ(dir.list(), (std::vector<std::string>{c.base + ".spe", table}));
        }
    }
}

// A terminating signal while finished tables wait under their temporary names (an entry's
// region tables before the commit): the handler removes the names, then the signal ends the
// process as it would have.
TEST(TemporaryTables, TerminatingSignalRemovesTheTemporaryNames) {
    for (const WriteWay& way : kWriteWays) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(way.name) + ", signal " + std::to_string(signal));
            TempFolder dir;
            writeFile(dir / "a.txt", kOlderTable);
            const ChildEnd end = inChild([&] {
                const OfferUnnamedFiles offer(way.unnamed);
                removeTemporaryTablesOnSignals();
                std::unique_ptr<OutputFile> replacing = OutputFile::create(dir / "a.txt");
                std::unique_ptr<OutputFile> missing = OutputFile::create(dir / "a_roi2.txt");
                if (!replacing || !missing) {
                    return 2;
                }
                replacing->write("new\r\n", 5);
                missing->write("new\r\n", 5);
                replacing->park();
                missing->park();
                if (hiddenNames(dir.path()).size() != 2) {
                    return 3;
                }
                raise(signal);
                return 4;
            });
            EXPECT_EQ(end, endedBy(signal));
            EXPECT_EQ(dir.list(), std::vector<std::string>{"a.txt"});
            EXPECT_EQ(readFile(dir / "a.txt"), kOlderTable);
        }
    }
}

// One frame of `regions` regions of 2 x 1 pixels, region k holding the samples k + 1 and 1100 + k.
SpeFixture regionsFixture(std::size_t regions) {
    FooterXml xml;
    xml.frameSize = xml.frameStride = std::to_string(4 * regions);
    for (std::size_t k = 1; k < regions; ++k) {
        xml.moreRegions +=
            "<DataBlock type=\"Region\" calibrations=\"2,3\" count=\"1\" width=\"2\" "
            "height=\"1\"/>";
    }
    std::vector<std::uint16_t> samples;
    for (std::size_t k = 0; k < regions; ++k) {
        samples.push_back(static_cast<std::uint16_t>(k + 1));
        samples.push_back(static_cast<std::uint16_t>(1100 + k));
    }
    SpeFixture f = newerHeader();
    f.samplesU16(samples).footer(xml.text());
    return f;
}

// The tables the conversion makes of a file, in memory.
std::vector<std::string> tablesInMemory(const std::string& inputPath) {
    const std::optional<platform::FileSource> input = platform::openRegularFile(inputPath);
    if (!input) {
        ADD_FAILURE() << "cannot open " << inputPath;
        return {};
    }
    StringTables tables;
    const std::optional<Failure> failure =
        convertSpe(*input, {"m", ".spe"}, XUnit::Wavelength, tables);
    EXPECT_EQ(failure, std::nullopt);
    std::vector<std::string> texts;
    for (const StringSink& table : tables.tables) {
        texts.push_back(table.text);
    }
    return texts;
}

std::string regionTableName(std::size_t k) {
    return k == 0 ? "m.txt" : "m_roi" + std::to_string(k + 1) + ".txt";
}

// A signal while an entry's tables are moved into place waits until the moves are over: the
// entry's tables are all new, none is left old, and no temporary file is left.
TEST(TemporaryTables, SignalDuringTheCommitWaitsForItsEnd) {
    for (const WriteWay& way : kWriteWays) {
        SCOPED_TRACE(way.name);
        TempFolder dir;
        regionsFixture(3).writeTo(dir / "m.spe");
        for (std::size_t k = 0; k < 3; ++k) {
            writeFile(dir / regionTableName(k), kOlderTable);
        }
        const ChildEnd end = inChild([&] {
            const OfferUnnamedFiles offer(way.unnamed);
            removeTemporaryTablesOnSignals();
            signalAtMove = SIGTERM;
            platform::setBeforeMoveHook(raiseAtMove);
            return convertedInChild({dir / "m.spe"});
        });
        EXPECT_EQ(end, endedBy(SIGTERM));
        const std::vector<std::string> tables = tablesInMemory(dir / "m.spe");
        ASSERT_EQ(tables.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(readFile(dir / regionTableName(k)), tables[k]) << regionTableName(k);
        }
        EXPECT_EQ(hiddenNames(dir.path()), std::vector<std::string>{});
    }
}

// What a kill (SIGKILL, which no handler sees) leaves at a table's temporary name is removed by
// the next conversion of that table, if it is ours: a regular file of this user with no other
// name. Anything else at that name stays, and the conversion still succeeds.
TEST(TemporaryTables, NextConversionRemovesOnlyWhatAKillLeft) {
    enum class Left { Ours, SymbolicLink, SecondLink, Folder, OtherUsersFile };
    const struct {
        const char* name;
        Left left;
    } cases[] = {
        {"our file", Left::Ours},
        {"a symbolic link", Left::SymbolicLink},
        {"a file with a second name", Left::SecondLink},
        {"a folder", Left::Folder},
        {"another user's file", Left::OtherUsersFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.left == Left::OtherUsersFile && geteuid() != 0) {
            std::cout << "[ INFO     ] another user's file needs root to be made; left out\n";
            continue;
        }
        TempFolder dir;
        fs::create_directories(dir / "out");
        probeFixture().writeTo(dir / "a.spe");
        writeFile(dir / "out/a.txt", kOlderTable);
        const ChildEnd end = inChild([&] {
            signalAtMove = SIGKILL;
            platform::setBeforeMoveHook(raiseAtMove);
            return convertedInChild({dir / "a.spe"}, dir / "out");
        });
        ASSERT_EQ(end, endedBy(SIGKILL));
        EXPECT_EQ(readFile(dir / "out/a.txt"), kOlderTable);
        const std::vector<std::string> left = hiddenNames(dir.path() / "out");
        ASSERT_EQ(left.size(), 1u) << "a kill before the move leaves the temporary file";
        const fs::path leftover = dir.path() / "out" / left[0];
        EXPECT_LE(left[0].size(), 32u);

        const fs::path elsewhere = dir.path() / "kept";
        if (c.left == Left::SymbolicLink) {
            fs::rename(leftover, elsewhere);
            fs::create_symlink(elsewhere, leftover);
        } else if (c.left == Left::SecondLink) {
            fs::create_hard_link(leftover, elsewhere);
        } else if (c.left == Left::Folder) {
            fs::remove(leftover);
            fs::create_directory(leftover);
        } else if (c.left == Left::OtherUsersFile) {
            ASSERT_EQ(chown(leftover.c_str(), kNobody, kNobody), 0) << std::strerror(errno);
        }
        RecordingSurface host;
        const auto outcomes = runPosixBatch(host, {dir / "a.spe"}, dir / "out");
        EXPECT_EQ(outcomes[0].failure, std::nullopt);
        EXPECT_NE(readFile(dir / "out/a.txt"), kOlderTable);
        const bool removed = c.left == Left::Ours;
        EXPECT_EQ(hiddenNames(dir.path() / "out"),
                  removed ? std::vector<std::string>{} : std::vector<std::string>{left[0]});
        if (c.left == Left::SymbolicLink || c.left == Left::SecondLink) {
            EXPECT_TRUE(fs::is_regular_file(elsewhere));
        }
    }
}

// An entry of more regions than the process may have files open converts: the tables are
// written one after another, so it needs one open at a time. Two inputs of the same name in two
// folders: the first makes the tables in a new folder, the second replaces them (from its
// conversion ahead, where the machine has more than one processor).
TEST(TemporaryTables, MoreRegionsThanOpenFilesAllowed) {
    constexpr std::size_t kRegions = 100;
    constexpr rlim_t kOpenFiles = 48;
    TempFolder dir;
    for (const char* folder : {"one", "two", "out"}) {
        fs::create_directories(dir.path() / folder);
    }
    regionsFixture(kRegions).writeTo(dir / "one/m.spe");
    regionsFixture(kRegions).writeTo(dir / "two/m.spe");
    const ChildEnd end = inChild([&] {
        const rlimit limit{kOpenFiles, kOpenFiles};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return 2;
        }
        return convertedInChild({dir / "one/m.spe", dir / "two/m.spe"}, dir / "out");
    });
    EXPECT_EQ(end, exitedWith(0));
    const std::vector<std::string> tables = tablesInMemory(dir / "two/m.spe");
    ASSERT_EQ(tables.size(), kRegions);
    for (std::size_t k = 0; k < kRegions; ++k) {
        EXPECT_EQ(readFile(dir.path() / "out" / regionTableName(k)), tables[k]) << k;
    }
    EXPECT_EQ(listFolder(dir.path() / "out").size(), kRegions);
}

// Lowers this process's address space limit to what it uses now and `more` bytes; restores the
// limit at destruction.
class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(std::uintmax_t more) {
        getrlimit(RLIMIT_AS, &old_);
        std::uintmax_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit lowered = old_;
        lowered.rlim_cur =
            static_cast<rlim_t>(pages * static_cast<std::uintmax_t>(sysconf(_SC_PAGESIZE)) + more);
        set_ = pages != 0 && setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &old_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool set() const { return set_; }

  private:
    rlimit old_{};
    bool set_ = false;
};

// An exception that escapes the batch, here memory running out (256 MiB of samples, a sparse
// file, under a limit 64 MiB above what the process uses), loses nothing either way a table is
// written: the table under way is discarded as the stack unwinds, the older one stays.
TEST(TemporaryTables, EscapingExceptionLeavesNothingBehind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory does not keep to an address space limit";
#endif
    for (const WriteWay& way : kWriteWays) {
        TempFolder dir;
        probeFixture().truncate(4100).xdim(1024).frames(131072).writeTo(dir / "big.spe");
        fs::resize_file(dir / "big.spe", 4100 + (std::uintmax_t{256} << 20));
        writeFile(dir / "big.txt", kOlderTable);
        BatchRequest request;
        request.entries = {dir / "big.spe"};
        request.pathStyle = nativePathStyle();
        RecordingSurface host;
        const OfferUnnamedFiles offer(way.unnamed);
        {
            const AddressSpaceLimit limit(std::uintmax_t{64} << 20);
            ASSERT_TRUE(limit.set()) << way.name;
            EXPECT_THROW(runBatchOnSurface(request, host), std::bad_alloc) << way.name;
        }
        EXPECT_EQ(readFile(dir / "big.txt"), kOlderTable) << way.name;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.spe", "big.txt"})) << way.name;
    }
}

#endif  // _WIN32

}  // namespace
