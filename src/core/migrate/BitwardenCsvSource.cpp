/*
 * Maps a Bitwarden CSV export to one ImportedSource, with one entry for each row in file order.
 * The table is read and its columns checked first, the column positions are looked up once, and
 * then each row is converted on its own. A row of an unknown type ends the whole import with a
 * failure, so the caller gets the full list or none of it.
 */
#include "CsvReader.h"
#include "ImportSources.h"

// Bitwarden: folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp.
// Only logins and notes are written to this form; custom fields are "name: value" lines.
Result<ImportedSource> ImportSources::bitwardenCsv(QByteArrayView bytes) {
    auto table = CsvReader::readWithColumns(bytes,
                                            {QStringLiteral("folder"), QStringLiteral("favorite"),
                                             QStringLiteral("type"), QStringLiteral("name"),
                                             QStringLiteral("login_uri"), QStringLiteral("login_password")},
                                            QStringLiteral("Bitwarden"));
    if (!table) {
        return table.failure();
    }
    const CsvTable& t = table.value();
    const int folder = t.column(u"folder"), favorite = t.column(u"favorite"), type = t.column(u"type"),
              name = t.column(u"name"), notes = t.column(u"notes"), fields = t.column(u"fields"),
              uri = t.column(u"login_uri"), user = t.column(u"login_username"), password = t.column(u"login_password"),
              totp = t.column(u"login_totp");
    ImportedSource source{QStringLiteral("bitwarden-csv"), {}, {}};
    for (const CsvTable::Row& row : t.rows) {
        ImportedEntry entry;
        const QString kind = t.value(row, type);
        // A login row and a row with an empty type both keep the entry's default category.
        if (kind == u"note") {
            entry.category = OrviItemCategory::note;
        } else if (kind != u"login" && !kind.isEmpty()) {
            return Result<ImportedSource>::fail(
                QStringLiteral("line %1: type \"%2\" is neither login nor note").arg(row.line).arg(kind.left(40)));
        }
        if (const QString f = t.value(row, folder); !f.isEmpty()) {
            entry.tags.append(f);
        }
        // Exactly "1" marks a favorite; an empty cell or "true" does not.
        entry.favorite = t.value(row, favorite) == u"1";
        entry.title = t.value(row, name);
        entry.notes = t.value(row, notes);
        entry.username = t.value(row, user);
        entry.password = t.value(row, password);
        entry.otp = t.value(row, totp);
        // One cell can hold several addresses: "one, two" gives "one" and "two", as the blank
        // after the comma is trimmed.
        for (const QString& u : t.value(row, uri).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            entry.urls.append(u.trimmed());
        }
        for (const QString& line : t.value(row, fields).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The first ": " splits the line, so "PIN: a: b" becomes the name "PIN" with the value
            // "a: b".
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            if (colon < 0) {
                entry.extras.push_back({QStringLiteral("Field"), line});
            } else {
                entry.extras.push_back({line.left(colon), line.mid(colon + 2)});
            }
        }
        source.entries.push_back(std::move(entry));
    }
    return source;
}
