#pragma once

#include "ObscuringController.h"

// The obscuring flag of one password field.
class PasswordFormFieldController : public ObscuringController {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PasswordFormFieldController(QObject* parent = nullptr) : ObscuringController(parent) {}
};
