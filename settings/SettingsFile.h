#pragma once

#include <QByteArray>
#include <QString>

namespace quenlix {

// The settings file holds two short values and whatever else a user put beside them; a file
// larger than this was not written by the program, and reading it could cost the window's start
// any amount of time and memory.
inline constexpr qsizetype kSettingsFileLimit = 1024 * 1024;

// The user's settings file of this organisation and application, where QSettings keeps it on
// Linux: "<config folder>/<organisation>/<application>.conf", the config folder being
// $XDG_CONFIG_HOME or ~/.config. Absolute, so that a later change of the current folder does not
// move it.
QString userSettingsPath(const QString& organization, const QString& application);

struct SettingsFileContent {
    enum class State {
        Missing,   // no file of that name
        Unusable,  // no regular file, larger than the limit, or not readable and writable
        Read,
    };
    State state = State::Missing;
    QByteArray bytes;  // the whole file when Read
};

// Reads the settings file without ever blocking, through the platform's readSmallFile
// (convert/platform/FileSystem.h): taken only when the open file is a regular one of at most the
// limit's size that reads whole. Missing only when nothing is at the path; a file read but not
// writable is unusable too.
SettingsFileContent readSettingsFile(const QString& path);

// Replaces the settings file with these bytes at once (a complete new file renamed over the old
// one; its folder is created when missing). False when that failed, leaving the old file as it was.
bool writeSettingsFile(const QString& path, const QByteArray& bytes);

}  // namespace quenlix
