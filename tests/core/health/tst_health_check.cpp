/*
 * Feeds small in-memory vaults to HealthCheck and compares the weak, reused and old findings, the
 * counts and the score of the report. The helpers build items whose dates are counted back from a
 * fixed kNow, and the same kNow is handed to the check, so results do not depend on the day the
 * tests run. Most tests call run() directly; the last one goes through start() and follows the
 * future with a watcher, which needs a running event loop.
 */
#include "health/HealthCheck.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);

// The type "password" marks the value as one to be checked. The identifier is the label in lower
// case, so a finding that named the identifier instead of the label would show up as "password"
// against "Password".
HiveOrviField passwordField(const QString& label, const QString& value) {
    HiveOrviField field;
    field.identifier = label.toLower();
    field.type = QStringLiteral("password");
    field.data.label = label;
    field.data.value = value;
    return field;
}

// Takes any value, so a test can put a password's exact text in a field of another type and show
// that it is left out.
HiveOrviField textField(const QString& value) {
    HiveOrviField field;
    field.identifier = QStringLiteral("username");
    field.type = QStringLiteral("textField");
    field.data.label = QStringLiteral("Username");
    field.data.value = value;
    return field;
}

// An item last changed daysAgo days before kNow.
ItemPtr item(const QString& title, std::vector<HiveOrviField> fields, qint64 daysAgo = 0, bool trashed = false) {
    HiveOrviItem made = HiveOrviItem::create(QStringLiteral("login"), title, std::move(fields));
    // Creation lies ten days before the last change, so the two dates cannot be confused
    // unnoticed: an item changed 364 days ago was created 374 days ago and would wrongly count as
    // old if its age ran from creation.
    made.metadata.createdTime = kNow.addDays(-daysAgo - 10);
    made.metadata.updatedTime = kNow.addDays(-daysAgo);
    made.trashed = trashed;
    return std::make_shared<const HiveOrviItem>(std::move(made));
}

// Two different strong values, so a test can have several passwords without causing a weak or
// reused finding by accident.
const QString kStrong = QStringLiteral("vK7#pQ2!mZ9$wR4&tX6@nB8*");
const QString kStrongToo = QStringLiteral("Hq3%Lz8^Jd1(Rf5)Ws9_Gy2+");

// Keeps the order of the findings and any repeats, so comparing with a list also catches an item
// reported twice.
QStringList titles(const std::vector<HealthFinding>& findings) {
    QStringList found;
    for (const HealthFinding& finding : findings) {
        found.append(finding.item->title);
    }
    return found;
}

} // namespace

class TestHealthCheck : public QObject {
    Q_OBJECT

private slots:
    void strengthBands_data();
    void strengthBands();
    void reuse_data();
    void reuse();
    void age_data();
    void age();
    void scoreCountsPasswordsWithoutFinding();
    void workerReportsProgressAndResult();
};

void TestHealthCheck::strengthBands_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("band");
    // True for the bands that must produce a weak finding, here Poor and Weak; Good and Excellent
    // must not.
    QTest::addColumn<bool>("finding");

    // clang-format off
    QTest::addRow("common word") << "password" << "Poor" << true;
    QTest::addRow("keyboard walk") << "qwerty123" << "Poor" << true;
    QTest::addRow("short random") << "xK9#mq2T" << "Weak" << true;
    QTest::addRow("random of 12") << "xK9#mq2T!vL4" << "Good" << false;
    QTest::addRow("random of 24") << kStrong << "Excellent" << false;
    // clang-format on
}

void TestHealthCheck::strengthBands() {
    QFETCH(QString, password);
    QFETCH(QString, band);
    QFETCH(bool, finding);
    const PasswordStrength strength = PasswordStrength::of(password);
    QCOMPARE(PasswordStrength::name(strength.band), band);
    // The band has to follow from the bits alone, so that both ways of reaching it agree.
    QCOMPARE(PasswordStrength::bandOf(strength.bits), strength.band);
    const HealthReport report =
        HealthCheck::run({item(QStringLiteral("A"), {passwordField("Password", password)})}, kNow);
    QCOMPARE(report.weak.size(), size_t(finding ? 1 : 0));
    if (finding) {
        QCOMPARE(report.weak.front().strength.band, strength.band);
        QCOMPARE(report.weak.front().field, QStringLiteral("Password"));
    }
}

void TestHealthCheck::reuse_data() {
    QTest::addColumn<std::vector<ItemPtr>>("items");
    QTest::addColumn<QStringList>("reused");
    QTest::addColumn<int>("sharedBy");

    // Builds an item with a single password, changed on the day of the check, so age plays no part
    // in these rows.
    const auto one = [](const QString& title, const QString& password, bool trashed = false) {
        return item(title, {passwordField("Password", password)}, 0, trashed);
    };
    // sharedBy counts the items that hold the password, including the one the finding is about: A
    // and C each report 2.
    QTest::addRow("two items") << std::vector<ItemPtr>{one("A", kStrong), one("B", kStrongToo), one("C", kStrong)}
                               << QStringList{"A", "C"} << 2;
    QTest::addRow("three items") << std::vector<ItemPtr>{one("A", kStrong), one("B", kStrong), one("C", kStrong)}
                                 << QStringList{"A", "B", "C"} << 3;
    QTest::addRow("trashed copy does not count")
        << std::vector<ItemPtr>{one("A", kStrong), one("B", kStrong, true)} << QStringList{} << 0;
    // Reuse is counted across items, so two equal fields inside A give no finding. In rows without
    // findings the 0 for sharedBy is not compared, as the loop in reuse() has nothing to visit.
    QTest::addRow("twice in one item is not reuse")
        << std::vector<ItemPtr>{item("A", {passwordField("Password", kStrong), passwordField("Old", kStrong)}),
                                one("B", kStrongToo)}
        << QStringList{} << 0;
    QTest::addRow("case differs") << std::vector<ItemPtr>{one("A", kStrong), one("B", kStrong.toLower())}
                                  << QStringList{} << 0;
    QTest::addRow("same text in a plain field")
        << std::vector<ItemPtr>{one("A", kStrong), item("B", {textField(kStrong)})} << QStringList{} << 0;
    // These values sit in fields of type "password", so the type alone cannot be what leaves them
    // out.
    QTest::addRow("one-time-code secrets are not passwords")
        << std::vector<ItemPtr>{one("A", "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV"),
                                one("B", "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV")}
        << QStringList{} << 0;
    QTest::addRow("empty passwords are not compared")
        << std::vector<ItemPtr>{one("A", ""), one("B", "")} << QStringList{} << 0;
}

