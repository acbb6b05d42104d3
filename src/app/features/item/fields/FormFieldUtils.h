#pragma once

#include "FormField.h"
#include "common/Result.h"
#include "records/HiveOrviItem.h"

#include <QList>

// Reads the edited values back out of the form controls into the item's fields when the item is saved.
class FormFieldUtils {
public:
    // Changes the item's fields in place (controls[i] edits item.fields[i]) and returns them, every field in order.
    // Fails for a field type that is not an OrviFieldType name and for a control that does not match its field.
    static Result<std::vector<HiveOrviField>> obtainFields(HiveOrviItem& item, const QList<FormField*>& controls);
};
