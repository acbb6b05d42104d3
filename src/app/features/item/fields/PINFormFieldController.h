#pragma once

#include "ObscuringController.h"

// The obscuring flag of one PIN field.
class PINFormFieldController : public ObscuringController {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PINFormFieldController(QObject* parent = nullptr) : ObscuringController(parent) {}
};
