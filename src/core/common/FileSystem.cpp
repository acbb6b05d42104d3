#include "FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QString utcStamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

namespace {
Result<void> failure(const QString& what, const QString& path, int err) {
    return Result<void>::fail(what + QStringLiteral(" ") + path + QStringLiteral(": ") + errnoText(err));
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}
} // namespace

Result<void> makePrivateDir(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    for (QString at = clean; !QFileInfo(at).exists(); at = QFileInfo(at).absolutePath()) {
        missing.prepend(at);
        if (at == QFileInfo(at).absolutePath()) {
            break;
        }
    }
    for (const QString& dir : missing) {
        const QByteArray name = QFile::encodeName(dir);
        if (::mkdir(name.constData(), 0700) != 0) {
            if (errno == EEXIST) {
                continue; // made by someone else a moment ago: theirs, so left as it is
            }
            return failure(QStringLiteral("Could not create the folder"), dir, errno);
        }
        // mkdir applies the umask; what we create is ours alone whatever it says.
        if (::chmod(name.constData(), 0700) != 0) {
            return failure(QStringLiteral("Could not protect the folder"), dir, errno);
        }
    }
    if (!QFileInfo(clean).isDir()) {
        return Result<void>::fail(QStringLiteral("Could not create the folder ") + path +
                                  QStringLiteral(": a file is in the way"));
    }
    return Result<void>::success();
}

Result<void> syncDir(const QString& dirPath) {
    const int fd = ::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return failure(QStringLiteral("Could not open the folder"), dirPath, errno);
    }
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        return failure(QStringLiteral("Could not sync the folder"), dirPath, err);
    }
    return Result<void>::success();
}

Result<void> writeFileAtomically(const QString& path, const QByteArray& data, int mode) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        return failure(QStringLiteral("Could not create a temporary file for"), path, errno);
    }
    auto abandon = [&](const QString& what) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.constData());
        return failure(what, path, err);
    };
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        return abandon(QStringLiteral("Could not set the permissions of"));
    }
    if (!writeAll(fd, data.constData(), data.size())) {
        return abandon(QStringLiteral("Could not write"));
    }
    if (::fdatasync(fd) != 0) {
        return abandon(QStringLiteral("Could not sync"));
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return failure(QStringLiteral("Could not write"), path, err);
    }
    if (::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return failure(QStringLiteral("Could not replace"), path, err);
    }
    return syncDir(dir);
}

Result<void> removeFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        return errno == ENOENT ? Result<void>::success() : failure(QStringLiteral("Could not delete"), path, errno);
    }
    return syncDir(QFileInfo(path).absolutePath());
}

Result<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result<QByteArray>::fail(QStringLiteral("Could not read ") + path + QStringLiteral(": ") +
                                        file.errorString());
    }
    return file.readAll();
}

} // namespace FileSystem
