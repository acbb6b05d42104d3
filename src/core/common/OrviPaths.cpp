/*
 * Works out where the application's directories are and keeps them in three statics. init() takes
 * the given main directory or asks resolveDefault(), derives the other two paths from it, and in
 * read-write use creates them. The getters return empty strings until init() has got past
 * resolving, so it must run first.
 */
#include "OrviPaths.h"

#include "Console.h"
#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

QString OrviPaths::s_main;
QString OrviPaths::s_hive;
QString OrviPaths::s_temp;

namespace {
const Console console(QStringLiteral("OrviPaths"));

QString dataLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
} // namespace

QString OrviPaths::defaultMain() {
    const QString data = dataLocation();
    return data.isEmpty() ? QString() : data + QStringLiteral("/orvi/orvi");
}

QString OrviPaths::legacyMain() {
    const QString data = dataLocation();
    return data.isEmpty() ? QString() : data + QStringLiteral("/Orvi/Orvi");
}

Result<QString> OrviPaths::resolveDefault(Use use) {
    const QString main = defaultMain();
    if (main.isEmpty()) {
        return Result<QString>::fail(QStringLiteral("No application data directory is available on this system."));
    }
    const QString legacy = legacyMain();
    // Anything at the new place wins, even when the legacy folder is there too, so a move never
    // lands on existing data. With neither present the new path is returned, though nothing exists
    // there yet.
    if (QFileInfo::exists(main) || !QFileInfo(legacy).isDir()) {
        return main;
    }
    if (use == Use::readOnly) {
        return legacy;
    }
    // rename(2) does not create missing parents, so the target's parent must exist before the
    // move.
    if (auto parent = FileSystem::makePrivateDir(QFileInfo(main).absolutePath()); !parent) {
        return parent.failure();
    }
    if (::rename(QFile::encodeName(legacy).constData(), QFile::encodeName(main).constData()) != 0) {
        return FileSystem::failure(QStringLiteral("Could not move the vault folder %1 to").arg(legacy), main, errno);
    }
    (void)FileSystem::syncDir(QFileInfo(main).absolutePath());
    (void)FileSystem::syncDir(QFileInfo(legacy).absolutePath());
    // The move has already taken effect here, so a failed sync of either parent folder does not
    // fail the call.
    console.warning(QStringLiteral("moved the vault folder ") + legacy + QStringLiteral(" to ") + main);
    return main;
}

Result<void> OrviPaths::init(const QString& mainDir, Use use) {
    QString main = mainDir;
    if (main.isEmpty()) {
        auto resolved = resolveDefault(use);
        if (!resolved) {
            return resolved.failure();
        }
        main = resolved.value();
    }
    // Makes the path absolute, so a later change of working directory does not shift it, and
    // tidies it: "/data/x/../orvi/" becomes "/data/orvi".
    main = QDir::cleanPath(QDir(main).absolutePath());
    // The statics are set before createDirectories(), which reads them; they stay set if it fails.
    s_main = main;
    s_hive = main + QStringLiteral("/hive");
    s_temp = main + QStringLiteral("/temp");
    console.info(QStringLiteral("main: ") + s_main);
    return use == Use::readWrite ? createDirectories() : Result<void>::success();
}

Result<void> OrviPaths::createDirectories() {
    for (const QString& dir : {s_main, s_hive, s_temp}) {
        if (auto made = FileSystem::makePrivateDir(dir); !made) {
            return made;
        }
    }
    return Result<void>::success();
}
