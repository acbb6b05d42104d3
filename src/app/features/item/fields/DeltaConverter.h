#pragma once

#include "common/Result.h"

#include <QString>
#include <QTextFormat>

class QTextDocument;

// Converts rich-text documents between a QTextDocument and the Delta JSON form: a list of operations
// {"insert": text-or-embed, "attributes": {...}} where line formats (header, list) sit on the "\n" ending the line.
// Bold, italic, underline, strike, link, headings and bullet/ordered lists become document formats; any other
// attribute and every embed is carried along unseen in the document, so reading and writing back loses nothing.
class DeltaConverter {
public:
    // Where the document carries what it does not show: unknown attributes of a text run and of a line (compact JSON
    // objects), and an embed (compact JSON of the insert object, on an object replacement character).
    static constexpr int kUnknownInlineProperty = QTextFormat::UserProperty + 101;
    static constexpr int kUnknownBlockProperty = QTextFormat::UserProperty + 102;
    static constexpr int kEmbedProperty = QTextFormat::UserProperty + 103;

    // Replaces the document's content. Fails, leaving the document empty, for text that is not a non-empty list of
    // insert operations.
    static Result<void> toDocument(const QString& deltaJson, QTextDocument& document);
    // The document as compact Delta JSON; an empty document gives [{"insert":"\n"}].
    static QString fromDocument(const QTextDocument& document);

    // The font size step shown for a heading level (1 largest); 0 for body text.
    static int headingSizeAdjustment(int level);
};
