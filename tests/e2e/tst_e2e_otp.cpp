/*
 * Drives the running application through its one-time codes, on screen, in the clipboard and in
 * the stored items. One vault with four logins is created up front, and the application is started
 * and unlocked afresh around each test, so screen state never carries over but changes saved to
 * the vault do. Qt Test runs the slots in the order they are declared, and the tests count on
 * that: one spends a counter, and the last one adds a field for good. Rows and items are addressed
 * by position, which follows the order in which the logins were added.
 */
#include "E2eHarness.h"
#include "box/HiveManager.h"
#include "features/item/fields/OtpQrCode.h"
#include "otp/OtpCode.h"
#include "shared/ItemActions.h"
#include "shell/ClipboardGuard.h"
#include "shell/Utils.h"

#include <QClipboard>
#include <QDateTime>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// One-time codes through the real application: the OTP Generator from the drawer (search, codes moving on, a click
// copying), and the item form, where a code field shows its live code, reveals its URI and its QR code, and "Add
// field" takes a QR picture and refuses one that holds no code.
class TestE2eOtp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void generatorListsSearchesAndCopies();
    void counterCodeIsSpentWhenShown();
    void protectedCodeAsksForThePassword();
    void itemFormShowsTheLiveCode();
    void addFieldTakesAQrPicture();

private:
    void openGenerator();
    void openItem(const QString& title);
    QString shotName(const QString& name) const;

    // Declared before m_app, so it is destroyed after it: the vault's directory outlives the
    // harness that works in it.
    QTemporaryDir m_dir;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");
// RFC 4226 / RFC 6238 seed "12345678901234567890" in base32.
const QString kSeed = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// Built from kSeed during static initialisation, which follows the order of declaration within a
// source file, so kSeed has to stay above.
const QString kMailUri = QStringLiteral("otpauth://totp/Example:alice@example.com?secret=%1&issuer=Example").arg(kSeed);
// The counter test replaces the literal text "counter=0" in this URI to get the value it expects
// in the vault, so the parameter has to stay spelled out here.
const QString kBankUri = QStringLiteral("otpauth://hotp/Bank:bob?secret=%1&counter=0").arg(kSeed);
const QString kSteamUri = QStringLiteral("otpauth://totp/Steam:gamer?secret=63BEDWCQZKTQWPESARIERL5DTTQFCJTK");

// There is no issuer parameter here, only the "Vault:" prefix of the label; the generator is still
// expected to show "Safe · Vault".
const QString kSafeUri = QStringLiteral("otpauth://totp/Vault:carol?secret=JBFHX9CSUMMI2IFV");

// The item as one line of JSON. The code's URI is the value of the field with the identifier
// "password", which is why the form tests look for names starting with field_password. Title and
// URI go in unescaped, so neither may hold a quote or a backslash.
QString itemLine(const QString& title, const QString& uri, bool isProtected = false) {
    return QStringLiteral(R"({"category":"login","title":"%1","fields":[{"identifier":"password","type":"password",)"
                          R"("reserved":true,"required":false,"data":{"label":"Password","value":"%2"}}],)"
                          R"("protected":%3})")
        .arg(title, uri, isProtected ? QStringLiteral("true") : QStringLiteral("false"));
}

// The codes of uri now and one step ago: a click near the end of a step may copy either.
QStringList codesAround(const QString& uri) {
    // The URI has to parse, since the value is taken without a check.
    const OtpUri otp = OtpUri::parse(uri).value();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // With a period of 30 seconds, a check made at second 61 accepts the codes of steps 2 and 1,
    // so a code shown at second 59 still matches. Only for time-based URIs, as the second code is
    // found by going back one period.
    return {OtpCode::at(otp, now).value(), OtpCode::at(otp, now - otp.period).value()};
}

// The generator shows a code in groups, "755 224", while OtpCode and the clipboard have it
// unbroken, "755224". The parameter is a copy, so removing the blanks leaves the caller's text
// alone.
QString stripped(QString code) {
    return code.remove(QLatin1Char(' '));
}
} // namespace

