/*
 * Checks how BiometricUtils saves, obtains and removes secrets, first with no usable biometrics
 * and then against a backend kept in memory. A test installs the fake, sets its answer or failure,
 * calls BiometricUtils, and then looks at the fake's entries and counters to see what reached
 * storage. A log collector runs alongside to show that the secret is never logged. The backend,
 * the support flag and the collected lines are static state, so cleanup() resets them after each
 * test. BiometricUtils::init() must come after the fake is installed for the support flag to
 * become true.
 */
#include "keys/BiometricUtils.h"

#include <QMap>
#include <QtTest>

namespace {

// Biometric storage in memory, with a configurable platform answer and injectable storage failures.
class FakeBiometricBackend final : public BiometricBackend {
public:
    Answer answer = Answer::success;
    QString failure; // when set, read/write/remove fail with it
    QMap<QString, QString> entries;
    QStringList titles; // prompt title of every storage access
    // Counts reads, writes and removals, including failed ones, but not canAuthenticate(). A count
    // of zero therefore proves that storage was not touched at all.
    int storageCalls = 0;

    bool deviceSupportsBiometrics() override { return true; }
    Answer canAuthenticate() override { return answer; }

    Result<std::optional<QString>> read(const QString& name, const BiometricPrompt& prompt) override {
        if (auto failed = access(prompt); !failed.ok()) {
            return Result<std::optional<QString>>(failed.failure());
        }
        // A missing entry is a success without a value, unlike a storage failure, which returns as
        // a failed result above.
        return entries.contains(name) ? std::optional<QString>(entries.value(name)) : std::nullopt;
    }
    Result<void> write(const QString& name, const QString& value, const BiometricPrompt& prompt) override {
        auto failed = access(prompt);
        if (failed.ok()) {
            // QMap::insert replaces an existing value, so saving twice under one name leaves the
            // later text.
            entries.insert(name, value);
        }
        return failed;
    }
    Result<void> remove(const QString& name, const BiometricPrompt& prompt) override {
        auto failed = access(prompt);
        if (failed.ok()) {
            entries.remove(name);
        }
        return failed;
    }

private:
    // Every storage operation passes through here first. The call and its title are recorded
    // before the failure is decided, so a refused access leaves a trace too.
    Result<void> access(const BiometricPrompt& prompt) {
        ++storageCalls;
        titles.append(prompt.title);
        return failure.isEmpty() ? Result<void>::success() : Result<void>::fail(failure);
    }
};

// Collects every log line while alive, so a test can prove a secret never reaches the log.
class LogCapture {
public:
    // The earlier handler is kept in a single static slot, so only one capture may be alive at a
    // time: a second would store handle() itself as the one to restore.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines;

private:
    // Messages are stored and not passed on, so QTest::ignoreMessage, which works through Qt
    // Test's own handler, cannot be combined with a live capture.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines.append(message); }
    static QtMessageHandler s_previous;
};
QStringList LogCapture::lines;
QtMessageHandler LogCapture::s_previous = nullptr;

const QString secret = QStringLiteral("hunter2 correct horse battery");

// Log lines exist only in development builds; release builds are silent.
void expectLog(QtMsgType type, const char* message) {
#ifdef ORVI_DEV_LOGGING
    // Each call covers one message, and Qt Test fails the test if it does not arrive, so this must
    // be repeated before every call that logs.
    QTest::ignoreMessage(type, message);
#else
    Q_UNUSED(type)
    Q_UNUSED(message)
#endif
}

// Without development logging there is nothing to look up, so the answer is true and the caller's
// check passes.
bool logged(const QString& line) {
#ifdef ORVI_DEV_LOGGING
    return LogCapture::lines.contains(line);
#else
    Q_UNUSED(line)
    return true;
#endif
}

} // namespace

class TestBiometricUtils : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void desktopHasNoBiometrics();
    void saveObtainDelete();
    void unusableBiometricsTouchNothing_data();
    void unusableBiometricsTouchNothing();
    void storageErrors();

private:
    FakeBiometricBackend* installFake();
};

void TestBiometricUtils::initTestCase() {
    // The name shows up in the prompt titles that saveObtainDelete() compares, such as "Unlock
    // Orvi".
    BiometricUtils::setAppName(QStringLiteral("Orvi"));
}

void TestBiometricUtils::cleanup() {
    BiometricUtils::setBackend(nullptr);
    BiometricUtils::touchFaceIdSupported = false;
    LogCapture::lines.clear();
}

// Ownership goes to BiometricUtils. The returned pointer is only for inspection and must not be
// used once cleanup() has replaced the backend.
FakeBiometricBackend* TestBiometricUtils::installFake() {
    auto fake = std::make_unique<FakeBiometricBackend>();
    FakeBiometricBackend* raw = fake.get();
    BiometricUtils::setBackend(std::move(fake));
    return raw;
}

