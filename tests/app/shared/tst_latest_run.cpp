#include "shared/LatestRun.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>

// Building one result at a time off the user-interface thread: small inputs on the spot, large ones on the list
// worker and handed back on the owner's thread, and only ever the latest request's result.
class TestLatestRun : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sizeDecidesWhereItRuns_data();
    void sizeDecidesWhereItRuns();
    void onlyTheLatestIsDelivered();
    void cancelledAndOrphanedRunsDeliverNothing();
};

namespace {

constexpr size_t kLarge = 10;

// Holds the list worker busy until released, so the requests made meanwhile surely overlap.
struct BusyWorker {
    QSemaphore started;
    QSemaphore release;
    BusyWorker() {
        listWorker().start([this] {
            started.release();
            release.acquire();
        });
        started.acquire();
    }
    ~BusyWorker() {
        release.release();
        listWorker().waitForDone();
    }
};

} // namespace

void TestLatestRun::init() {
    ListBuild::inlineUpTo = kLarge - 1;
}

void TestLatestRun::cleanup() {
    listWorker().waitForDone();
    ListBuild::inlineUpTo = 2000;
}

void TestLatestRun::sizeDecidesWhereItRuns_data() {
    QTest::addColumn<size_t>("size");
    QTest::addColumn<bool>("onTheSpot");

    QTest::addRow("empty") << size_t(0) << true;
    QTest::addRow("at the limit") << kLarge - 1 << true;
    QTest::addRow("above it") << kLarge << false;
}

void TestLatestRun::sizeDecidesWhereItRuns() {
    QFETCH(size_t, size);
    QFETCH(bool, onTheSpot);
    QObject owner;
    LatestRun<int> run(&owner);
    QThread* workedOn = nullptr;
    QThread* deliveredOn = nullptr;
    int delivered = 0;
    run.start(
        size,
        [&workedOn] {
            workedOn = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            deliveredOn = QThread::currentThread();
            delivered = result;
        });
    QCOMPARE(run.pending(), !onTheSpot);
    QCOMPARE(delivered, onTheSpot ? 42 : 0);
    QTRY_COMPARE(delivered, 42);
    QVERIFY(!run.pending());
    QCOMPARE(workedOn == QThread::currentThread(), onTheSpot);
    QCOMPARE(deliveredOn, QThread::currentThread());
}

void TestLatestRun::onlyTheLatestIsDelivered() {
    QObject owner;
    LatestRun<QString> run(&owner);
    QStringList worked;
    QStringList delivered;
    const auto request = [&](size_t size, const QString& query) {
        run.start(
            size,
            [&worked, query] {
                worked << query;
                return query.toUpper();
            },
            [&delivered](QString result) { delivered << result; });
    };
    {
        BusyWorker busy;
        // A run that is already going when newer ones come: it ends, but nobody hears of it.
        request(kLarge, QStringLiteral("a"));
        request(kLarge, QStringLiteral("ab"));
        request(kLarge, QStringLiteral("abc"));
        QVERIFY(run.pending());
    }
    QTRY_VERIFY(!run.pending());
    QCOMPARE(delivered, QStringList{"ABC"});
    // The runs that were superseded while they waited were never worked on.
    QCOMPARE(worked, QStringList{"abc"});

    // A small request after a large one wins too: the large one's result would be older.
    {
        BusyWorker busy;
        request(kLarge, QStringLiteral("large"));
        request(0, QStringLiteral("small"));
        QVERIFY(!run.pending());
    }
    QCOMPARE(delivered, (QStringList{"ABC", "SMALL"}));
    listWorker().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(delivered, (QStringList{"ABC", "SMALL"}));
    QCOMPARE(worked, (QStringList{"abc", "small"}));
}

void TestLatestRun::cancelledAndOrphanedRunsDeliverNothing() {
    std::atomic<int> worked = 0;
    int delivered = 0;
    {
        QObject owner;
        LatestRun<int> run(&owner);
        BusyWorker busy;
        run.start(
            kLarge, [&worked] { return ++worked; }, [&delivered](int) { ++delivered; });
        run.cancel();
        QVERIFY(!run.pending());
    }
    {
        // The owner goes away while its run is going: the result has nowhere to go.
        auto* owner = new QObject;
        LatestRun<int> run(owner);
        QSemaphore started;
        QSemaphore release;
        run.start(
            kLarge,
            [&] {
                started.release();
                release.acquire();
                return ++worked;
            },
            [&delivered](int) { ++delivered; });
        started.acquire();
        delete owner;
        release.release();
    }
    listWorker().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(worked.load(), 1);
    QCOMPARE(delivered, 0);
}

QTEST_GUILESS_MAIN(TestLatestRun)
#include "tst_latest_run.moc"
