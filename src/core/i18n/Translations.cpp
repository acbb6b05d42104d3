/*
 * Serves the texts of the screens by key from tables built in memory on first use. makeEnglish()
 * derives the text of each key with wordsOf() unless an exception is listed, and makeLanguage()
 * adds a hash for fast lookup. lookup() tries the requested language, then the fallback, then
 * returns the key itself, so a missing text shows up as its key and not as an error. The language
 * in force is one static value shared by the whole process.
 */
#include "Translations.h"

#include <QHash>

#include <array>

QString Translations::s_languageCode = QString::fromLatin1(Translations::kFallbackLanguage);

namespace {

// The English table's keys in table order; the texts follow from wordsOf() unless kEnglishExceptions names one.
// clang-format off
constexpr std::array kEnglishKeys = {
    "locale_string", "language_string", "language", "cryptoWallet", "login", "password", "master_password",
    "identity", "note", "cashCard", "bankAccount", "medicalRecord", "passport", "server", "softwareLicense",
    "apiCredential", "database", "driversLicense", "email", "membership", "outdoorLicense", "rewardsProgram",
    "socialSecurity", "wirelessRouter", "encryption", "category", "categories", "all_Items", "tags", "favorites",
    "favorite", "unfavorite", "archived", "archive", "trash", "restore", "delete", "delete_permanently",
    "move_to_trash", "move_to_archive", "app", "details", "title", "search_by_title", "date_modified", "date_created",
    "required", "too_short", "no_items", "add_item", "no_files", "remove", "change", "copy", "protected", "protect",
    "unprotect", "vault_password", "wallet_password", "confirm_password", "reset_vault", "export_vault",
    "import_vault", "import_orvi_file", "lock_vault", "create_vault", "export_wallet", "vault", "confirm", "generate",
    "proceed", "unlock", "lock", "cancel", "reset", "create", "import", "export", "continue", "sign_in", "about",
    "settings", "attempts_left", "theme", "dark", "light", "system", "change_theme", "save", "cloud_sync", "sync",
    "synchronize", "instant_sync", "configuration", "server_url", "time_machine", "file_explorer", "file", "files",
    "existing", "group", "groups", "wallet", "browser", "breach_scanner", "password_health", "otp_generator", "all",
    "okay", "community_help", "developer", "licenses", "delete_file", "confirm_delete", "new_folder", "offline",
    "try_again", "syncing",
};
// clang-format on
static_assert(kEnglishKeys.size() == 118);

// Texts that wordsOf() would get wrong: "server_url" would come out as "Server Url" and
// "move_to_trash" as "Move To Trash". An entry takes effect only if its key is also in
// kEnglishKeys, since makeEnglish() walks that list.
constexpr std::array<std::pair<const char*, const char*>, 16> kEnglishExceptions = {{
    {"locale_string", "en"},
    {"language_string", "English"},
    {"note", "Secure Note"},
    {"cashCard", "Debit/Credit Card"},
    {"apiCredential", "API Credential"},
    {"driversLicense", "Driver's License"},
    {"email", "Email Account"},
    {"attempts_left", "attempts left"},
    {"server_url", "Server URL"},
    {"otp_generator", "OTP Generator"},
    {"community_help", "Community & Help"},
    {"move_to_trash", "Move to trash"},
    {"move_to_archive", "Move to archive"},
    {"search_by_title", "Search by title"},
    {"too_short", "Too short"},
    {"no_items", "No items"},
}};

// Retired two-letter ISO 639 codes that devices may still report, and the codes that replaced them:
// Indonesian, Hebrew, Yiddish, Javanese and Moldavian (now Romanian).
constexpr std::array<std::pair<const char*, const char*>, 5> kRetiredLanguageCodes = {{
    {"in", "id"},
    {"iw", "he"},
    {"ji", "yi"},
    {"jw", "jv"},
    {"mo", "ro"},
}};

Translations::Table makeEnglish() {
    QHash<QString, QString> exceptions;
    for (const auto& [key, text] : kEnglishExceptions) {
        exceptions.insert(QString::fromLatin1(key), QString::fromUtf8(text));
    }
    Translations::Table table;
    table.reserve(qsizetype(kEnglishKeys.size()));
    for (const char* raw : kEnglishKeys) {
        const QString key = QString::fromLatin1(raw);
        // The second argument is the default for keys without an exception: "cashCard" gives
        // "Debit/Credit Card", while "cryptoWallet" falls through to "Crypto Wallet".
        table.append({key, exceptions.value(key, Translations::wordsOf(key))});
    }
    return table;
}

// Holds the same pairs twice: the list keeps the key order for table(), and the hash answers
// lookup() without a scan.
struct Language {
    QString code;
    Translations::Table table;
    QHash<QString, QString> texts;
};

Language makeLanguage(const QString& code, Translations::Table table) {
    Language language{code, std::move(table), {}};
    // Reads language.table and not the parameter, which has been moved from by now. If a key came
    // twice, the hash would keep the later text while the list kept both.
    for (const auto& [key, text] : language.table) {
        language.texts.insert(key, text);
    }
    return language;
}

const QList<Language>& languages() {
    // Built once, on the first call, and constant afterwards. The pointers that findLanguage() and
    // table() hand out into it therefore stay valid while the program runs. A further language is
    // added as another element here.
    static const QList<Language> all = {makeLanguage(QStringLiteral("en"), makeEnglish())};
    return all;
}

const Language* findLanguage(const QString& code) {
    for (const Language& language : languages()) {
        // Codes are compared exactly, so "EN" or "en_US" finds nothing. Locale names go through
        // languageCodeOf() first.
        if (language.code == code) {
            return &language;
        }
    }
    return nullptr;
}

} // namespace

