/*
 * Turns a 1Password CSV export into an ImportedSource, one entry for each table row. CsvReader
 * parses the bytes and its failure is passed on; columns are then found by name, so their order
 * does not matter.
 */
#include "CsvReader.h"
#include "ImportSources.h"

// 1Password: Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes; tags separated by ";".
Result<ImportedSource> ImportSources::onePasswordCsv(QByteArrayView bytes) {
    // OTPAuth, Favorite, Tags and Notes are not in this list; they are looked up separately below.
    auto table = CsvReader::readWithColumns(
        bytes, {QStringLiteral("Title"), QStringLiteral("Url"), QStringLiteral("Username"), QStringLiteral("Password")},
        QStringLiteral("1Password"));
    if (!table) {
        return table.failure();
    }
    const CsvTable& t = table.value();
    const int title = t.column(u"Title"), url = t.column(u"Url"), user = t.column(u"Username"),
              password = t.column(u"Password"), otp = t.column(u"OTPAuth"), favorite = t.column(u"Favorite"),
              tags = t.column(u"Tags"), notes = t.column(u"Notes");
    ImportedSource source{QStringLiteral("1password-csv"), {}, {}};
    for (const CsvTable::Row& row : t.rows) {
        ImportedEntry entry;
        entry.title = t.value(row, title);
        if (const QString u = t.value(row, url); !u.isEmpty()) {
            entry.urls.append(u);
        }
        entry.username = t.value(row, user);
        entry.password = t.value(row, password);
        entry.otp = t.value(row, otp);
        // Lowercased first, so "TRUE", "True" and "1" make a favorite, and other text, such as
        // "yes", does not.
        const QString fav = t.value(row, favorite).toLower();
        entry.favorite = fav == u"true" || fav == u"1";
        // Empty pieces are dropped and spaces trimmed: "work; home;" gives "work" and "home".
        for (const QString& tag : t.value(row, tags).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            entry.tags.append(tag.trimmed());
        }
        entry.notes = t.value(row, notes);
        source.entries.push_back(std::move(entry));
    }
    return source;
}