void TestHealthCheck::reuse() {
    QFETCH(std::vector<ItemPtr>, items);
    QFETCH(QStringList, reused);
    QFETCH(int, sharedBy);
    const HealthReport report = HealthCheck::run(items, kNow);
    QCOMPARE(titles(report.reused), reused);
    for (const HealthFinding& finding : report.reused) {
        QCOMPARE(finding.sharedBy, sharedBy);
        // No row has more than one shared password, so there is one group at most, and numbering
        // starts at 1.
        QCOMPARE(finding.group, 1);
    }
}

void TestHealthCheck::age_data() {
    QTest::addColumn<qint64>("daysAgo");
    QTest::addColumn<bool>("old");

    QTest::addRow("changed today") << qint64(0) << false;
    QTest::addRow("a day short of a year") << qint64(364) << false;
    // The limit is inclusive: 365 days is old, 364 is not.
    QTest::addRow("a year to the day") << qint64(365) << true;
    QTest::addRow("three years") << qint64(3 * 365) << true;
}

// The closing check moves the clock instead of the item. From 15 June 2026 one year on is 365
// days, so even the item changed today just reaches the limit, and every row must then give one
// old item.
void TestHealthCheck::age() {
    QFETCH(qint64, daysAgo);
    QFETCH(bool, old);
    // Two password fields in one item: an old item is one finding, not one per field.
    const HealthReport report = HealthCheck::run(
        {item("A", {passwordField("Password", kStrong), passwordField("PIN", kStrongToo)}, daysAgo)}, kNow);
    QCOMPARE(report.old.size(), size_t(old ? 1 : 0));
    if (old) {
        QCOMPARE(report.old.front().ageDays, daysAgo);
    }
    // The clock is the caller's: the same vault a year later has an old item.
    QCOMPARE(HealthCheck::run({item("A", {passwordField("Password", kStrong)}, daysAgo)}, kNow.addYears(1)).old.size(),
             size_t(1));
}

void TestHealthCheck::scoreCountsPasswordsWithoutFinding() {
    // Each item is there for one effect. The trashed one is both weak and 900 days old, so it
    // would turn up in two lists if trash were not skipped, and the one with only a text field
    // must not raise either count.
    const std::vector<ItemPtr> items{
        item("weak", {passwordField("Password", "password")}),
        item("reused 1", {passwordField("Password", kStrong)}),
        item("reused 2", {passwordField("Password", kStrong)}),
        item("old", {passwordField("Password", kStrongToo)}, 800),
        item("fine", {passwordField("Password", "Ty7&Uq2#Ze5!Kp9@Lm3$")}),
        item("trashed", {passwordField("Password", "123456")}, 900, true),
        item("no password", {textField("someone")}),
    };
    const HealthReport report = HealthCheck::run(items, kNow);
    QCOMPARE(report.passwords, 5);
    QCOMPARE(report.items, 5);
    QCOMPARE(titles(report.weak), QStringList{"weak"});
    QCOMPARE(titles(report.reused), (QStringList{"reused 1", "reused 2"}));
    QCOMPARE(titles(report.old), QStringList{"old"});
    // The score is the share of passwords without a finding: of the five counted, only "fine" has
    // none, and 1 of 5 is 20 percent.
    QCOMPARE(report.score, 20);
    // An empty vault has nothing to divide by and counts as fully healthy.
    QCOMPARE(HealthCheck::run({}, kNow).score, 100);
}

void TestHealthCheck::workerReportsProgressAndResult() {
    std::vector<ItemPtr> items;
    for (int i = 0; i < 1000; ++i) {
        // The number at the end makes every password different, so reuse does not enter into this
        // run.
        items.push_back(
            item(QStringLiteral("item %1").arg(i), {passwordField("Password", kStrong + QString::number(i))}));
    }
    // The watcher and both spies are connected before setFuture(), so no signal of a quick run can
    // be missed.
    QFutureWatcher<HealthReport> watcher;
    QSignalSpy progress(&watcher, &QFutureWatcher<HealthReport>::progressValueChanged);
    QSignalSpy finished(&watcher, &QFutureWatcher<HealthReport>::finished);
    watcher.setFuture(HealthCheck::start(items, kNow));
    // wait() only sees signals that arrive while it waits; the second condition accepts a run that
    // had finished already.
    QVERIFY(finished.wait(60000) || finished.size() == 1);
    QCOMPARE(watcher.future().result().passwords, 1000);
    // Qt may merge progress updates that follow closely on each other, so only their presence is
    // checked, not how many came. The final value has to reach the maximum, which is one step per
    // item.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(watcher.progressValue(), watcher.progressMaximum());
    QCOMPARE(watcher.progressMaximum(), 1000);
}

QTEST_GUILESS_MAIN(TestHealthCheck)
#include "tst_health_check.moc"
