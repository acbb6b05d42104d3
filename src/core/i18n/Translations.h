#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The screens' texts by key: the text in the language in force, else in the fallback language, else the
// key itself. Ships one table, English ("en").
class Translations {
public:
    using Table = QList<std::pair<QString, QString>>;

    Translations() = delete;

    static constexpr const char* kFallbackLanguage = "en";

    static QStringList languageCodes();
    static bool hasTable(const QString& languageCode);
    // The table of that language in its own key order, or null.
    static const Table* table(const QString& languageCode);

    static QString lookup(const QString& key);
    static QString lookup(const QString& key, const QString& languageCode);

    // The language in force; "en" until the settings set it.
    static QString languageCode();
    static void setLanguageCode(const QString& languageCode);

    // The language part of a locale name ("de_DE" -> "de"), lower case, with a retired ISO 639 code
    // replaced by its current one ("iw" -> "he").
    static QString languageCodeOf(const QString& localeName);

    // The English text made from a key: its words (split at "_" and before each capital), each
    // capitalised, joined by blanks. "delete_permanently" -> "Delete Permanently".
    static QString wordsOf(const QString& key);

private:
    static QString s_languageCode;
};
