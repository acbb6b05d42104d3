#pragma once

#include "common/Result.h"
#include "records/HiveOrviField.h"

#include <vector>

// Maps an item category name to the field template a new item of that category starts from.
class TemplateParser {
public:
    // The template parameter of a category name ("email" gives "template_email_account"); empty for `none` and
    // any other name.
    static QString parameterFor(const QString& category);

    // A copy of the template the registered ConfigService currently holds for the category (empty until the
    // configuration has loaded). Fails with "Failed to parse unknown template: " + category for a name without a
    // template, and when no ConfigService is registered.
    static Result<std::vector<HiveOrviField>> parse(const QString& category);
};
