/*
 * Calls the controller directly and reads its rows back through the list model's roles. Each test
 * starts from a new fixture, puts items in its box, builds a screen on them and compares rows,
 * status, clipboard and stored data. Time comes from a function handed to the screen, so
 * time-based codes can be checked against published RFC values. Where a test changes the box
 * behind a living screen, it calls tick() before looking at the list again.
 */
#include "BrowserFixture.h"
#include "features/otp/OtpScreenController.h"
#include "otp/OtpCode.h"
#include "shell/ClipboardGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

// The OTP Generator's state against a real box: which codes it lists, what it shows as the clock moves, the search,
// and what a click does: the code on the clipboard, a counter spent and saved before its code is shown.
class TestOtpScreenController : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again for each data row, so no row sees
    // items or counters left by the one before. The clipboard is emptied because
    // refusedUriIsListedWithItsReason expects to find it still empty.
    void init();
    // Runs after a failed test too, so a code copied there does not stay behind for the next one.
    void cleanup();
    void listsCodesAndFollowsTheClock_data();
    void listsCodesAndFollowsTheClock();
    void searchMatchesTitleIssuerAndAccount_data();
    void searchMatchesTitleIssuerAndAccount();
    void followsTheBox();
    void copyPutsTheCodeOnTheClipboard();
    void counterCodeIsSavedBeforeItIsShown();
    void refusedUriIsListedWithItsReason();

private:
    std::unique_ptr<BrowserFixture> m_fixture;
};

namespace {

// RFC 4226 / RFC 6238 seed "12345678901234567890" in base32.
const QString kSeed = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// The URI goes into an ordinary password field, so only its value can mark the item as a code. If
// the box refuses the item, a default key comes back; fillVault ignores it, and the failure then
// shows as a missing title.
ItemKey addCode(const QString& title, const QString& uri, bool trashed = false, bool isProtected = false) {
    HiveOrviField field;
    field.identifier = QStringLiteral("password");
    field.type = QStringLiteral("password");
    field.data.value = uri;
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), title, {field});
    item.trashed = trashed;
    item.isProtected = isProtected;
    auto key = BrowserFixture::box()->add(std::move(item));
    return key.ok() ? ItemKey(BoxKey(key.value())) : ItemKey();
}

QVariant role(OtpScreenController& screen, int row, OtpListModel::Role which) {
    return screen.codes()->data(screen.codes()->index(row), which);
}

// Titles in row order, so comparing the list checks the order as well as the contents.
QStringList titles(OtpScreenController& screen) {
    QStringList result;
    for (int row = 0; row < screen.count(); ++row) {
        result << role(screen, row, OtpListModel::TitleRole).toString();
    }
    return result;
}

// Five items, of which three are listed, in the order added: Mail is row 0, Bank row 1 and Safe
// row 2. Tests use these row numbers directly, so a new item belongs at the end. Mail asks for 8
// digits to match the RFC 6238 values.
void fillVault() {
    addCode(QStringLiteral("Mail"), QStringLiteral("otpauth://totp/RFC:alice?secret=%1&digits=8").arg(kSeed));
    addCode(QStringLiteral("Bank"), QStringLiteral("otpauth://hotp/Bank:bob?secret=%1&counter=0").arg(kSeed));
    addCode(QStringLiteral("Old"), QStringLiteral("otpauth://totp/x?secret=%1").arg(kSeed), true);
    addCode(QStringLiteral("Plain"), QStringLiteral("hunter2"));
    addCode(QStringLiteral("Safe"), QStringLiteral("otpauth://totp/Vault:carol?secret=%1").arg(kSeed), false, true);
}

} // namespace

void TestOtpScreenController::init() {
    m_fixture = std::make_unique<BrowserFixture>();
    QVERIFY(m_fixture->ready);
    QGuiApplication::clipboard()->clear();
}

void TestOtpScreenController::cleanup() {
    ClipboardGuard::instance().clearNow();
    m_fixture.reset();
}