void TestBiometricUtils::desktopHasNoBiometrics() {
    BiometricUtils::init();
    QVERIFY(!BiometricUtils::touchFaceIdSupported);

    expectLog(QtWarningMsg, "BiometricUtils: biometric: unsupported");
    QVERIFY(!BiometricUtils::canAuthenticate());
    expectLog(QtWarningMsg, "BiometricUtils: biometric: unsupported");
    QVERIFY(!BiometricUtils::save(secret, BiometricUtils::passwordEntry));
    expectLog(QtWarningMsg, "BiometricUtils: biometric: unsupported");
    QCOMPARE(BiometricUtils::obtain(BiometricUtils::passwordEntry), std::nullopt);
    expectLog(QtWarningMsg, "BiometricUtils: biometric: unsupported");
    // Removing succeeds even without biometrics, while saving and obtaining report that they could
    // not work.
    QVERIFY(BiometricUtils::remove(BiometricUtils::passwordEntry).ok());
}

void TestBiometricUtils::saveObtainDelete() {
    FakeBiometricBackend* fake = installFake();
    LogCapture capture;
    BiometricUtils::init();
    QVERIFY(BiometricUtils::touchFaceIdSupported);

    QVERIFY(BiometricUtils::save(QStringLiteral("first"), BiometricUtils::passwordEntry));
    QVERIFY(BiometricUtils::save(secret, BiometricUtils::passwordEntry));
    QVERIFY(BiometricUtils::save(QStringLiteral("abandon about"), BiometricUtils::seedEntry));
    QCOMPARE(BiometricUtils::obtain(BiometricUtils::passwordEntry), std::optional<QString>(secret));
    QCOMPARE(BiometricUtils::obtain(BiometricUtils::seedEntry),
             std::optional<QString>(QStringLiteral("abandon about")));
    // The first storage access was a save and the last an obtain, so the two titles show that each
    // operation has its own prompt.
    QCOMPARE(fake->titles.first(), QStringLiteral("Secure Orvi"));
    QCOMPARE(fake->titles.last(), QStringLiteral("Unlock Orvi"));

    // After a reset nothing comes back, and an entry holding an empty text counts as none.
    QVERIFY(BiometricUtils::remove(BiometricUtils::passwordEntry).ok());
    QVERIFY(BiometricUtils::remove(BiometricUtils::seedEntry).ok());
    QCOMPARE(BiometricUtils::obtain(BiometricUtils::passwordEntry), std::nullopt);
    // Written straight into the map, so the case does not depend on whether save() accepts an
    // empty text.
    fake->entries.insert(BiometricUtils::seedEntry, QString());
    QCOMPARE(BiometricUtils::obtain(BiometricUtils::seedEntry), std::nullopt);

    QVERIFY(!LogCapture::lines.join(QLatin1Char('\n')).contains(secret));
}

void TestBiometricUtils::unusableBiometricsTouchNothing_data() {
    QTest::addColumn<BiometricBackend::Answer>("answer");
    QTest::addRow("no biometrics enrolled") << BiometricBackend::Answer::errorNoBiometricEnrolled;
    QTest::addRow("hardware unavailable") << BiometricBackend::Answer::errorHwUnavailable;
    QTest::addRow("no hardware") << BiometricBackend::Answer::errorNoHardware;
    QTest::addRow("status unknown") << BiometricBackend::Answer::errorStatusUnknown;
}

void TestBiometricUtils::unusableBiometricsTouchNothing() {
    QFETCH(BiometricBackend::Answer, answer);
    FakeBiometricBackend* fake = installFake();
    // The entry exists before the platform refuses, so an obtain that yields nothing shows that
    // the answer was respected, not that storage was empty.
    fake->entries.insert(BiometricUtils::passwordEntry, secret);
    fake->answer = answer;
    LogCapture capture;

    QVERIFY(!BiometricUtils::save(QStringLiteral("new"), BiometricUtils::passwordEntry));
    QCOMPARE(BiometricUtils::obtain(BiometricUtils::passwordEntry), std::nullopt);
    QVERIFY(BiometricUtils::remove(BiometricUtils::passwordEntry).ok());

    QCOMPARE(fake->storageCalls, 0);
    QCOMPARE(fake->entries.value(BiometricUtils::passwordEntry), secret);
    QVERIFY(logged(QStringLiteral("BiometricUtils: biometric: ") + BiometricBackend::answerName(answer)));
}

void TestBiometricUtils::storageErrors() {
    FakeBiometricBackend* fake = installFake();
    fake->entries.insert(BiometricUtils::passwordEntry, secret);
    // The platform answer stays at success, so all three operations get as far as storage and fail
    // there.
    fake->failure = QStringLiteral("user cancelled");
    LogCapture capture;

    QVERIFY(!BiometricUtils::save(secret, BiometricUtils::passwordEntry));
    QCOMPARE(BiometricUtils::obtain(BiometricUtils::passwordEntry), std::nullopt);
    const auto removed = BiometricUtils::remove(BiometricUtils::passwordEntry);
    QVERIFY(!removed.ok());
    QCOMPARE(removed.error(), QStringLiteral("user cancelled"));

#ifdef ORVI_DEV_LOGGING
    // Three operations fail but two lines are expected; the failed removal is checked through its
    // returned error above.
    QCOMPARE(LogCapture::lines.count(QStringLiteral("BiometricUtils: biometric storage error: user cancelled")), 2);
#endif
    QVERIFY(!LogCapture::lines.join(QLatin1Char('\n')).contains(secret));
}

QTEST_GUILESS_MAIN(TestBiometricUtils)
#include "tst_biometric_utils.moc"
