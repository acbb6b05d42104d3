/*
 * Imports a 1Password 1PUX archive held in memory. readExportData() opens the zip, counts the
 * attached files and returns the bytes of export.data; onePasswordPux() parses them as JSON and
 * walks accounts, vaults and items, building one entry per item. categoryOf() picks the entry's
 * category first, because templateFieldOf() needs it to place the section fields. Values with no
 * place of their own become extras, and what is not carried is counted and described in the
 * source's losses. A broken archive or an item without an overview fails the import, while
 * accounts, vaults and sections of another shape are passed over.
 */
#include "ImportSources.h"
#include "JsonText.h"

#include "archive/ZipSupport.h"

#include <nlohmann/json.hpp>

#include <QHash>

namespace {

using json = nlohmann::json;
using namespace ZipSupport;

// An export holds export.attributes, export.data and its files; far more entries is not one.
constexpr zip_int64_t kMaxZipEntries = 100000;

using JsonText::text;

// Gives a null QDateTime unless the key holds an integer; a fraction or a number written as text
// does not count. The checks run in this order because operator[] on a const json needs an object
// that has the key.
QDateTime unixTime(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_number_integer()) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(object[key].get<qint64>(), Qt::UTC);
}

// 1Password's category identifiers and the closest of the vault's.
std::optional<OrviItemCategory> categoryOf(const QString& uuid) {
    // Several identifiers may share a category, as "003" and "006" both become notes. An
    // identifier that is not listed gives nullopt, and the caller then leaves the item out and
    // records the loss, so a new one has to be added here to be imported.
    static const QHash<QString, OrviItemCategory> map{{"001", OrviItemCategory::login},
                                                      {"002", OrviItemCategory::cashCard},
                                                      {"003", OrviItemCategory::note},
                                                      {"004", OrviItemCategory::identity},
                                                      {"005", OrviItemCategory::password},
                                                      {"006", OrviItemCategory::note},
                                                      {"100", OrviItemCategory::softwareLicense},
                                                      {"101", OrviItemCategory::bankAccount},
                                                      {"102", OrviItemCategory::database},
                                                      {"103", OrviItemCategory::driversLicense},
                                                      {"104", OrviItemCategory::outdoorLicense},
                                                      {"105", OrviItemCategory::membership},
                                                      {"106", OrviItemCategory::passport},
                                                      {"107", OrviItemCategory::rewardsProgram},
                                                      {"108", OrviItemCategory::socialSecurity},
                                                      {"109", OrviItemCategory::wirelessRouter},
                                                      {"110", OrviItemCategory::server},
                                                      {"111", OrviItemCategory::email},
                                                      {"112", OrviItemCategory::apiCredential},
                                                      {"113", OrviItemCategory::medicalRecord},
                                                      {"114", OrviItemCategory::encryption},
                                                      {"115", OrviItemCategory::cryptoWallet}};
    const auto it = map.find(uuid);
    return it == map.end() ? std::nullopt : std::optional(*it);
}

// Field identifiers of 1Password's templates that have a field of the same meaning in the vault's.
QString templateFieldOf(OrviItemCategory category, const QString& id) {
    // The category picks which table is searched, so the same id can have a place in one category
    // and none in another: "ccnum" gives "card_number" for a cashCard and an empty string for a
    // login. The caller takes an empty string as no match and keeps the field as an extra.
    static const QHash<QString, QString> card{
        {"cardholder", "holder_name"}, {"ccnum", "card_number"}, {"cvv", "cvv"}, {"pin", "pin"},
        {"bank", "issuing_bank"},      {"phoneLocal", "phone"}};
    static const QHash<QString, QString> identity{
        {"firstname", "first_name"},  {"initial", "middle_name"}, {"lastname", "last_name"}, {"company", "company"},
        {"occupation", "occupation"}, {"email", "email"},         {"cellphone", "mobile"},   {"defphone", "phone"}};
    static const QHash<QString, QString> common{
        {"username", "username"},         {"password", "password"},
        {"hostname", "server"},           {"port", "port"},
        {"database", "database"},         {"sid", "sid"},
        {"reg_code", "license_key"},      {"product_version", "version"},
        {"network_name", "network_name"}, {"wireless_password", "network_password"}};
    if (category == OrviItemCategory::cashCard) {
        return card.value(id);
    }
    if (category == OrviItemCategory::identity) {
        return identity.value(id);
    }
    return common.value(id);
}

