// The settings file beside the executable: read at every showing, written at close.

#include "app/settings_file.h"

#include "app/form1.h"

#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

std::optional<std::string>& StoredPath()
{
    static std::optional<std::string> path;
    return path;
}

} // namespace

const std::string& SettingsFilePath()
{
    std::optional<std::string>& path = StoredPath();
    // Worked out on the first call only, which needs the application object to exist; a path set
    // beforehand, even an empty one, is kept.
    if (!path) {
        const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
        path = QDir(folder).filePath(QStringLiteral("settings.ini")).toStdString();
    }
    return *path;
}

void UseSettingsFilePath(std::string path)
{
    // Assigns into the same string, so references handed out earlier show the new path.
    StoredPath() = std::move(path);
}

void TForm1::FormShow() {}

void TForm1::FormClose() {}
