#pragma once

#include "common/Result.h"

#include <QCoroTask>

#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// One JSON object kept in one file. A write changes memory and the file together: it returns only once
// the file holds the new object durably, and a failed write leaves both as they were. Keys keep the
// order in which they were first written; keys this version does not know are kept as they are.
class SettingsStore {
public:
    using Json = nlohmann::ordered_json;
    using ChangeListener = std::function<void(const QString& key)>;

    static constexpr const char* kCorruptSuffix = ".corrupt";

    explicit SettingsStore(QString filePath);
    ~SettingsStore();

    const QString& filePath() const { return m_filePath; }
    QString corruptFilePath() const { return m_filePath + QLatin1String(kCorruptSuffix); }

    // Reads the file. A file that cannot be parsed as a JSON object is renamed to corruptFilePath() and
    // the store starts empty; it is never overwritten. Fails if the file cannot be read or set aside;
    // until a load succeeds every write is refused with that failure.
    Result<void> load();
    // Refuses the store: every write fails with this failure, so nothing replaces a file not read.
    void disable(Failure failure) { m_failure = std::move(failure); }

    // The stored value, or null when the key was never written.
    const Json* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
    Result<void> write(const QString& key, Json value);
    // write, with the file written and synced on a worker while the calling thread goes on: the value reads back at
    // once, and the task ends once it is durable. A write made meanwhile carries it into the file too, and one to
    // the same key replaces it. On failure the key reads as it did before.
    QCoro::Task<Result<void>> writeInBackground(QString key, Json value);
    Result<void> eraseAll();

    // Called after each write that changed a key's stored value.
    void setChangeListener(ChangeListener listener) { m_listener = std::move(listener); }

private:
    // The file's writer, shared with the workers: file writes one at a time, and never an older content over a
    // newer one.
    struct Writer;
    struct Pending {
        Json value;
        quint64 generation = 0;
    };

    Result<void> readFile();
    Result<void> save(const Json& values);
    // The stored values with the background writes not yet durable laid over them.
    Json withPending(Json values) const;
    Result<void> setAside() const;
    void notify(const QString& key) const;

    QString m_filePath;
    Json m_values = Json::object();
    ChangeListener m_listener;
    std::shared_ptr<Writer> m_writer;
    quint64 m_generation = 0;
    std::map<std::string, Pending> m_pending;
    // Only this store holds it: a background write that ends after the store is gone finds it expired.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    std::optional<Failure> m_failure = Failure{QStringLiteral("The settings have not been read yet.")};
};
