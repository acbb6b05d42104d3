#include "SettingsStore.h"

#include "common/Console.h"
#include "common/FileSystem.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {
const Console console(QStringLiteral("SettingsStore"));
constexpr int kIndent = 2;
} // namespace

struct SettingsStore::Writer {
    std::mutex mutex;
    quint64 written = 0; // the generation the file holds

    // Any thread. A content older than the file's is not written: the newer one holds its change.
    Result<void> write(const QString& path, const std::string& text, quint64 generation) {
        const std::lock_guard lock(mutex);
        if (generation < written) {
            return Result<void>::success();
        }
        // The folder is made by the first write, so reading the settings never creates anything.
        if (auto made = FileSystem::makePrivateDir(QFileInfo(path).absolutePath()); !made) {
            return made;
        }
        if (auto saved = FileSystem::writeFileAtomically(path, QByteArray::fromStdString(text), 0600); !saved) {
            return saved;
        }
        written = generation;
        return Result<void>::success();
    }
};

SettingsStore::SettingsStore(QString filePath)
    : m_filePath(std::move(filePath)), m_writer(std::make_shared<Writer>()) {}

SettingsStore::~SettingsStore() = default;

Result<void> SettingsStore::load() {
    m_values = Json::object();
    m_pending.clear();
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
    const std::string name = key.toStdString();
    if (const auto pending = m_pending.find(name); pending != m_pending.end()) {
        return &pending->second.value;
    }
    const auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &*it;
}

SettingsStore::Json SettingsStore::withPending(Json values) const {
    for (const auto& [name, pending] : m_pending) {
        values[name] = pending.value;
    }
    return values;
}

Result<void> SettingsStore::write(const QString& key, Json value) {
    const std::string name = key.toStdString();
    if (const Json* stored = find(key); stored && *stored == value && !m_pending.count(name)) {
        return Result<void>::success();
    }
    Json next = m_values;
    next[name] = std::move(value);
    // The file gets the background writes still on their way as well, so it never goes back on one.
    Json file = withPending(next);
    file[name] = next[name];
    if (auto saved = save(file); !saved) {
        return saved;
    }
    m_values = std::move(next);
    m_pending.erase(name); // replaced by a newer value
    notify(key);
    return Result<void>::success();
}

QCoro::Task<Result<void>> SettingsStore::writeInBackground(QString key, Json value) {
    if (m_failure) {
        co_return *m_failure;
    }
    const std::string name = key.toStdString();
    if (const Json* stored = find(key); stored && *stored == value) {
        co_return Result<void>::success();
    }
    const quint64 generation = ++m_generation;
    m_pending[name] = Pending{value, generation};
    notify(key);
    const std::string text = withPending(m_values).dump(kIndent, ' ', false, Json::error_handler_t::replace);
    // Held by the worker, so a store gone meanwhile only loses its memory, never half a file.
    QFuture<Result<void>> writing = QtConcurrent::run(
        [writer = m_writer, path = m_filePath, text, generation] { return writer->write(path, text, generation); });
    const std::weak_ptr<const bool> alive = m_alive;
    Result<void> written = co_await writing;
    if (alive.expired()) {
        co_return written; // the store is gone; the file is as the worker left it
    }
    const auto pending = m_pending.find(name);
    if (pending == m_pending.end() || pending->second.generation != generation) {
        co_return written; // a later write replaced the value, or the store was read or erased again
    }
    if (written) {
        m_values[name] = std::move(pending->second.value);
    }
    m_pending.erase(pending);
    if (!written) {
        notify(key); // back to the value before
    }
    co_return written;
}

Result<void> SettingsStore::eraseAll() {
    const Json previous = withPending(m_values);
    if (auto saved = save(Json::object()); !saved) {
        return saved;
    }
    m_values = Json::object();
    m_pending.clear();
    for (const auto& item : previous.items()) {
        notify(QString::fromStdString(item.key()));
    }
    return Result<void>::success();
}

Result<void> SettingsStore::save(const Json& values) {
    if (m_failure) {
        return *m_failure;
    }
    const std::string text = values.dump(kIndent, ' ', false, Json::error_handler_t::replace);
    return m_writer->write(m_filePath, text, ++m_generation);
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