void TestE2eOtp::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(E2eHarness::createVault(
        m_dir.path(), kPassword,
        {{QStringLiteral("sync confirmed"), QStringLiteral("true")}, {QStringLiteral("sync"), QStringLiteral("false")}},
        E2eHarness::newPhrase()));
    // The order fixes the positions used later: Mail is row 0, Bank row 1 and Steam row 2, and
    // Steam is also at(2) among the stored items.
    for (const auto& [title, uri] :
         {std::pair{QStringLiteral("Mail"), kMailUri}, std::pair{QStringLiteral("Bank"), kBankUri},
          std::pair{QStringLiteral("Steam"), kSteamUri}}) {
        // The input is two lines, the password first and the item's JSON second.
        QVERIFY(E2eHarness::runCli(m_dir.path(), {QStringLiteral("add")},
                                   kPassword + QLatin1Char('\n') + itemLine(title, uri) + QLatin1Char('\n')));
    }
    // Added last, so it takes row 3 and leaves the other positions as they are; the final argument
    // makes it the one protected item.
    QVERIFY(E2eHarness::runCli(m_dir.path(), {QStringLiteral("add")},
                               kPassword + QLatin1Char('\n') + itemLine(QStringLiteral("Safe"), kSafeUri, true) +
                                   QLatin1Char('\n')));
}

void TestE2eOtp::init() {
    m_app.start();
    m_app.unlockToMain(kPassword);
}

void TestE2eOtp::cleanup() {
    // The tests share one process and one clipboard, so a code left over from one test could pass
    // for a copy made in the next.
    ClipboardGuard::instance().clearNow();
    m_app.stop();
}

// The window's width is part of the name, for example "item-otp-400", so that runs at different
// widths keep separate pictures. The window has to exist by then.
QString TestE2eOtp::shotName(const QString& name) const {
    return name + QLatin1Char('-') + QString::number(m_app.window()->width());
}

void TestE2eOtp::openGenerator() {
    QVERIFY(m_app.openTool(QStringLiteral("otpEntry")));
    QVERIFY(m_app.waitRoute(QStringLiteral("/otp")));
    QVERIFY(m_app.waitStill(QStringLiteral("otpRow_0")));
}

// Looks the item up by title because its tile is named after its key, which the test does not know
// beforehand. Titles are unique in this vault; with duplicates the last one would win. It expects
// the form right after the click, so it is used for unprotected items only.
void TestE2eOtp::openItem(const QString& title) {
    ItemPtr item;
    for (const ItemPtr& candidate : HiveManager::items()->values()) {
        if (candidate->title == title) {
            item = candidate;
        }
    }
    QVERIFY(item);
    m_app.click(QStringLiteral("itemTile_") + ItemKey::from(item->key).text());
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    QVERIFY(m_app.waitStill(QStringLiteral("titleField")));
}

void TestE2eOtp::generatorListsSearchesAndCopies() {
    openGenerator();
    QCOMPARE(m_app.textOf(QStringLiteral("otpTitle_0")), QStringLiteral("Mail · Example"));
    QCOMPARE(m_app.textOf(QStringLiteral("otpAccount_0")), QStringLiteral("alice@example.com"));
    QVERIFY(codesAround(kMailUri).contains(stripped(m_app.textOf(QStringLiteral("otpCode_0")))));
    // The counter-based code stays hidden until asked for; Steam's has its own alphabet.
    QCOMPARE(m_app.textOf(QStringLiteral("otpCode_1")), QStringLiteral("••• •••"));
    QVERIFY(codesAround(kSteamUri).contains(stripped(m_app.textOf(QStringLiteral("otpCode_2")))));
    m_app.shot(shotName(QStringLiteral("otp-generator")));

    // The codes move on by themselves: the countdown changes within two seconds.
    const QString countdown = m_app.find(QStringLiteral("otpCountdown_0"))->property("value").toString();
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("otpCountdown_0"))->property("value").toString() != countdown,
                             kTimeoutMs);

    // Capitals on purpose: the search has to find "Steam" whatever the case.
    m_app.type(QStringLiteral("otpSearchField"), QStringLiteral("STEAM"));
    // Rows are numbered anew after filtering, so Steam moves from row 2 to row 0. Until row 1 is
    // gone, row 0 may still be Mail.
    QVERIFY(m_app.waitGone(QStringLiteral("otpRow_1")));
    QCOMPARE(m_app.textOf(QStringLiteral("otpTitle_0")), QStringLiteral("Steam"));
    m_app.shot(shotName(QStringLiteral("otp-generator-search")));

    // From the search field to the row and its copy with the keyboard alone.
    m_app.key(Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("otpRow_0"))->hasActiveFocus(), kTimeoutMs);
    m_app.key(Qt::Key_Return);
    // The expected codes are worked out again on each try, so a step that ends while waiting does
    // no harm.
    QTRY_VERIFY_WITH_TIMEOUT(codesAround(kSteamUri).contains(QGuiApplication::clipboard()->text()), kTimeoutMs);
    QVERIFY(ClipboardGuard::instance().holdsOurSecret());
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Copied"));
}

