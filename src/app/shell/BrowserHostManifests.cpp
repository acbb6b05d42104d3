/*
 * Builds, writes and removes the small JSON files through which a browser finds the native
 * messaging host. paths() gives the list that install() and remove() both walk, and the folder in
 * each path decides which variant manifest() builds for it. What already lies at a path is read
 * through readManifest() and judged by its parsed content before it is replaced or deleted. A
 * problem with one path doesn't stop the others: the texts are gathered and joined into one
 * failure at the end.
 */
#include "BrowserHostManifests.h"

#include "BrowserIntegration.h"
#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#ifndef ORVI_BROWSER_EXTENSION_ID_CHROMIUM
#error "ORVI_BROWSER_EXTENSION_ID_CHROMIUM is set by src/app/CMakeLists.txt"
#endif
#ifndef ORVI_BROWSER_EXTENSION_ID_FIREFOX
#error "ORVI_BROWSER_EXTENSION_ID_FIREFOX is set by src/app/CMakeLists.txt"
#endif

namespace {
// The manifests are no secret; the browsers read them as the same user anyway.
constexpr int kManifestMode = 0644;
// A manifest is a few hundred bytes: anything far larger there is not one of ours and is not read.
constexpr qint64 kMaxManifestBytes = 64 * 1024;
const char* const kDescription = "Orvi: fills logins from the running Orvi application";

// A relative XDG_CONFIG_HOME counts as unset, as the XDG rules ask: "/data/cfg" is used as it
// stands, while "cfg" or an empty value gives ~/.config.
QString configHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.startsWith(QLatin1Char('/')) ? xdg : QDir::homePath() + QStringLiteral("/.config");
}

// Tells the variant from the folder's spelling: the match is case-sensitive, so
// "NativeMessagingHosts" doesn't count. A folder changed in paths() must keep this in step.
bool isFirefoxPath(const QString& path) {
    return path.contains(QStringLiteral("/native-messaging-hosts/"));
}

// The parsed manifest at path when it is a small regular file holding a JSON object; none otherwise.
std::optional<nlohmann::json> readManifest(const QString& path) {
    const QFileInfo info(path);
    // isFile() follows links, so a link to a regular file needs the test of its own.
    if (!info.isFile() || info.isSymLink() || info.size() > kMaxManifestBytes) {
        return std::nullopt;
    }
    auto content = FileSystem::readFile(path);
    if (!content) {
        return std::nullopt;
    }
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // tested next.
    nlohmann::json json =
        nlohmann::json::parse(content.value().constBegin(), content.value().constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    return json;
}

bool namesOurHost(const nlohmann::json& json) {
    const auto name = json.find("name");
    // The type is tested first because get<std::string>() throws on a number or null.
    return name != json.end() && name->is_string() &&
           name->get<std::string>() == BrowserIntegration::kHostName.toStdString();
}

// Compares the text exactly, with no path clean-up: "/opt/a/../b" and "/opt/b" differ.
bool namesHostPath(const nlohmann::json& json, const QString& hostPath) {
    const auto path = json.find("path");
    return path != json.end() && path->is_string() && path->get<std::string>() == hostPath.toStdString();
}
} // namespace

namespace BrowserHostManifests {

QString fileName() {
    return BrowserIntegration::kHostName + QStringLiteral(".json");
}

QStringList paths() {
    const QString config = configHome();
    return {config + QStringLiteral("/chromium/NativeMessagingHosts/") + fileName(),
            config + QStringLiteral("/google-chrome/NativeMessagingHosts/") + fileName(),
            QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts/") + fileName()};
}

QByteArray manifest(bool firefox, const QString& hostPath) {
    nlohmann::ordered_json json = {{"name", BrowserIntegration::kHostName.toStdString()},
                                   {"description", kDescription},
                                   {"path", hostPath.toStdString()},
                                   {"type", "stdio"}};
    if (firefox) {
        // The braces make this a one-element array, not a plain string.
        json["allowed_extensions"] = {ORVI_BROWSER_EXTENSION_ID_FIREFOX};
    } else {
        // Chromium's form is a whole origin with its closing slash; Firefox takes the bare id.
        json["allowed_origins"] = {std::string("chrome-extension://") + ORVI_BROWSER_EXTENSION_ID_CHROMIUM + "/"};
    }
    return QByteArray::fromStdString(json.dump(2) + "\n");
}

bool isOurs(const QByteArray& content, const QString& hostPath) {
    const nlohmann::json json = nlohmann::json::parse(content.constBegin(), content.constEnd(), nullptr, false);
    return !json.is_discarded() && json.is_object() && namesOurHost(json) && namesHostPath(json, hostPath);
}

Result<void> install(const QString& hostPath) {
    QStringList problems;
    for (const QString& path : paths()) {
        const QFileInfo existing(path);
        // exists() is false for a link whose target is gone, so isSymLink() catches that one.
        // readManifest() then turns down any link, which is thus left alone.
        if (existing.exists() || existing.isSymLink()) {
            // Our host's name with another path is an earlier Orvi's (a build moved, an older package): it is ours to
            // replace. Anything else under that name was put there by someone else.
            const auto json = readManifest(path);
            if (!json || !namesOurHost(*json)) {
                problems << QStringLiteral("left alone, not a manifest of ours: ") + path;
                continue;
            }
        }
        if (auto folder = FileSystem::makePrivateDir(existing.absolutePath()); !folder) {
            problems << folder.error();
            continue;
        }
        if (auto written =
                FileSystem::writeFileAtomically(path, manifest(isFirefoxPath(path), hostPath), kManifestMode);
            !written) {
            problems << written.error();
        }
    }
    // A failure can be partial: with one path of three refused, the other two may well have been
    // written.
    if (!problems.isEmpty()) {
        return Result<void>::fail(problems.join(QStringLiteral("; ")));
    }
    return {};
}

Result<void> remove(const QString& hostPath) {
    QStringList problems;
    for (const QString& path : paths()) {
        const auto json = readManifest(path);
        // A missing or unreadable file is passed over without a problem, so removing twice
        // succeeds. Unlike install(), this also wants the same host path, so another build's
        // manifest stays.
        if (!json || !namesOurHost(*json) || !namesHostPath(*json, hostPath)) {
            continue;
        }
        if (auto removed = FileSystem::removeFile(path); !removed) {
            problems << removed.error();
        }
    }
    if (!problems.isEmpty()) {
        return Result<void>::fail(problems.join(QStringLiteral("; ")));
    }
    return {};
}

} // namespace BrowserHostManifests
