#pragma once

#include "config/ConfigS3.h"
#include "shell/ScreenController.h"

#include <QString>
#include <qcoro/qcorotask.h>

// The user's own S3-compatible storage: endpoint, region, bucket, access key and secret, a connection test that says
// in plain words what is wrong, and saving. The secret is passed in by each call and never kept here: it lives in the
// form's field until the screen closes, and in the saved file.
//
// The route's "from" parameter says where the form was opened: "vault_management" turns cloud sync on and confirms
// the choice once saved, "syncing" goes back to a fresh sync, anything else goes back.
class StorageScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString endpoint READ endpoint CONSTANT)
    Q_PROPERTY(QString region READ region CONSTANT)
    Q_PROPERTY(QString bucket READ bucket CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)
    // A secret is saved already: an empty secret field keeps it.
    Q_PROPERTY(bool secretStored READ secretStored CONSTANT)
    Q_PROPERTY(bool testing READ testing NOTIFY testChanged)
    Q_PROPERTY(TestOutcome testOutcome READ testOutcome NOTIFY testChanged)
    Q_PROPERTY(QString testMessage READ testMessage NOTIFY testChanged)
    Q_PROPERTY(QString testDetail READ testDetail NOTIFY testChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    enum class TestOutcome { None, Passed, Failed };
    Q_ENUM(TestOutcome)

    explicit StorageScreenController(QObject* parent = nullptr);

    QString endpoint() const { return m_endpoint; }
    QString region() const { return m_region; }
    QString bucket() const { return m_bucket; }
    QString key() const { return m_key; }
    bool secretStored() const { return m_secretStored; }
    bool testing() const { return m_testing; }
    TestOutcome testOutcome() const { return m_outcome; }
    QString testMessage() const { return m_message; }
    QString testDetail() const { return m_detail; }
    bool saving() const { return m_saving; }

    // The region a request is signed for with this endpoint and an empty region field.
    Q_INVOKABLE QString derivedRegion(const QString& endpoint) const;

    Q_INVOKABLE void test(const QString& endpoint, const QString& region, const QString& bucket, const QString& key,
                          const QString& secret) {
        (void)testAsync(settingsOf(endpoint, region, bucket, key, secret));
    }
    Q_INVOKABLE void save(const QString& endpoint, const QString& region, const QString& bucket, const QString& key,
                          const QString& secret) {
        (void)saveAsync(settingsOf(endpoint, region, bucket, key, secret));
    }

    // Completes true when the storage answered.
    QCoro::Task<bool> testAsync(ConfigS3 config);
    // Completes true once the settings are saved and in use: the secret in the desktop's keyring when it takes it,
    // in the private file otherwise.
    QCoro::Task<bool> saveAsync(ConfigS3 config);

signals:
    void testChanged();
    void savingChanged();
    // The settings are saved and in use; the screen forgets the secret field.
    void saved();

private:
    ConfigS3 settingsOf(const QString& endpoint, const QString& region, const QString& bucket, const QString& key,
                        const QString& secret) const;
    void setOutcome(TestOutcome outcome, const QString& message, const QString& detail);
    // An untouched secret field stands for the saved secret, which may still be in the keyring only.
    QCoro::Task<ConfigS3> withSavedSecret(ConfigS3 config) const;

    QString m_from;
    QString m_endpoint;
    QString m_region;
    QString m_bucket;
    QString m_key;
    bool m_secretStored = false;
    bool m_testing = false;
    bool m_saving = false;
    TestOutcome m_outcome = TestOutcome::None;
    QString m_message;
    QString m_detail;
    quint64 m_testRun = 0;
};