// Steps last 30 seconds, so the seconds left are 30 - now % 30: 59 gives 30 - 29 = 1, and
// 1234567890, a multiple of 30, gives the full 30.
void TestOtpScreenController::listsCodesAndFollowsTheClock_data() {
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("showNext");
    // RFC 6238 appendix B, SHA-1, 8 digits; the next code shows only in a step's last five seconds.
    QTest::addRow("last second of a step") << qint64(59) << "94287082" << 1 << true;
    // The RFC lists this code for 1111111109. This time and the next row's fall in the same step,
    // 1111111080 to 1111111109, so they share the code and differ only in whether the next one
    // shows.
    QTest::addRow("five seconds left") << qint64(1111111105) << "07081804" << 5 << true;
    QTest::addRow("six seconds left") << qint64(1111111104) << "07081804" << 6 << false;
    QTest::addRow("start of a step") << qint64(1234567890) << "89005924" << 30 << false;
}

void TestOtpScreenController::listsCodesAndFollowsTheClock() {
    QFETCH(qint64, now);
    QFETCH(QString, code);
    QFETCH(int, secondsLeft);
    QFETCH(bool, showNext);
    fillVault();
    OtpScreenController screen;
    // No tick() follows, so the rows must already match the new clock when this call returns.
    screen.setClock([now] { return now; });
    // Neither the trashed item nor the plain password is a code.
    QCOMPARE(titles(screen), (QStringList{"Mail", "Bank", "Safe"}));
    QCOMPARE(screen.status(), ScreenController::Status::Success);

    QCOMPARE(role(screen, 0, OtpListModel::IssuerRole).toString(), QStringLiteral("RFC"));
    QCOMPARE(role(screen, 0, OtpListModel::AccountRole).toString(), QStringLiteral("alice"));
    QCOMPARE(role(screen, 0, OtpListModel::CodeRole).toString(), code);
    QCOMPARE(role(screen, 0, OtpListModel::SecondsLeftRole).toInt(), secondsLeft);
    QCOMPARE(role(screen, 0, OtpListModel::ShowNextRole).toBool(), showNext);
    const OtpUri mail = OtpUri::parse(QStringLiteral("otpauth://totp/RFC:alice?secret=%1&digits=8").arg(kSeed)).value();
    // now + secondsLeft is the first second of the next step, for example 59 + 1 = 60. The role
    // holds the next code even in the rows where ShowNextRole is false.
    QCOMPARE(role(screen, 0, OtpListModel::NextCodeRole).toString(), OtpCode::at(mail, now + secondsLeft).value());

    // A counter-based code and a protected item's code are not shown before they are asked for.
    QVERIFY(role(screen, 1, OtpListModel::HiddenRole).toBool());
    QCOMPARE(role(screen, 1, OtpListModel::CodeRole).toString(), QString());
    QVERIFY(role(screen, 2, OtpListModel::HiddenRole).toBool());
    QCOMPARE(role(screen, 2, OtpListModel::CodeRole).toString(), QString());
    QVERIFY(role(screen, 2, OtpListModel::ProtectedRole).toBool());
}

void TestOtpScreenController::searchMatchesTitleIssuerAndAccount_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");
    QTest::addRow("title, other case") << "mAIL" << QStringList{"Mail"};
    QTest::addRow("issuer") << "bank" << QStringList{"Bank"};
    QTest::addRow("account") << "CAROL" << QStringList{"Safe"};
    QTest::addRow("blank is everything") << "  " << QStringList{"Mail", "Bank", "Safe"};
    QTest::addRow("no match") << "zzz" << QStringList{};
}

void TestOtpScreenController::searchMatchesTitleIssuerAndAccount() {
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    fillVault();
    OtpScreenController screen;
    // Attached after construction, so it records only what setQuery causes.
    QSignalSpy counts(&screen, &OtpScreenController::countChanged);
    screen.setQuery(query);
    // The fetched column hides the helper of the same name, hence the leading colons.
    QCOMPARE(::titles(screen), titles);
    QCOMPARE(screen.status(), titles.isEmpty() ? ScreenController::Status::Empty : ScreenController::Status::Success);
    if (titles.isEmpty()) {
        QVERIFY(screen.statusMessage().contains(QStringLiteral("zzz")));
    }
    // The count starts at 3. A blank query leaves it there and must emit nothing, while the others
    // bring it to 1 or 0 and must emit.
    QCOMPARE(counts.isEmpty(), titles.size() == 3);
}

