#pragma once

#include "common/Result.h"

#include <QString>

// A rich-text document in the editor's Delta JSON form: a list of insert operations such as
// [{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"}].
class DeltaDocument {
public:
    // The document's text: its text inserts joined, embeds left out, the closing line break dropped.
    // Fails for anything that is not a non-empty list of insert operations.
    static Result<QString> plainText(const QString& deltaJson);
};
