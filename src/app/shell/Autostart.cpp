#include "Autostart.h"

#include "common/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// A desktop entry of ours is a few hundred bytes; a larger file is not ours, and is not read whole to find out.
constexpr qint64 kMaxEntryBytes = 16 * 1024;

QString quotedExec(const QString& program) {
    // Inside double quotes a desktop entry's Exec escapes these four with a backslash; "%" is doubled.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    // The entry's text is itself read with escapes: each backslash is written twice.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QString Autostart::entryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/autostart/") + kFileName;
}

bool Autostart::isOurs() {
    const QFileInfo info(entryPath());
    if (!info.isFile() || info.isSymLink() || info.size() > kMaxEntryBytes) {
        return false;
    }
    QFile entry(info.filePath());
    if (!entry.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> lines = entry.read(kMaxEntryBytes).split('\n');
    return lines.contains(kMarker.toUtf8());
}

QByteArray Autostart::entryText(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Orvi\n"
                          "Comment=Your encrypted vault\n"
                          "Exec=%1\n"
                          "Icon=io.orvi.Orvi\n"
                          "Terminal=false\n"
                          "%2\n")
        .arg(quotedExec(program), kMarker)
        .toUtf8();
}

Result<void> Autostart::apply(bool on, const QString& program) {
    const QString path = entryPath();
    const bool exists = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    if (exists && !isOurs()) {
        return Result<void>::fail(QStringLiteral("%1 was not written by Orvi and is left as it is.").arg(path));
    }
    if (!on) {
        return exists ? FileSystem::removeFile(path) : Result<void>::success();
    }
    // A line break in the path would add lines of its own to the entry.
    if (std::any_of(program.begin(), program.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
        return Result<void>::fail(QStringLiteral("The program's path holds a control character."));
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return Result<void>::fail(QStringLiteral("Could not create the folder of %1.").arg(path));
    }
    // Read by the desktop, not a secret.
    return FileSystem::writeFileAtomically(path, entryText(program), 0644);
}
