#pragma once

#include "shared/ItemActions.h"
#include "shared/ItemKey.h"

#include "health/HealthCheck.h"
#include "shell/ScreenController.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>

class Box;

// The Password Health screen: the vault's passwords rated (zxcvbn), reused and aged on a worker thread, again after
// every change of the vault. Each finding lists its items as rows of {title, detail, hiveKey}.
class PasswordHealthScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int score READ score NOTIFY reportChanged)
    Q_PROPERTY(int passwords READ passwords NOTIFY reportChanged)
    Q_PROPERTY(int weakCount READ weakCount NOTIFY reportChanged)
    Q_PROPERTY(int reusedCount READ reusedCount NOTIFY reportChanged)
    Q_PROPERTY(int oldCount READ oldCount NOTIFY reportChanged)
    // One entry per finding: {kind, title, explanation, rows}.
    Q_PROPERTY(QVariantList findings READ findings NOTIFY reportChanged)
    // 0 to 1 while a check runs.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit PasswordHealthScreenController(QObject* parent = nullptr);
    ~PasswordHealthScreenController() override;

    int score() const { return m_report.score; }
    int passwords() const { return m_report.passwords; }
    int weakCount() const { return int(m_report.weak.size()); }
    int reusedCount() const { return int(m_report.reused.size()); }
    int oldCount() const { return int(m_report.old.size()); }
    QVariantList findings() const;
    double progress() const { return m_progress; }

    // Starts a check of the vault as it is now; one still running is cancelled.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openItem(const QString& hiveKey) {
        (void)ItemActions::openFound(ItemKey::fromRouteText(hiveKey), this);
    }

    // What "old" is measured from; tests set it.
    std::function<QDateTime()> clock = &QDateTime::currentDateTimeUtc;

signals:
    void reportChanged();
    void progressChanged();

private:
    void finished();

    QPointer<Box> m_box;
    QFutureWatcher<HealthReport> m_watcher;
    // Changes come in bursts (an import, a sync): one check after the last of them.
    QTimer m_settle;
    HealthReport m_report;
    double m_progress = 0.0;
};