// Returns the unpacked export.data and adds the number of attached files to *files, which the
// caller must have set to a starting value. The count may have been raised even when the call
// fails later on.
Result<QByteArray> readExportData(QByteArrayView bytes, int* files) {
    using R = Result<QByteArray>;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. The archive reads straight from the caller's
    // bytes, so they must stay alive until it is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return R::fail(QStringLiteral("the archive cannot be read"));
    }
    ZipPtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // A failed open leaves the source with the caller, so it is freed here; after a successful
        // open the archive owns it, and freeing it again would be a double free.
        zip_source_free(source);
        // Copied into a QString before zip_error_fini(), since the text belongs to the error
        // object.
        const QString message = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return R::fail(QStringLiteral("the archive cannot be read: ") + message);
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > kMaxZipEntries) {
        return R::fail(QStringLiteral("the archive holds more than %1 entries").arg(kMaxZipEntries));
    }
    std::optional<zip_uint64_t> data;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        // zip_get_name() can return null; the empty string used then matches neither test below.
        const QString entry = name ? QString::fromUtf8(name) : QString();
        if (entry == u"export.data") {
            // The loop goes on after a match because the attached files still have to be counted.
            // If the name occurs twice, the later index is used.
            data = zip_uint64_t(i);
        } else if (entry.startsWith(u"files/") && !entry.endsWith(u'/')) {
            ++*files;
        }
    }
    if (!data) {
        return R::fail(QStringLiteral("entry \"export.data\": missing, so this is not a 1Password export"));
    }
    // Declared after the archive and so destroyed before it, on the early returns as well.
    ZipFilePtr file(zip_fopen_index(archive.get(), *data, 0));
    if (!file) {
        return R::fail(QStringLiteral("entry \"export.data\": ") + zipErrorText(archive.get()));
    }
    // Read to its end, not to the size it declares, which a crafted archive can fake.
    QByteArray content;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    for (;;) {
        // Returns the bytes read, which may be fewer than asked for; zero means the end and a
        // negative number an error, so the three cases are told apart before anything is appended.
        const zip_int64_t n = zip_fread(file.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0) {
            return R::fail(QStringLiteral("entry \"export.data\": ") +
                           QString::fromUtf8(zip_file_strerror(file.get())));
        }
        if (n == 0) {
            return content;
        }
        // Tested before the append, so content does not grow past the limit; exactly kMaxFileBytes
        // still passes.
        if (content.size() + n > ImportLimits::kMaxFileBytes) {
            return R::fail(
                QStringLiteral("entry \"export.data\": larger than %1 bytes").arg(ImportLimits::kMaxFileBytes));
        }
        content.append(chunk.constData(), qsizetype(n));
    }
}

} // namespace

