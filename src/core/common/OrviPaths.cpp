#include "OrviPaths.h"

#include "Console.h"
#include "FileSystem.h"

#include <QDir>
#include <QStandardPaths>

QString OrviPaths::s_main;
QString OrviPaths::s_hive;
QString OrviPaths::s_temp;

namespace {
const Console console(QStringLiteral("OrviPaths"));
}

Result<void> OrviPaths::init(const QString& mainDir) {
    QString main = mainDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : mainDir;
    if (main.isEmpty()) {
        return Result<void>::fail(QStringLiteral("No application data directory is available on this system."));
    }
    main = QDir::cleanPath(QDir(main).absolutePath());
    s_main = main;
    s_hive = main + QStringLiteral("/hive");
    s_temp = main + QStringLiteral("/temp");
    for (const QString& dir : {s_main, s_hive, s_temp}) {
        if (auto made = FileSystem::makePrivateDir(dir); !made) {
            return made;
        }
    }
    console.info(QStringLiteral("main: ") + s_main);
    return Result<void>::success();
}
