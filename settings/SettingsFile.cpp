#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlix {

namespace {

// Closes a descriptor when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool isSmallRegularFile(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size <= kSettingsFileLimit;
}

// Up to the limit and one byte more, so that a file grown since fstat still shows as too large.
bool readUpToLimit(int fd, QByteArray& bytes) {
    bytes.resize(kSettingsFileLimit + 1);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    bytes.resize(got);
    return got <= kSettingsFileLimit;
}

// The store is used read and write or not at all, as a load may have to write.
bool isWritable(const QByteArray& nativePath) {
    return faccessat(AT_FDCWD, nativePath.constData(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

QString userSettingsPath(const QString& organization, const QString& application) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QFileInfo(folder + u'/' + organization + u'/' + application + QStringLiteral(".conf"))
        .absoluteFilePath();
}

SettingsFileContent readSettingsFile(const QString& path) {
    using State = SettingsFileContent::State;
    const QByteArray nativePath = QFile::encodeName(path);
    // Non-blocking, since a FIFO would block the open until a writer comes; a terminal must not
    // become the program's controlling one.
    const Descriptor fd(
        ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        return {errno == ENOENT ? State::Missing : State::Unusable, {}};
    }
    SettingsFileContent content{State::Read, {}};
    if (!isSmallRegularFile(fd.get()) || !readUpToLimit(fd.get(), content.bytes) ||
        !isWritable(nativePath)) {
        return {State::Unusable, {}};
    }
    return content;
}

bool writeSettingsFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace quenlix