// 1Password's 1PUX: a zip whose export.data is {"accounts": [{"vaults": [{"attrs": {"name"}, "items": [...]}]}]}.
Result<ImportedSource> ImportSources::onePasswordPux(QByteArrayView bytes) {
    using R = Result<ImportedSource>;
    int files = 0;
    auto data = readExportData(bytes, &files);
    if (!data) {
        return data.failure();
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next line tests for.
    const json root = json::parse(data.value().begin(), data.value().end(), nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("accounts") || !root["accounts"].is_array()) {
        return R::fail(QStringLiteral("entry \"export.data\": not a JSON object with a list \"accounts\""));
    }
    ImportedSource source{QStringLiteral("1pux"), {}, {}};
    if (files) {
        source.losses.attachments += files;
        source.losses.lines.append(QStringLiteral("%1 attached files are not carried").arg(files));
    }
    // Counts items across all vaults and accounts, including those left out, so "item 7" in a
    // message is the seventh item met in the export.
    int index = 0;
    for (const json& account : root["accounts"]) {
        if (!account.is_object() || !account.contains("vaults") || !account["vaults"].is_array()) {
            continue;
        }
        for (const json& vault : account["vaults"]) {
            // contains() is false for a value that is not an object, so this may come before the
            // is_object() test below.
            const QString vaultName = vault.contains("attrs") ? text(vault["attrs"], "name") : QString();
            if (!vault.is_object() || !vault.contains("items") || !vault["items"].is_array()) {
                continue;
            }
            for (const json& item : vault["items"]) {
                ++index;
                const QString where = QStringLiteral("item %1").arg(index);
                // Unlike a vault of the wrong shape, an item without an overview fails the whole
                // import, and the message names its position.
                if (!item.is_object() || !item.contains("overview") || !item["overview"].is_object()) {
                    return importFailure(where, QStringLiteral("field \"overview\" is missing or not an object"));
                }
                if (qsizetype(source.entries.size()) >= ImportLimits::kMaxEntries) {
                    return R::fail(QStringLiteral("more than %1 entries").arg(ImportLimits::kMaxEntries));
                }
                const json& overview = item["overview"];
                // An empty object stands in for missing details, so the contains() tests below
                // need no special case. This is a copy, and the references taken from it stay
                // valid until the end of this item.
                const json details = item.contains("details") ? item["details"] : json::object();
                ImportedEntry entry;
                entry.title = text(overview, "title");
                // Both values go in through one arg() call, which does not search inserted text
                // again, so a title containing "%2" stays as it is. Item 3 titled "Bank" gives:
                // item 3 ("Bank").
                const QString named = QStringLiteral("%1 (\"%2\")").arg(where, entry.title);
                const auto category = categoryOf(text(item, "categoryUuid"));
                if (!category) {
                    source.losses.other += 1;
                    source.losses.lines.append(
                        QStringLiteral("%1: category %2 has no place in the vault; it is left out")
                            .arg(named, text(item, "categoryUuid")));
                    continue;
                }
                entry.category = *category;
                entry.favorite = JsonText::integer(item, "favIndex", 0) != 0;
                entry.created = unixTime(item, "createdAt");
                entry.updated = unixTime(item, "updatedAt");
                if (!vaultName.isEmpty()) {
                    entry.tags.append(vaultName);
                }
                if (overview.contains("tags") && overview["tags"].is_array()) {
                    for (const json& tag : overview["tags"]) {
                        if (tag.is_string()) {
                            entry.tags.append(QString::fromStdString(tag.get<std::string>()));
                        }
                    }
                }
                // The main URL goes in first and the list then adds only those not yet there: a
                // main URL A with the list A, B gives A, B.
                if (const QString url = text(overview, "url"); !url.isEmpty()) {
                    entry.urls.append(url);
                }
                if (overview.contains("urls") && overview["urls"].is_array()) {
                    for (const json& url : overview["urls"]) {
                        const QString u = text(url, "url");
                        if (!u.isEmpty() && !entry.urls.contains(u)) {
                            entry.urls.append(u);
                        }
                    }
                }
                entry.notes = text(details, "notesPlain");
                // Set before the login fields are read, so a password found here wins and a login
                // field designated "password" then becomes an extra.
                entry.password = text(details, "password");
                if (details.contains("loginFields") && details["loginFields"].is_array()) {
                    for (const json& field : details["loginFields"]) {
                        const QString designation = text(field, "designation");
                        const QString value = text(field, "value");
                        // The first non-empty value for each designation is taken. A second
                        // username fails the isEmpty() test, falls through to the last branch and
                        // is kept as an extra.
                        if (designation == u"username" && entry.username.isEmpty()) {
                            entry.username = value;
                        } else if (designation == u"password" && entry.password.isEmpty()) {
                            entry.password = value;
                        } else if (!value.isEmpty()) {
                            entry.extras.push_back({text(field, "name"), value, text(field, "fieldType") == u"P"});
                        }
                    }
                }
                if (details.contains("sections") && details["sections"].is_array()) {
                    for (const json& section : details["sections"]) {
                        if (!section.is_object() || !section.contains("fields") || !section["fields"].is_array()) {
                            continue;
                        }
                        for (const json& field : section["fields"]) {
                            // A section value is an object whose key names its kind, as in
                            // {"concealed": "1234"}. An empty one has no first member, and reading
                            // through cbegin() would then be undefined.
                            if (!field.is_object() || !field.contains("value") || !field["value"].is_object() ||
                                field["value"].empty()) {
                                continue;
                            }
                            // The object's own iterator: a binding to what items() yields would outlive it.
                            const auto first = field["value"].cbegin();
                            // For {"concealed": "1234"} the kind is "concealed" and the shown text
                            // "1234". The kind decides below whether the value is a one-time
                            // password, hidden or a URL.
                            const std::string kind = first.key();
                            const json& value = first.value();
                            QString shown;
                            if (value.is_string()) {
                                shown = QString::fromStdString(value.get<std::string>());
                            } else if (value.is_number() || value.is_boolean()) {
                                shown = QString::fromStdString(value.dump());
                            } else if (kind == "email") {
                                shown = text(value, "email_address");
                            } else if (value.is_object() || value.is_array()) {
                                shown = QString::fromStdString(value.dump());
                            }
                            // A null value matches none of the branches above and ends here with
                            // the empty strings.
                            if (shown.isEmpty()) {
                                continue;
                            }
                            // Only the first one-time password fills otp; a further one goes on to
                            // the template lookup and, without a match there, becomes an extra.
                            if (kind == "totp" && entry.otp.isEmpty()) {
                                entry.otp = shown;
                                continue;
                            }
                            const QString id = text(field, "id");
                            if (const QString known = templateFieldOf(entry.category, id); !known.isEmpty()) {
                                // Username and password have their own members in the entry and
                                // are filled only while empty, so values from the details or login
                                // fields stay. Later ones, like the other template fields, go into
                                // known under the vault's name for them.
                                if (known == u"username" && entry.username.isEmpty()) {
                                    entry.username = shown;
                                } else if (known == u"password" && entry.password.isEmpty()) {
                                    entry.password = shown;
                                } else {
                                    entry.known.emplace_back(known, shown);
                                }
                                continue;
                            }
                            const QString title = text(field, "title");
                            // The field's id serves as the label when it has no title. The two
                            // flags mark the value as hidden and as a URL.
                            entry.extras.push_back(
                                {title.isEmpty() ? id : title, shown, kind == "concealed", kind == "url"});
                        }
                    }
                }
                if (details.contains("passwordHistory") && details["passwordHistory"].is_array() &&
                    !details["passwordHistory"].empty()) {
                    // Adds the number of old passwords, not one per item: an item with three
                    // raises the total by 3 but adds a single line.
                    source.losses.history += int(details["passwordHistory"].size());
                    source.losses.lines.append(QStringLiteral("%1: %2 earlier passwords are not carried")
                                                   .arg(named)
                                                   .arg(details["passwordHistory"].size()));
                }
                if (details.contains("passkey")) {
                    source.losses.passkeys += 1;
                    source.losses.lines.append(QStringLiteral("%1: its passkey is not carried").arg(named));
                }
                // Reached only by items with a known category. The entry is moved from here, so
                // anything that reads it has to come earlier.
                source.entries.push_back(std::move(entry));
            }
        }
    }
    return source;
}
