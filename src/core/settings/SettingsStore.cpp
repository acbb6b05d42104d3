#include "SettingsStore.h"

#include "common/Console.h"
#include "common/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {
const Console console(QStringLiteral("SettingsStore"));
constexpr int kIndent = 2;
} // namespace

Result<void> SettingsStore::load() {
    m_values = Json::object();
    Result<void> loaded = readFile();
    m_failure.reset();
    if (!loaded) {
        m_failure = loaded.failure();
    }
    return loaded;
}

Result<void> SettingsStore::readFile() {
    if (!QFileInfo::exists(m_filePath)) {
        return Result<void>::success();
    }
    auto bytes = FileSystem::readFile(m_filePath);
    if (!bytes) {
        return bytes.failure();
    }
    Json parsed = Json::parse(bytes.value().cbegin(), bytes.value().cend(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        m_values = std::move(parsed);
        return Result<void>::success();
    }
    // Writing new values over a file we cannot read would lose every setting in it for good; keep
    // it for whoever wants to recover it and start from the defaults.
    if (auto kept = setAside(); !kept) {
        return kept;
    }
    console.warning(QStringLiteral("the settings file could not be read and was kept as ") + corruptFilePath() +
                    QStringLiteral("; starting from the defaults"));
    return Result<void>::success();
}

const SettingsStore::Json* SettingsStore::find(const QString& key) const {
    const auto it = m_values.find(key.toStdString());
    return it == m_values.end() ? nullptr : &*it;
}

Result<void> SettingsStore::write(const QString& key, Json value) {
    const std::string name = key.toStdString();
    const auto it = m_values.find(name);
    if (it != m_values.end() && *it == value) {
        return Result<void>::success();
    }
    Json next = m_values;
    next[name] = std::move(value);
    if (auto saved = save(next); !saved) {
        return saved;
    }
    m_values = std::move(next);
    notify(key);
    return Result<void>::success();
}

Result<void> SettingsStore::eraseAll() {
    const Json previous = m_values;
    if (auto saved = save(Json::object()); !saved) {
        return saved;
    }
    m_values = Json::object();
    for (const auto& item : previous.items()) {
        notify(QString::fromStdString(item.key()));
    }
    return Result<void>::success();
}

Result<void> SettingsStore::save(const Json& values) const {
    if (m_failure) {
        return *m_failure;
    }
    const std::string text = values.dump(kIndent, ' ', false, Json::error_handler_t::replace);
    // The folder is made by the first write, so reading the settings never creates anything.
    if (auto made = FileSystem::makePrivateDir(QFileInfo(m_filePath).absolutePath()); !made) {
        return made;
    }
    return FileSystem::writeFileAtomically(m_filePath, QByteArray::fromStdString(text), 0600);
}

Result<void> SettingsStore::setAside() const {
    const QString target = corruptFilePath();
    if (std::rename(QFile::encodeName(m_filePath).constData(), QFile::encodeName(target).constData()) != 0) {
        return FileSystem::failure(QStringLiteral("Could not keep the unreadable settings file as"), target, errno);
    }
    return FileSystem::syncDir(QFileInfo(m_filePath).absolutePath());
}

void SettingsStore::notify(const QString& key) const {
    if (m_listener) {
        m_listener(key);
    }
}
