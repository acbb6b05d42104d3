#pragma once

#include "common/Result.h"
#include "records/OrviEnums.h"

#include <QDateTime>
#include <QStringList>

#include <vector>

// One value of a source entry that is not one of the entry's common parts, under the source's own name for it.
struct ImportedValue {
    QString name;
    QString value;
    bool hidden = false; // protected, concealed or hidden in the source: it goes to a password field
    bool url = false;
};

// One entry of a source as read, before it becomes an item: the parts every source shares, then the values of the
// category's template by field identifier, then everything else.
struct ImportedEntry {
    OrviItemCategory category = OrviItemCategory::login;
    QString title;
    QString username;
    QString password;
    QStringList urls;
    QString notes;
    // A bare base32 secret or an otpauth:// URI.
    QString otp;
    QStringList tags;
    bool favorite = false;
    QDateTime created;
    QDateTime updated;
    // Template field identifier -> value, for the categories whose parts the source names (cards, identities...).
    std::vector<std::pair<QString, QString>> known;
    std::vector<ImportedValue> extras;
};

// What a source holds that an item cannot carry, counted, with a line per entry that loses something.
struct ImportLosses {
    int attachments = 0;
    int customIcons = 0;
    int history = 0;
    int passkeys = 0;
    int other = 0;
    QStringList lines;

    bool any() const { return attachments || customIcons || history || passkeys || other; }
};

struct ImportedSource {
    QString format; // the name the source was read as
    std::vector<ImportedEntry> entries;
    ImportLosses losses;
};

// Bounds on every source, checked before the work they would cost.
namespace ImportLimits {
constexpr qsizetype kMaxFileBytes = qsizetype(64) << 20;
constexpr qsizetype kMaxEntries = 100000;
constexpr qsizetype kMaxValueBytes = qsizetype(1) << 20;
constexpr int kMaxGroupDepth = 64;
} // namespace ImportLimits

// A source's parse failure, naming where.
inline Failure importFailure(const QString& where, const QString& what) {
    return Failure{where + QStringLiteral(": ") + what};
}
