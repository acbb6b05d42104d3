#pragma once

#include "shell/ScreenController.h"

// The vault management question: cloud sync or offline. The answer lives in the "sync" setting, and
// "sync confirmed" records that it was given.
class SyncSettingScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sync READ sync WRITE setSync NOTIFY syncChanged)
    // Whether this installation knows a storage to sync through; without one, cloud sync leads to the storage form.
    Q_PROPERTY(bool storageReady READ storageReady CONSTANT)

public:
    // Without a storage, offline is preselected: a choice of cloud sync would only fail.
    explicit SyncSettingScreenController(QObject* parent = nullptr);

    bool storageReady() const { return m_storageReady; }

    bool sync() const;
    // Stored at once.
    void setSync(bool sync);

    Q_INVOKABLE void continuePressed();

signals:
    void syncChanged();

private:
    bool m_storageReady = false;
};
