/*
 * Reduces a rich-text document in JSON to its plain text. The input is parsed, must be a non-empty
 * array, and has the text of each operation joined in order. The first bad operation ends the work
 * with its error, so partial text is never returned.
 */
#include "DeltaDocument.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// One operation's contribution, or the reason the document is not one.
Result<QString> insertText(const json& op) {
    if (!op.is_object()) {
        return Result<QString>::fail(QStringLiteral("an operation is not an object"));
    }
    const auto insert = op.find("insert");
    // An operation that only has "retain" or "delete", which Delta uses to describe changes, ends
    // here.
    if (insert == op.end()) {
        return Result<QString>::fail(QStringLiteral("Document can only contain insert operations"));
    }
    const auto attributes = op.find("attributes");
    // A missing value and null both count as no formatting; an object's content is not looked at.
    if (attributes != op.end() && !attributes->is_null() && !attributes->is_object()) {
        return Result<QString>::fail(QStringLiteral("attributes must be an object"));
    }
    if (insert->is_string()) {
        return QString::fromStdString(insert->get_ref<const std::string&>());
    }
    if (insert->is_object()) {
        return QString(); // an embed (image, video, formula) has no text
    }
    return Result<QString>::fail(QStringLiteral("an insert must be a text or an embed"));
}

} // namespace

Result<QString> DeltaDocument::plainText(const QString& deltaJson) {
    // The false argument turns parse exceptions off, so bad JSON arrives as a discarded value that
    // must be tested first.
    const json document = json::parse(deltaJson.toStdString(), nullptr, false);
    if (document.is_discarded()) {
        return Result<QString>::fail(QStringLiteral("FormatException: not valid JSON"));
    }
    if (!document.is_array()) {
        return Result<QString>::fail(QStringLiteral("a document must be a list of operations"));
    }
    if (document.empty()) {
        return Result<QString>::fail(QStringLiteral("Document Delta cannot be empty."));
    }
    QString text;
    for (const json& op : document) {
        auto part = insertText(op);
        if (!part) {
            return part;
        }
        text += part.value();
    }
    // Removes one line break at most: "a\n\n" gives "a\n", and "\n" alone gives empty text.
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text;
}