QStringList Translations::languageCodes() {
    QStringList codes;
    for (const Language& language : languages()) {
        codes.append(language.code);
    }
    return codes;
}

bool Translations::hasTable(const QString& languageCode) {
    return findLanguage(languageCode) != nullptr;
}

const Translations::Table* Translations::table(const QString& languageCode) {
    const Language* language = findLanguage(languageCode);
    return language ? &language->table : nullptr;
}

QString Translations::lookup(const QString& key) {
    return lookup(key, s_languageCode);
}

QString Translations::lookup(const QString& key, const QString& languageCode) {
    // The order gives the requested language precedence. A language without a table is skipped, so
    // with "de" in force every text comes from English.
    for (const QString& code : {languageCode, QString::fromLatin1(kFallbackLanguage)}) {
        if (const Language* language = findLanguage(code)) {
            if (const auto it = language->texts.constFind(key); it != language->texts.cend()) {
                return *it;
            }
        }
    }
    return key;
}

QString Translations::languageCode() {
    return s_languageCode;
}

void Translations::setLanguageCode(const QString& languageCode) {
    // Any code is accepted, with or without a table. languageCode() then returns it unchanged even
    // while the texts come from the fallback; hasTable() tells the two cases apart.
    s_languageCode = languageCode;
}

QString Translations::languageCodeOf(const QString& localeName) {
    // Cuts at the first "_" and then at the first "-", so both separators work: "zh-Hant_TW"
    // becomes "zh-Hant" and then "zh". A name with neither is kept whole. Lower case comes before
    // the comparison below, so "IW" is recognised as well.
    const QString code = localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    for (const auto& [retired, current] : kRetiredLanguageCodes) {
        if (code == QLatin1String(retired)) {
            return QString::fromLatin1(current);
        }
    }
    return code;
}

QString Translations::wordsOf(const QString& key) {
    QStringList words;
    QString word;
    // Closes the word collected so far. Skipping an empty one lets "_" and a capital meet without
    // an extra blank: in "all_Items" the "_" closes "All", the "I" finds nothing to close, and the
    // result is "All Items".
    auto finishWord = [&] {
        if (!word.isEmpty()) {
            words.append(word.at(0).toUpper() + word.mid(1));
        }
        word.clear();
    };
    for (const QChar c : key) {
        if (c == QLatin1Char('_')) {
            finishWord();
            continue;
        }
        // The capital itself opens the next word, unlike "_", which is dropped. Each capital
        // splits, so a run such as "URL" would become "U R L"; such texts need an entry in
        // kEnglishExceptions.
        if (c.isUpper()) {
            finishWord();
        }
        word.append(c);
    }
    // No separator follows the last word, so it is closed here; without this "login" would give an
    // empty text.
    finishWord();
    return words.join(QLatin1Char(' '));
}
