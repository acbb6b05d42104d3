/*
 * Converts Bitwarden's JSON export into entries plus a tally of what could not be carried over.
 * The root object is checked first, then the folder names are collected, because items refer to
 * folders by id only. Each item then fills the fields common to all types, passes through a switch
 * for its own type, and ends with the custom fields and the loss counts. A structural error in an
 * item fails the whole import, whereas an unsupported type or a dropped passkey, password history
 * or attachment is only recorded in the losses.
 */
#include "ImportSources.h"
#include "JsonText.h"

#include <nlohmann/json.hpp>

#include <map>

namespace {

using json = nlohmann::json;

using JsonText::text;

// Text that is not an ISO 8601 date gives an invalid QDateTime, not a failure, so a bad date does
// not stop the import.
QDateTime time(const json& object, const char* key) {
    return QDateTime::fromString(text(object, key), Qt::ISODateWithMs);
}

} // namespace

// Bitwarden's unencrypted JSON export: {"encrypted": false, "folders": [...], "items": [...]}; item types 1 login,
// 2 secure note, 3 card, 4 identity, 5 SSH key.
Result<ImportedSource> ImportSources::bitwardenJson(QByteArrayView bytes) {
    using R = Result<ImportedSource>;
    // The last argument turns exceptions off: malformed JSON comes back as a discarded value,
    // which the next check turns into a failure.
    json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return R::fail(QStringLiteral("the file is not a JSON object"));
    }
    // Checked before the items, so that an encrypted export is answered with advice on how to
    // export it again and not with a complaint about its items.
    if (JsonText::flag(root, "encrypted")) {
        return R::fail(QStringLiteral("this Bitwarden export is encrypted with a password; export it unencrypted "
                                      "(File format: .json) and import that file"));
    }
    const auto items = root.find("items");
    if (items == root.end() || !items->is_array()) {
        return R::fail(QStringLiteral("field \"items\": missing or not a list"));
    }
    // The limit is applied before any entry is built, so an oversized list costs no more than its
    // parsing.
    if (qsizetype(items->size()) > ImportLimits::kMaxEntries) {
        return R::fail(QStringLiteral("field \"items\": more than %1 entries").arg(ImportLimits::kMaxEntries));
    }
    // Folder id to folder name. Without a folder list the map stays empty and entries merely get
    // no folder tag; if an id occurs twice, the later name wins.
    std::map<QString, QString> folders;
    if (const auto f = root.find("folders"); f != root.end() && f->is_array()) {
        for (const json& folder : *f) {
            folders[text(folder, "id")] = text(folder, "name");
        }
    }
    ImportedSource source{QStringLiteral("bitwarden-json"), {}, {}};
    int index = 0;
    for (const json& item : *items) {
        // Raised before any check, so messages count items from 1 and skipped items keep their
        // number.
        ++index;
        const QString where = QStringLiteral("item %1").arg(index);
        if (!item.is_object()) {
            return importFailure(where, QStringLiteral("not an object"));
        }
        // Every later get<int>() on the type relies on this check. A number written as 1.0 is a
        // floating-point value to the parser and is refused too.
        const auto type = item.find("type");
        if (type == item.end() || !type->is_number_integer()) {
            return importFailure(where, QStringLiteral("field \"type\" is missing or not a number"));
        }
        ImportedEntry entry;
        entry.title = text(item, "name");
        // The label for loss messages: the third item, titled Mail, reads item 3 ("Mail"), and an
        // untitled one just item 3.
        const QString named = entry.title.isEmpty() ? where : QStringLiteral("%1 (\"%2\")").arg(where, entry.title);
        entry.notes = text(item, "notes");
        entry.favorite = JsonText::flag(item, "favorite");
        entry.created = time(item, "creationDate");
        entry.updated = time(item, "revisionDate");
        if (const QString folderId = text(item, "folderId"); !folderId.isEmpty()) {
            // An id that is not in the map, or a folder with an empty name, adds no tag and is not
            // an error.
            if (const auto it = folders.find(folderId); it != folders.end() && !it->second.isEmpty()) {
                entry.tags.append(it->second);
            }
        }
        switch (type->get<int>()) {
        case 1: {
            // An item without this object yields a JSON null. The conditional produces a
            // temporary, which the const reference keeps alive until the end of the case.
            const json& login = item.contains("login") ? item["login"] : json();
            entry.username = text(login, "username");
            entry.password = text(login, "password");
            entry.otp = text(login, "totp");
            if (login.is_object() && login.contains("uris") && login["uris"].is_array()) {
                for (const json& uri : login["uris"]) {
                    if (const QString u = text(uri, "uri"); !u.isEmpty()) {
                        entry.urls.append(u);
                    }
                }
            }
            // is_object() has to come first, since indexing a const null by key is an error. Two
            // passkeys add 2 to the count but only one line to the report.
            if (login.is_object() && login.contains("fido2Credentials") && login["fido2Credentials"].is_array() &&
                !login["fido2Credentials"].empty()) {
                source.losses.passkeys += int(login["fido2Credentials"].size());
                source.losses.lines.append(QStringLiteral("%1: its passkey is not carried").arg(named));
            }
            break;
        }
        // The note's text was already taken from the common "notes" field, so only the category is
        // left to set.
        case 2:
            entry.category = OrviItemCategory::note;
            break;
        case 3: {
            entry.category = OrviItemCategory::cashCard;
            const json& card = item.contains("card") ? item["card"] : json();
            entry.known = {{QStringLiteral("holder_name"), text(card, "cardholderName")},
                           {QStringLiteral("card_number"), text(card, "number")},
                           {QStringLiteral("cvv"), text(card, "code")}};
            const QString month = text(card, "expMonth"), year = text(card, "expYear");
            // One half is enough to keep the expiry: month 4 and year 2030 give "4/2030", a year
            // alone gives "/2030".
            if (!month.isEmpty() || !year.isEmpty()) {
                entry.extras.push_back({QStringLiteral("Expiry"), month + QLatin1Char('/') + year});
            }
            if (const QString brand = text(card, "brand"); !brand.isEmpty()) {
                entry.extras.push_back({QStringLiteral("Brand"), brand});
            }
            break;
        }
        case 4: {
            entry.category = OrviItemCategory::identity;
            const json& id = item.contains("identity") ? item["identity"] : json();
            entry.known = {{QStringLiteral("first_name"), text(id, "firstName")},
                           {QStringLiteral("middle_name"), text(id, "middleName")},
                           {QStringLiteral("last_name"), text(id, "lastName")},
                           {QStringLiteral("company"), text(id, "company")},
                           {QStringLiteral("email"), text(id, "email")},
                           {QStringLiteral("phone"), text(id, "phone")}};
            // Identity fields that go into the extras under a readable label, in this order, and
            // only when they are filled in.
            static const std::pair<const char*, const char*> rest[] = {{"title", "Title"},
                                                                       {"address1", "Address 1"},
                                                                       {"address2", "Address 2"},
                                                                       {"address3", "Address 3"},
                                                                       {"city", "City"},
                                                                       {"state", "State"},
                                                                       {"postalCode", "Postal code"},
                                                                       {"country", "Country"},
                                                                       {"ssn", "Social security number"},
                                                                       {"username", "Username"},
                                                                       {"passportNumber", "Passport number"},
                                                                       {"licenseNumber", "License number"}};
            for (const auto& [key, label] : rest) {
                if (const QString v = text(id, key); !v.isEmpty()) {
                    // The third value is true for the social security number alone, the same mark
                    // that a hidden custom field gets below. Comparing with a string_view compares
                    // the characters, not the pointers.
                    entry.extras.push_back({QString::fromLatin1(label), v, key == std::string_view("ssn")});
                }
            }
            break;
        }
        // Any other type, such as an SSH key (5), is counted and reported. The continue goes on
        // with the next item of the loop, so this item's custom fields, history and attachments
        // are neither read nor counted.
        default:
            source.losses.other += 1;
            source.losses.lines.append(QStringLiteral("%1: type %2 has no place in the vault; it is left out")
                                           .arg(named)
                                           .arg(type->get<int>()));
            continue;
        }
        // Reached by all four supported types. Custom fields are appended after the extras that
        // the switch made, so those keep their place at the front.
        if (const auto fields = item.find("fields"); fields != item.end() && fields->is_array()) {
            for (const json& field : *fields) {
                // Field types: 0 text, 1 hidden, 2 boolean, 3 linked.
                entry.extras.push_back(
                    {text(field, "name"), text(field, "value"), JsonText::integer(field, "type", 0) == 1});
            }
        }
        // The count grows by the number of old passwords, the report by one line for the item:
        // three passwords add 3 and a single line.
        if (const auto history = item.find("passwordHistory");
            history != item.end() && history->is_array() && !history->empty()) {
            source.losses.history += int(history->size());
            source.losses.lines.append(
                QStringLiteral("%1: %2 earlier passwords are not carried").arg(named).arg(history->size()));
        }
        // Counted like the history, by file, with one line for the item.
        if (const auto files = item.find("attachments"); files != item.end() && files->is_array() && !files->empty()) {
            source.losses.attachments += int(files->size());
            source.losses.lines.append(
                QStringLiteral("%1: %2 attachments are not carried").arg(named).arg(files->size()));
        }
        source.entries.push_back(std::move(entry));
    }
    return source;
}
