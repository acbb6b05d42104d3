/*
 * Stores, tries and prints the settings for S3 storage. The first operand picks the action and the
 * rest go to it as options. The actions share the settings file and the keyring rather than
 * anything in memory: setting fills them, while testing and showing locate and read the file
 * afresh. The secretInKeyring flag saved in the file tells later runs where the secret lies.
 * Failures travel back as results, and m_usageError additionally marks those caused by how the
 * command was typed.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "common/FileSystem.h"
#include "config/DefaultS3Config.h"
#include "s3/S3Config.h"
#include "s3/S3ConnectionTest.h"
#include "s3/S3SecretStore.h"

#include <QFileInfo>

using CliSupport::fail;
using CliSupport::runToCompletion;
using CliSupport::toStd;

Result<void> CliCommands::s3(const QStringList& operands) {
    // value and mid accept an empty list, so a bare s3 matches no action and ends in the usage
    // error below.
    const QString action = operands.value(0);
    const QStringList rest = operands.mid(1);
    if (action == QLatin1String("set")) {
        return s3Set(rest);
    }
    // Operands left over after test or show are refused through the usage error, not ignored.
    if ((action == QLatin1String("test") || action == QLatin1String("show")) && rest.isEmpty()) {
        return action == QLatin1String("test") ? s3Test() : s3Show();
    }
    m_usageError = true;
    return fail(QStringLiteral("s3 takes set, test or show (test and show take no arguments). See --help."));
}

// Options, secret and the settings as a whole are checked before anything is stored. The settings
// file is written last, because it has to record whether the keyring took the secret.
Result<void> CliCommands::s3Set(const QStringList& options) {
    ConfigS3 config;
    bool overwrite = false;
    QStringList seen;
    for (int i = 0; i < options.size(); ++i) {
        const QString& option = options[i];
        if (option == QLatin1String("--overwrite")) {
            overwrite = true;
            continue;
        }
        QString* target = option == QLatin1String("--endpoint") ? &config.endpoint
                          : option == QLatin1String("--bucket") ? &config.bucket
                          : option == QLatin1String("--key")    ? &config.key
                          : option == QLatin1String("--region") ? &config.region
                                                                : nullptr;
        // Catches an unknown option, one at the end without its value, and a repeated one: in
        // "--bucket a --bucket b" the second is refused at i = 2. A repeated --overwrite never
        // gets here. An option left out is not noticed by this loop.
        if (!target || i + 1 >= options.size() || seen.contains(option)) {
            m_usageError = true;
            return fail(QStringLiteral("s3 set takes --endpoint, --bucket and --key, each once with a value, and "
                                       "optionally --region and --overwrite; the secret comes from standard input. "
                                       "See --help."));
        }
        // The increment steps over the value, so for "--bucket b --key k" the loop sees only
        // indexes 0 and 2 as options.
        seen.append(option);
        *target = options[++i].trimmed();
    }
    // Read only once the options have parsed, so a mistyped command fails without waiting for
    // input.
    auto secret = readSecretLine(QStringLiteral("the secret"));
    if (!secret) {
        return secret.failure();
    }
    config.secret = std::move(secret).value();
    if (const QString problem = s3SettingsProblem(config); !problem.isEmpty()) {
        return fail(problem);
    }
    const QString path = DefaultS3Config::writablePath();
    if (QFileInfo::exists(path)) {
        if (!overwrite) {
            return fail(QStringLiteral("%1 already holds storage settings; add --overwrite to replace them (the "
                                       "file as it was is kept with the time appended).")
                            .arg(path));
        }
        // The old settings may be the only record of another bucket's key: kept, and as private as the original.
        auto old = FileSystem::readFile(path);
        // An old file that cannot be read or copied ends the command here, before the keyring or
        // the file is touched.
        if (!old) {
            return old.failure();
        }
        const QString kept = path + QLatin1Char('.') + FileSystem::utcStamp();
        if (auto copied = FileSystem::writeFileAtomically(kept, old.value(), 0600); !copied) {
            return copied;
        }
        m_out << "kept the previous settings as " << toStd(kept) << "\n";
    }
    // The desktop's keyring when it takes the secret, so the file need not hold it; the file (private) otherwise.
    const Result<void> kept = runToCompletion(S3SecretStore::store(config));
    // A keyring that refuses is not a failure of the command: the flag becomes false and the
    // reason is printed at the end. It must be set before save, which is handed the whole config.
    config.secretInKeyring = kept.ok();
    if (auto saved = DefaultS3Config::save(config); !saved) {
        return saved;
    }
    m_out << "saved to " << toStd(path) << "\n"
          << (kept ? std::string("the secret is kept in the desktop's keyring\n")
                   : "the secret is kept in the file (" + toStd(kept.error()) + ")\n");
    return Result<void>::success();
}

// Succeeds only when the storage answers with the saved settings. Having no settings is a failure
// here, whereas s3Show reports it as an ordinary answer.
Result<void> CliCommands::s3Test() {
    const QString path = DefaultS3Config::locate();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return fail(QStringLiteral("no storage is set up; store one with: s3 set --endpoint ENDPOINT --bucket BUCKET "
                                   "--key KEY"));
    }
    auto config = DefaultS3Config::readFile(path);
    if (!config) {
        return config.failure();
    }
    // With the flag set, the secret has to be fetched and put into the config before the
    // connection test, which takes everything it needs from there.
    if (config.value().secretInKeyring) {
        auto secret = runToCompletion(S3SecretStore::read(config.value()));
        if (!secret) {
            return fail(S3Trouble::of(QStringLiteral("the secret is kept in the desktop's keyring, which did not give "
                                                     "it: ") +
                                          secret.error(),
                                      config.value().endpoint, config.value().bucket)
                            .sentence +
                        QStringLiteral("\nDetails: ") + secret.error());
        }
        config.value().secret = std::move(secret).value();
    }
    // The sense is the reverse of the results above: a value means trouble, and an empty one means
    // the connection worked.
    const auto trouble = runToCompletion(testS3Connection(config.value()));
    if (trouble) {
        QString message = trouble->sentence;
        if (!trouble->detail.isEmpty()) {
            message += QStringLiteral("\nDetails: ") + trouble->detail;
        }
        return fail(message);
    }
    m_out << "The storage at " << toStd(S3Trouble::storageName(config.value().endpoint)) << " answered: bucket \""
          << toStd(config.value().bucket) << "\" is reachable with this key.\n";
    return Result<void>::success();
}

// Works from the file alone: neither the keyring nor the storage is contacted, so it cannot tell
// whether the secret is still there or the key still works.
Result<void> CliCommands::s3Show() {
    const QString path = DefaultS3Config::locate();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        m_out << "no storage is set up (it would be stored in " << toStd(DefaultS3Config::writablePath()) << ")\n";
        return Result<void>::success();
    }
    auto config = DefaultS3Config::readFile(path);
    if (!config) {
        return config.failure();
    }
    const ConfigS3& c = config.value();
    // The region shown comes from regionFor, given both endpoint and stored region; it is marked
    // as derived when the file names none.
    const QString region = S3Config::regionFor(c.endpoint, c.region);
    // The key is printed in full, the secret only by its place. The flag is tested before the
    // empty secret, so a secret in the keyring is never reported as not set.
    m_out << "file:     " << toStd(path) << "\n"
          << "endpoint: " << toStd(c.endpoint) << "\n"
          << "region:   " << toStd(region) << (c.region.isEmpty() ? " (derived)" : "") << "\n"
          << "bucket:   " << toStd(c.bucket) << "\n"
          << "key:      " << toStd(c.key) << "\n"
          << "secret:   "
          << (c.secretInKeyring    ? "in the desktop's keyring"
              : c.secret.isEmpty() ? "not set"
                                   : "in the file (not shown)")
          << "\n";
    return Result<void>::success();
}
