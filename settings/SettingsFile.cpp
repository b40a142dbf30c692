#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace quenlix {

namespace {

// Whether nothing is found at the path, as the open of a file there sees it (not a folder that
// cannot be searched, a path through a file, ...).
bool isMissing(const std::string& nativePath) {
    struct stat status {};
    return stat(nativePath.c_str(), &status) != 0 && errno == ENOENT;
}

// The store is used read and write or not at all, as a load may have to write.
bool isWritable(const std::string& nativePath) {
    return faccessat(AT_FDCWD, nativePath.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

QString userSettingsPath(const QString& organization, const QString& application) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QFileInfo(folder + u'/' + organization + u'/' + application + QStringLiteral(".conf"))
        .absoluteFilePath();
}

SettingsFileContent readSettingsFile(const QString& path) {
    using State = SettingsFileContent::State;
    const std::string nativePath = QFile::encodeName(path).toStdString();
    const std::optional<std::vector<char>> bytes =
        platform::readSmallFile(nativePath, static_cast<std::size_t>(kSettingsFileLimit));
    if (!bytes) {
        return {isMissing(nativePath) ? State::Missing : State::Unusable, {}};
    }
    if (!isWritable(nativePath)) {
        return {State::Unusable, {}};
    }
    return {State::Read, QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()))};
}

bool writeSettingsFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace quenlix