// Showing a counter-based code uses it up: the code for count 0 appears and the stored URI moves
// to counter=1. The test works once per vault, since a second click would start from the new
// counter, and no earlier test may open this row.
void TestE2eOtp::counterCodeIsSpentWhenShown() {
    openGenerator();
    m_app.click(QStringLiteral("otpRow_1"));
    // RFC 4226 appendix D, count 0; the vault already holds counter 1.
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("otpCode_1")), QStringLiteral("755 224"), kTimeoutMs);
    // Compared without waiting: the copy has to be made by the time the code is on screen.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("755224"));
    QString stored;
    for (const ItemPtr& item : HiveManager::items()->values()) {
        if (item->title == QStringLiteral("Bank")) {
            // The first field is the only one itemLine writes, and its value is the whole URI.
            stored = *item->fields[0].data.value;
        }
    }
    QCOMPARE(stored, QString(kBankUri).replace(QStringLiteral("counter=0"), QStringLiteral("counter=1")));
}

void TestE2eOtp::protectedCodeAsksForThePassword() {
    openGenerator();
    QCOMPARE(m_app.textOf(QStringLiteral("otpTitle_3")), QStringLiteral("Safe · Vault"));
    QCOMPARE(m_app.textOf(QStringLiteral("otpCode_3")), QStringLiteral("••• •••"));
    m_app.click(QStringLiteral("otpRow_3"));
    m_app.submitUnlock(kPassword);
    QVERIFY(m_app.waitRoute(QStringLiteral("/otp")));
    // There is no second click after the password: the request made before the unlock has to be
    // completed on the return to the generator.
    QTRY_VERIFY_WITH_TIMEOUT(codesAround(kSafeUri).contains(QGuiApplication::clipboard()->text()), kTimeoutMs);
    QVERIFY(codesAround(kSafeUri).contains(stripped(m_app.textOf(QStringLiteral("otpCode_3")))));
}

void TestE2eOtp::itemFormShowsTheLiveCode() {
    openItem(QStringLiteral("Mail"));
    QVERIFY(m_app.waitFor(QStringLiteral("field_passwordCode")));
    // Compared without stripped(), unlike the generator's codes: the form has to show the code
    // unbroken.
    QVERIFY(codesAround(kMailUri).contains(m_app.textOf(QStringLiteral("field_passwordCode"))));
    // Not a masked password: the URI input is hidden until revealed, and then shows the URI itself.
    QVERIFY(!m_app.find(QStringLiteral("field_password")));
    m_app.shot(shotName(QStringLiteral("item-otp")));
    m_app.click(QStringLiteral("field_passwordEye"));
    QVERIFY(m_app.waitFor(QStringLiteral("field_password")));
    QCOMPARE(m_app.textOf(QStringLiteral("field_password")), kMailUri);
    m_app.click(QStringLiteral("field_passwordQr"));
    QVERIFY(m_app.waitStill(QStringLiteral("field_passwordQrImage")));
    auto* image = m_app.find(QStringLiteral("field_passwordQrImage"));
    // The picture is carried inside the source itself as a data URL, so the QR code of a secret
    // needs no image file.
    QVERIFY(image->property("source").toString().startsWith(QStringLiteral("data:image/png;base64,")));
    m_app.shot(shotName(QStringLiteral("item-otp-qr")));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitGone(QStringLiteral("field_passwordQrImage")));
}

