/*
 * Finds, reads and writes the JSON file that holds the S3 configuration. load() asks locate() for
 * a path, has readFile() check and parse it, and turns every failure into an empty ConfigS3 plus a
 * log entry, so its caller needs no error handling. save() writes to writablePath(), which follows
 * the same environment variable as locate(), so a saved file is the one found next time. No state
 * is kept between calls: each load() looks at the disk again.
 */
#include "DefaultS3Config.h"

#include "common/Console.h"
#include "common/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Far above any real ConfigS3 file; keeps a mistaken path (a device, a huge file) from being read whole.
constexpr qint64 kMaxFileSize = 64 * 1024;

const Console& console() {
    static const Console instance(QStringLiteral("DefaultS3Config"));
    return instance;
}

} // namespace

QString DefaultS3Config::locate() {
    // A variable that is set but empty counts as unset here, and in writablePath() as well. The
    // two must agree, or save() could write a file that load() does not consult.
    const QString overridden = qEnvironmentVariable(kEnvironmentVariable);
    if (!overridden.isEmpty()) {
        return overridden;
    }
    const QString configured = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, kRelativePath);
    if (!configured.isEmpty()) {
        return configured;
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, kRelativePath);
}

Result<ConfigS3> DefaultS3Config::readFile(const QString& path) {
    const QFileInfo info(path);
    // isFile() is false for a missing path, a folder or a device, so none of these is opened.
    if (!info.isFile()) {
        return Result<ConfigS3>::fail(QStringLiteral("not a file: ") + path);
    }
    if (info.size() > kMaxFileSize) {
        return Result<ConfigS3>::fail(QStringLiteral("file too large: ") + path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result<ConfigS3>::fail(path + QStringLiteral(": ") + file.errorString());
    }
    // The read is bounded too, at 65537 bytes, in case the file grew after the size check.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    // The last argument turns exceptions off: bad or empty text gives a discarded value, which is
    // tested next.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded()) {
        return Result<ConfigS3>::fail(path + QStringLiteral(": not valid JSON"));
    }
    auto config = ConfigS3::fromJson(json);
    if (!config) {
        return Result<ConfigS3>::fail(path + QStringLiteral(": ") + config.error());
    }
    return config;
}

ConfigS3 DefaultS3Config::load() {
    const QString path = locate();
    if (path.isEmpty()) {
        console().info(QStringLiteral("no installation S3 configuration"));
        return ConfigS3{};
    }
    // locate() can name a missing file when the path comes from the environment variable. That
    // case is only a warning, while a file that exists but cannot be used is an error.
    if (!QFileInfo::exists(path)) {
        console().warning(QStringLiteral("no S3 configuration at ") + path);
        return ConfigS3{};
    }
    auto config = readFile(path);
    if (!config) {
        console().error(QStringLiteral("S3 configuration ignored: ") + config.error());
        return ConfigS3{};
    }
    console().info(QStringLiteral("S3 configuration from ") + path);
    return std::move(config).value();
}

QString DefaultS3Config::writablePath() {
    const QString overridden = qEnvironmentVariable(kEnvironmentVariable);
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kRelativePath;
}

// Only the file changes: a running ConfigService keeps its current values until setS3() or another
// populate().
Result<void> DefaultS3Config::save(const ConfigS3& config) {
    const QString path = writablePath();
    const QString folder = QFileInfo(path).absolutePath();
    // The file holds the secret when no keyring takes it: the folders made for it are the user's alone, while
    // folders that already exist (the user's configuration home) keep their mode.
    if (auto made = FileSystem::makePrivateDir(folder); !made) {
        return made;
    }
    const std::string text = config.toJson().dump(2) + '\n';
    // 0600 is octal, read and write for the owner alone. The folder has to exist before this step,
    // hence the order.
    auto written = FileSystem::writeFileAtomically(path, QByteArray::fromStdString(text), 0600);
    if (!written) {
        return written;
    }
    console().info(QStringLiteral("S3 configuration saved to ") + path);
    return Result<void>::success();
}
