/*
 * Turns a KeePassXC CSV export into an ImportedSource, one entry for each table row. CsvReader
 * parses the bytes and is given the columns to look for; its failure is passed on as it stands.
 * Column positions are looked up once by name, so their order in the file does not matter.
 */
#include "CsvReader.h"
#include "ImportSources.h"

// KeePassXC: "Group","Title","Username","Password","URL","Notes","TOTP","Icon","Last Modified","Created".
Result<ImportedSource> ImportSources::keepassCsv(QByteArrayView bytes) {
    // TOTP, Last Modified and Created are not in this list; they are looked up separately below.
    auto table =
        CsvReader::readWithColumns(bytes,
                                   {QStringLiteral("Group"), QStringLiteral("Title"), QStringLiteral("Username"),
                                    QStringLiteral("Password"), QStringLiteral("URL"), QStringLiteral("Notes")},
                                   QStringLiteral("KeePassXC"));
    if (!table) {
        return table.failure();
    }
    const CsvTable& t = table.value();
    const int group = t.column(u"Group"), title = t.column(u"Title"), user = t.column(u"Username"),
              password = t.column(u"Password"), url = t.column(u"URL"), notes = t.column(u"Notes"),
              totp = t.column(u"TOTP"), modified = t.column(u"Last Modified"), created = t.column(u"Created");
    ImportedSource source{QStringLiteral("keepassxc-csv"), {}, {}};
    for (const CsvTable::Row& row : t.rows) {
        ImportedEntry entry;
        // The export writes the path from the root group down ("Root/Internet"); the root carries nothing.
        QStringList path = t.value(row, group).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // removeFirst() needs a non-empty list, and an empty Group cell gives none.
        // "Root/Internet/Mail" becomes the single tag "Internet/Mail", while "Root" alone leaves
        // no tag.
        if (!path.isEmpty()) {
            path.removeFirst();
        }
        if (!path.isEmpty()) {
            entry.tags.append(path.join(QLatin1Char('/')));
        }
        entry.title = t.value(row, title);
        entry.username = t.value(row, user);
        entry.password = t.value(row, password);
        if (const QString u = t.value(row, url); !u.isEmpty()) {
            entry.urls.append(u);
        }
        entry.notes = t.value(row, notes);
        entry.otp = t.value(row, totp);
        // Text that is not an ISO date gives an invalid QDateTime; the row is still imported.
        entry.updated = QDateTime::fromString(t.value(row, modified), Qt::ISODate);
        entry.created = QDateTime::fromString(t.value(row, created), Qt::ISODate);
        source.entries.push_back(std::move(entry));
    }
    return source;
}