void TestE2eOtp::addFieldTakesAQrPicture() {
    openItem(QStringLiteral("Steam"));
    // One field, as itemLine wrote it. Saving an item keeps its position, so at(2) is still Steam
    // at the end of the test.
    const size_t fieldsBefore = HiveManager::items()->values().at(2)->fields.size();
    m_app.revealInForm(QStringLiteral("itemForm"), QStringLiteral("addFieldButton"));
    m_app.clickWithin(QStringLiteral("itemScreen"), QStringLiteral("addFieldButton"));
    QVERIFY(m_app.waitStill(QStringLiteral("addOneTimeCode")));
    m_app.click(QStringLiteral("addOneTimeCode"));
    QVERIFY(m_app.waitStill(QStringLiteral("oneTimeCodeField")));

    // A picture without a code says so, and nothing joins the form.
    const QString blankPath = m_dir.filePath(QStringLiteral("blank.png"));
    QImage blank(120, 120, QImage::Format_Grayscale8);
    // A new QImage has uninitialised pixels, so it is filled to make the picture really blank.
    blank.fill(Qt::white);
    QVERIFY(blank.save(blankPath));
    // A popup, not an item of the scene: found among the item screen's objects.
    QObject* dialog =
        m_app.find(QStringLiteral("itemScreen"))->findChild<QObject*>(QStringLiteral("oneTimeCodeDialog"));
    QVERIFY(dialog);
    // Calls the dialog's own function by name, which avoids a file chooser. QML functions with
    // untyped parameters take them as QVariant, hence the argument type.
    QMetaObject::invokeMethod(dialog, "readImage", Q_ARG(QVariant, QUrl::fromLocalFile(blankPath)));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.textOf(QStringLiteral("oneTimeCodeError")).contains(QStringLiteral("holds no QR")),
                             kTimeoutMs);
    m_app.shot(shotName(QStringLiteral("item-otp-add-refused")));

    // The picture of a code fills in its URI, which joins the form as a live code.
    const QString uri = QStringLiteral("otpauth://totp/Shop:me?secret=JBFHX9CSUMMI2IFV&issuer=Shop");
    const QString qrPath = m_dir.filePath(QStringLiteral("code.png"));
    // The application's own drawing is the input, so this checks that what it draws can be read
    // back to the very same URI.
    QVERIFY(OtpQrCode::draw(uri).save(qrPath));
    QMetaObject::invokeMethod(dialog, "readImage", Q_ARG(QVariant, QUrl::fromLocalFile(qrPath)));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("oneTimeCodeField")), uri, kTimeoutMs);
    m_app.click(QStringLiteral("oneTimeCodeAdd"));
    QVERIFY(m_app.waitGone(QStringLiteral("oneTimeCodeField")));
    // A modal popup takes the shortcuts until its closing transition has run.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), kTimeoutMs);
    // The name is the new field's identifier, one_time_code, with the same "Code" ending as
    // field_passwordCode.
    QVERIFY(m_app.waitFor(QStringLiteral("field_one_time_codeCode")));
    QVERIFY(codesAround(uri).contains(m_app.textOf(QStringLiteral("field_one_time_codeCode"))));
    // Not stored until the form is saved.
    QCOMPARE(HiveManager::items()->values().at(2)->fields.size(), fieldsBefore);
    m_app.shot(shotName(QStringLiteral("item-otp-added")));
    m_app.clickWithin(QStringLiteral("itemScreen"), QStringLiteral("saveItemButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    // Fetched again after the save, and the new field is expected at the end of the list, behind
    // the one that was there.
    const ItemPtr saved = HiveManager::items()->values().at(2);
    QCOMPARE(saved->fields.size(), fieldsBefore + 1);
    QCOMPARE(*saved->fields.back().data.value, uri);
}

QTEST_MAIN(TestE2eOtp)
#include "tst_e2e_otp.moc"
