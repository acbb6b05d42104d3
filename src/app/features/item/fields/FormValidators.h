#pragma once

#include <QString>

// The checks of the form controls. Every check accepts the empty text; otherwise it gives the control's message.
class FormValidators {
public:
    enum class Validator { none, seedPhrase, phone, email, url, numeric, passport, date };

    // The message for a text the validator refuses ("Invalid phone number", "Invalid Email", "Invalid URL",
    // "Not a numeric PIN", "Invalid Passport", "Invalid Date", "Invalid seed phrase"); empty when it is acceptable.
    static QString check(Validator validator, const QString& text);
};
