#pragma once

#include "shell/ScreenController.h"

// The vault management question: cloud sync or offline. The answer lives in the "sync" setting, and
// "sync confirmed" records that it was given.
class SyncSettingScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sync READ sync WRITE setSync NOTIFY syncChanged)

public:
    explicit SyncSettingScreenController(QObject* parent = nullptr) : ScreenController(parent) {}

    bool sync() const;
    // Stored at once.
    void setSync(bool sync);

    Q_INVOKABLE void continuePressed();

signals:
    void syncChanged();
};
