#pragma once

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <cassert>
#include <optional>
#include <variant>

// An error the node reported, or one the client made for a failure on the way ("local") or anything else
// ("unknown"). Its map text, "{Message: ..., Code: ..., Type: ...}", is what the dialogs show.
struct IpfsErrorResponse {
    QString message;
    qint64 code = 0;
    QString type;

    static inline const QString kLocal = QStringLiteral("local");
    static inline const QString kUnknown = QStringLiteral("unknown");
    static inline const QString kPlainText = QStringLiteral("text/plain error");

    // All three keys required, each of its exact JSON kind.
    static std::optional<IpfsErrorResponse> fromJson(const nlohmann::json& json);
    // The three keys in the order Message, Code, Type.
    nlohmann::ordered_json toJson() const;
    QString mapText() const;

    // What the callers test: a missing MFS path, and a copy onto a name that is taken.
    bool saysDoesNotExist() const { return message.contains(QStringLiteral("does not exist")); }
    bool saysAlreadyHasEntry() const { return message.contains(QStringLiteral("already has entry")); }

    bool operator==(const IpfsErrorResponse&) const = default;
};

// The outcome of a node command: its value, or the error that stopped it. Commands never throw.
template <typename T> class [[nodiscard]] IpfsResult {
public:
    IpfsResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    IpfsResult(IpfsErrorResponse error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    const IpfsErrorResponse& error() const {
        assert(!ok());
        return std::get<1>(m_state);
    }

private:
    std::variant<T, IpfsErrorResponse> m_state;
};

enum class FilesLsEntryType { file, directory };

struct FilesLsEntry {
    QString name;
    // 0 is a file; any other value a directory.
    qint64 type = 0;
    qint64 size = 0;
    QString hash;

    FilesLsEntryType entryType() const { return type == 0 ? FilesLsEntryType::file : FilesLsEntryType::directory; }
    bool isDirectory() const { return entryType() == FilesLsEntryType::directory; }

    static std::optional<FilesLsEntry> fromJson(const nlohmann::json& json);
    bool operator==(const FilesLsEntry&) const = default;
};

struct FilesLsResponse {
    QList<FilesLsEntry> entries;

    // An absent or null "Entries" is an empty listing.
    static std::optional<FilesLsResponse> fromJson(const nlohmann::json& json);
};

struct FilesStatResponse {
    qint64 blocks = 0;
    qint64 cumulativeSize = 0;
    std::optional<QString> hash;
    std::optional<bool> local;
    qint64 size = 0;
    std::optional<qint64> sizeLocal;
    QString type;
    std::optional<bool> withLocality;

    static std::optional<FilesStatResponse> fromJson(const nlohmann::json& json);
};
