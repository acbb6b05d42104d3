#pragma once
// Reading, writing and inspecting files from a test, where a failure must show up as a failed comparison rather
// than stop the test.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>
#include <QtTest>

#include <sys/stat.h>

// The file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's content with the bytes (creating the file, not its folder).
inline bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The permission bits of the file or folder (07777: sticky, set-id and rwx), -1 when it does not exist.
inline int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Writes the file (created or truncated) and then gives it the permissions when some are given; a failure fails the
// running test.
inline void writeTestFile(const QString& path, const QByteArray& data, QFile::Permissions permissions = {}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
    file.close();
    if (permissions) {
        QVERIFY(file.setPermissions(permissions));
    }
}

// Every file and folder under the folder, with the content of each file and the mode of each entry.
inline QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        entries.insert(path, QByteArray::number(st.st_mode, 8) + ':' + (it.fileInfo().isFile() ? readAll(path) : ""));
    }
    return entries;
}
