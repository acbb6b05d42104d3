/*
 * Reads the password exports of Chrome and Firefox, each into an ImportedSource with one entry for
 * each row. Both functions check the table's columns, look up the positions once and then map the
 * rows; they share titleOf, which makes a title from the site's address. Firefox rows also carry
 * times, and a malformed one fails the whole import.
 */
#include "CsvReader.h"
#include "ImportSources.h"

#include <QUrl>

namespace {

// QUrl finds no host in text without a scheme, such as "localhost/login"; the text itself is then
// the title. An empty address gives an empty title.
QString titleOf(const QString& url) {
    const QString host = QUrl(url).host();
    return host.isEmpty() ? url : host;
}

} // namespace

// Chrome and Chromium: name,url,username,password[,note].
Result<ImportedSource> ImportSources::chromeCsv(QByteArrayView bytes) {
    // The optional note column is left out of this list, though it is looked up below.
    auto table = CsvReader::readWithColumns(
        bytes, {QStringLiteral("name"), QStringLiteral("url"), QStringLiteral("username"), QStringLiteral("password")},
        QStringLiteral("Chrome"));
    if (!table) {
        return table.failure();
    }
    const CsvTable& t = table.value();
    const int name = t.column(u"name"), url = t.column(u"url"), user = t.column(u"username"),
              password = t.column(u"password"), note = t.column(u"note");
    ImportedSource source{QStringLiteral("chrome-csv"), {}, {}};
    for (const CsvTable::Row& row : t.rows) {
        ImportedEntry entry;
        entry.title = t.value(row, name);
        const QString address = t.value(row, url);
        if (entry.title.isEmpty()) {
            entry.title = titleOf(address);
        }
        if (!address.isEmpty()) {
            entry.urls.append(address);
        }
        entry.username = t.value(row, user);
        entry.password = t.value(row, password);
        entry.notes = t.value(row, note);
        source.entries.push_back(std::move(entry));
    }
    return source;
}

// Firefox: "url","username","password","httpRealm","formActionOrigin","guid","timeCreated","timeLastUsed",
// "timePasswordChanged", times in milliseconds since 1970.
Result<ImportedSource> ImportSources::firefoxCsv(QByteArrayView bytes) {
    auto table = CsvReader::readWithColumns(
        bytes, {QStringLiteral("url"), QStringLiteral("username"), QStringLiteral("password")},
        QStringLiteral("Firefox"));
    if (!table) {
        return table.failure();
    }
    const CsvTable& t = table.value();
    const int url = t.column(u"url"), user = t.column(u"username"), password = t.column(u"password"),
              realm = t.column(u"httpRealm"), created = t.column(u"timeCreated"),
              changed = t.column(u"timePasswordChanged");
    ImportedSource source{QStringLiteral("firefox-csv"), {}, {}};
    // An empty cell succeeds with a null QDateTime, while text that is not a whole number, or is
    // negative, fails with the line and column name. For example, 86400000 is the start of the
    // second day of 1970, in UTC.
    const auto time = [&](const CsvTable::Row& row, int column, const char* name) -> Result<QDateTime> {
        const QString text = t.value(row, column);
        if (text.isEmpty()) {
            return QDateTime();
        }
        bool ok = false;
        const qint64 ms = text.toLongLong(&ok);
        if (!ok || ms < 0) {
            return Result<QDateTime>::fail(QStringLiteral("line %1: %2 is not a time in milliseconds: %3")
                                               .arg(row.line)
                                               .arg(QLatin1String(name), text.left(40)));
        }
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    };
    for (const CsvTable::Row& row : t.rows) {
        ImportedEntry entry;
        const QString address = t.value(row, url);
        // The columns read here include no name, so the title comes from the address alone.
        entry.title = titleOf(address);
        if (!address.isEmpty()) {
            entry.urls.append(address);
        }
        entry.username = t.value(row, user);
        entry.password = t.value(row, password);
        if (const QString r = t.value(row, realm); !r.isEmpty()) {
            entry.extras.push_back({QStringLiteral("HTTP realm"), r});
        }
        // Both times are parsed before either is checked; if both are bad, the failure names
        // timeCreated.
        auto c = time(row, created, "timeCreated");
        auto u = time(row, changed, "timePasswordChanged");
        if (!c) {
            return c.failure();
        }
        if (!u) {
            return u.failure();
        }
        entry.created = c.value();
        // The time of the last password change stands for the entry's last update; timeLastUsed is
        // not read.
        entry.updated = u.value();
        source.entries.push_back(std::move(entry));
    }
    return source;
}
