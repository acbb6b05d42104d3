#pragma once

#include "shell/ScreenController.h"

#include <qcoro/qcorotask.h>

// Erasing the local vault after the user proved the vault password; remote copies are not touched.
class ResetScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ResetScreenController(QObject* parent = nullptr);

    Q_INVOKABLE void reset();
    Q_INVOKABLE void cancel();
    // Completes true once the vault is erased, false when the prompt was left or the erase failed.
    QCoro::Task<bool> resetAsync();
};
