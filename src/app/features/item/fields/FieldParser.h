#pragma once

#include "FormField.h"
#include "common/Result.h"

// Builds the form control that edits a field, chosen by the field's type.
class FieldParser {
public:
    // The control is owned by parent and keeps a pointer to field, which must outlive it. Fails with
    // "Unknown field type" for tags and any unknown type, and for a section without value or an address without
    // extra.
    static Result<FormField*> parse(HiveOrviField* field, QObject* parent);
};
