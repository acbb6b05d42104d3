#pragma once

#include "ConfigS3.h"

#include <QString>

// The installation's default S3 configuration, kept out of the code: a JSON file of the ConfigS3 form, looked up
// in the user's configuration folders, then the data folders ("orvi/s3.json" in each); empty texts when there is
// none. ORVI_S3_CONFIG, when set, names the one file consulted instead.
class DefaultS3Config {
public:
    static constexpr const char* kEnvironmentVariable = "ORVI_S3_CONFIG";
    static inline const QString kRelativePath = QStringLiteral("orvi/s3.json");

    // The file to read: $ORVI_S3_CONFIG when set (even if it does not exist), else the first existing
    // "orvi/s3.json" of the configuration folders (~/.config, /etc/xdg) and then the data folders
    // (~/.local/share, /usr/local/share, /usr/share). Empty when none exists.
    static QString locate();

    // The configuration of locate(). No file gives empty texts; a file that cannot be read or is not of the
    // ConfigS3 form is logged and also gives empty texts, so the rest of the configuration still loads.
    static ConfigS3 load();

    // One file read strictly as a ConfigS3.
    static Result<ConfigS3> readFile(const QString& path);

    // Where the user's own configuration is written: $ORVI_S3_CONFIG when set (the one file consulted), else
    // "orvi/s3.json" in the user's configuration folder ($XDG_CONFIG_HOME, ~/.config), which locate() finds before
    // any installation-wide file.
    static QString writablePath();
    // Writes `config` to writablePath(), replacing the file whole (a crash leaves the old one or the new one) and
    // readable by the user only, since it holds the secret.
    static Result<void> save(const ConfigS3& config);
};