void TestOtpScreenController::followsTheBox() {
    OtpScreenController screen;
    QCOMPARE(screen.count(), 0);
    QCOMPARE(screen.status(), ScreenController::Status::Empty);
    const ItemKey key = addCode(QStringLiteral("New"), QStringLiteral("otpauth://totp/x?secret=%1").arg(kSeed));
    screen.tick();
    QCOMPARE(titles(screen), QStringList{"New"});
    QCOMPARE(screen.status(), ScreenController::Status::Success);
    QVERIFY(BrowserFixture::box()->deleteKey(key.boxKey()).ok());
    screen.tick();
    QCOMPARE(screen.count(), 0);
}

void TestOtpScreenController::copyPutsTheCodeOnTheClipboard() {
    fillVault();
    OtpScreenController screen;
    screen.setClock([] { return qint64(59); });
    QSignalSpy copied(&screen, &OtpScreenController::copied);
    screen.copy(0);
    QCOMPARE(copied.size(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("94287082"));
    // Put there as passwords are: marked secret, cleared after the delay.
    QVERIFY(ClipboardGuard::instance().holdsOurSecret());
}

void TestOtpScreenController::counterCodeIsSavedBeforeItIsShown() {
    fillVault();
    OtpScreenController screen;
    // Reads the box afresh on each call, so it shows what was saved and not what the screen holds.
    // Without a Bank item it returns an empty string, which fails the endsWith checks.
    const auto storedUri = [] {
        for (const ItemPtr& item : BrowserFixture::box()->values()) {
            if (item->title == QStringLiteral("Bank")) {
                return *item->fields[0].data.value;
            }
        }
        return QString();
    };
    screen.copy(1);
    // RFC 4226 appendix D, count 0; the box already holds the next counter.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("755224"));
    QVERIFY2(storedUri().endsWith(QStringLiteral("counter=1")), qPrintable(storedUri()));
    screen.tick();
    // Looked up by title, so the test does not rely on the saved item keeping its row.
    const int row = int(titles(screen).indexOf(QStringLiteral("Bank")));
    QVERIFY(!role(screen, row, OtpListModel::HiddenRole).toBool());
    QCOMPARE(role(screen, row, OtpListModel::CodeRole).toString(), QStringLiteral("755224"));
    // Copying the code on screen again spends nothing more.
    screen.copy(row);
    QVERIFY(storedUri().endsWith(QStringLiteral("counter=1")));

    // A new screen spends the next counter: RFC 4226 count 1.
    OtpScreenController again;
    // The second screen has no revealed code to repeat, so it starts from the stored counter: it
    // uses 1 and saves 2.
    again.copy(int(titles(again).indexOf(QStringLiteral("Bank"))));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("287082"));
    QVERIFY(storedUri().endsWith(QStringLiteral("counter=2")));
}

void TestOtpScreenController::refusedUriIsListedWithItsReason() {
    addCode(QStringLiteral("Broken"), QStringLiteral("otpauth://totp/x?secret=%1&algorithm=MD5").arg(kSeed));
    OtpScreenController screen;
    QCOMPARE(titles(screen), QStringList{"Broken"});
    QVERIFY(role(screen, 0, OtpListModel::ProblemRole).toString().contains(QStringLiteral("\"MD5\"")));
    // Taken before the copy to prove that a refused code leaves the box as it was.
    const auto before = BrowserFixture::box()->snapshot();
    screen.copy(0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QCOMPARE(screen.status(), ScreenController::Status::Error);
    QCOMPARE(BrowserFixture::box()->snapshot(), before);
}

// The clipboard needs a GUI application object, which this macro creates before running the tests.
QTEST_MAIN(TestOtpScreenController)
#include "tst_otp_screen_controller.moc"
