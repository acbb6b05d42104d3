#include "E2eHarness.h"
#include "box/HiveManager.h"
#include "shell/Utils.h"

#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The item screen in the real application: adding an item from the keyboard, editing it, and the form of each
// category as the user sees it (a dialog on a wide window, a page on a narrow one).
class TestE2eItemScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void addWithTheKeyboardThenEdit();
    void formOfEachCategory_data();
    void formOfEachCategory();

private:
    void openItem(const QVariantMap& parameters);
    // Clicks an element of the item screen; the vault browser underneath may use the same names.
    void clickInScreen(const QString& objectName);
    // Scrolls the item form until the element is in view, so it can be clicked.
    void reveal(const QString& objectName);
    QString shotName(const QString& name) const;
    QStringList shownCaptions() const;

    QTemporaryDir m_dir;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");
} // namespace

void TestE2eItemScreen::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(E2eHarness::createVault(m_dir.path(), kPassword,
                                    {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                                     {QStringLiteral("sync"), QStringLiteral("false")}}));
    m_app.start();
    m_app.unlockToMain(kPassword);
    // Window shortcuts (Ctrl+S) fire only in the active window; Xvfb has no window manager to activate it.
    m_app.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
}

void TestE2eItemScreen::init() {
    m_app.backToMain();
}

void TestE2eItemScreen::clickInScreen(const QString& objectName) {
    m_app.clickWithin(QStringLiteral("itemScreen"), objectName);
}

void TestE2eItemScreen::reveal(const QString& objectName) {
    m_app.revealInForm(QStringLiteral("itemForm"), objectName);
}

void TestE2eItemScreen::cleanupTestCase() {
    m_app.stop();
}

void TestE2eItemScreen::openItem(const QVariantMap& parameters) {
    // The root view reuses its one route dialog; a dialog still running its closing transition would swallow
    // the next route.
    QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));
    Utils::instance().openRoute(QStringLiteral("/item"), QStringLiteral("toNamed"), parameters);
    QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
    // The route dialog scales in; clicks land where the elements are once it has come to rest.
    QVERIFY(m_app.waitStill(QStringLiteral("titleField")));
}

QString TestE2eItemScreen::shotName(const QString& name) const {
    return name + QLatin1Char('-') + QString::number(m_app.window()->width());
}

void TestE2eItemScreen::addWithTheKeyboardThenEdit() {
    openItem({{QStringLiteral("mode"), QStringLiteral("add")}, {QStringLiteral("category"), QStringLiteral("login")}});
    QVERIFY(!m_app.find(QStringLiteral("itemMenuButton")));
    QVERIFY(!m_app.find(QStringLiteral("lastModifiedLabel")));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("titleField"))->hasActiveFocus(), kTimeoutMs);
    QVERIFY(m_app.find(QStringLiteral("protectedCheck"))->property("checked").toBool());

    // Saving without a title is refused and shows the message under the title.
    m_app.key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_app.waitFor(QStringLiteral("titleError")));
    QCOMPARE(m_app.textOf(QStringLiteral("titleError")), QStringLiteral("Required"));
    QCOMPARE(HiveManager::items()->length(), 0);

    m_app.type(QStringLiteral("titleField"), QStringLiteral("Mail"));
    // Tab walks the form: the icon button is left behind, the first field control follows the title.
    m_app.key(Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("field_username"))->hasActiveFocus(), kTimeoutMs);
    m_app.type(QStringLiteral("field_username"), QStringLiteral("ann"));
    reveal(QStringLiteral("tagsField"));
    m_app.type(QStringLiteral("tagsField"), QStringLiteral("work"));
    m_app.key(Qt::Key_Return);
    QVERIFY(m_app.waitFor(QStringLiteral("tagChip_0")));
    m_app.shot(shotName(QStringLiteral("item-login-filled")));
    m_app.key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QCOMPARE(HiveManager::items()->length(), 1);
    const ItemPtr added = HiveManager::items()->values().at(0);
    QCOMPARE(added->title, QStringLiteral("Mail"));
    QCOMPARE(added->tags, QStringList{QStringLiteral("Work")});

    const QString key = QString::number(std::get<quint32>(HiveManager::items()->keys().at(0)));
    openItem({{QStringLiteral("mode"), QStringLiteral("update")},
              {QStringLiteral("category"), QStringLiteral("login")},
              {QStringLiteral("hiveKey"), key}});
    QCOMPARE(m_app.textOf(QStringLiteral("titleField")), QStringLiteral("Mail"));
    reveal(QStringLiteral("createdLabel"));
    QVERIFY(m_app.textOf(QStringLiteral("createdLabel")).startsWith(QStringLiteral("Created ")));
    QVERIFY(m_app.textOf(QStringLiteral("lastModifiedLabel")).startsWith(QStringLiteral("Last modified ")));
    m_app.shot(shotName(QStringLiteral("item-login-update")));
    clickInScreen(QStringLiteral("itemMenuButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("menu_copy")));
    m_app.shot(shotName(QStringLiteral("item-login-menu")));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitGone(QStringLiteral("menu_copy")));

    reveal(QStringLiteral("iconButton"));
    m_app.click(QStringLiteral("iconButton"));
    m_app.click(QStringLiteral("menu_changeIcon"));
    QVERIFY(m_app.waitFor(QStringLiteral("iconUrlField")));
    m_app.type(QStringLiteral("iconUrlField"), QStringLiteral("not a url"));
    QCOMPARE(m_app.textOf(QStringLiteral("iconUrlError")), QStringLiteral("Invalid URL"));
    m_app.shot(shotName(QStringLiteral("item-icon-url")));
    m_app.click(QStringLiteral("iconUrlCancel"));
    QVERIFY(m_app.waitGone(QStringLiteral("iconUrlField")));

    // Escape leaves without saving.
    m_app.type(QStringLiteral("titleField"), QStringLiteral(" changed"));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    QCOMPARE(HiveManager::items()->values().at(0)->title, QStringLiteral("Mail"));
}

void TestE2eItemScreen::formOfEachCategory_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("captions");
    // Each category's own fields, top to bottom, as its template names them (the seed phrase input carries its own
    // caption, and an address its label as a section title above its parts).
    QTest::addRow("login") << "login" << QStringList{"Username",          "Email",
                                                     "Password",          "Website",
                                                     "Two-Factor Secret", "Security Question",
                                                     "Security Answer",   "Note"};
    QTest::addRow("note") << "note" << QStringList{"Note"};
    QTest::addRow("cashCard") << "cashCard"
                              << QStringList{"Cardholder Name",
                                             "Card Type",
                                             "Card Number",
                                             "Security Code (CVV)",
                                             "Expiry Date",
                                             "Valid From",
                                             "PIN",
                                             "Issuing Bank",
                                             "Customer Service Phone",
                                             "Website",
                                             "Note"};
    QTest::addRow("identity") << "identity"
                              << QStringList{"Title",         "First Name", "Middle Name",  "Last Name", "Gender",
                                             "Date of Birth", "Occupation", "Company",      "Phone",     "Mobile",
                                             "Email",         "Website",    "Home Address", "Note"};
    QTest::addRow("cryptoWallet") << "cryptoWallet"
                                  << QStringList{"Network",
                                                 "Public Address",
                                                 "Mnemonic Seed Phrase",
                                                 "Passphrase",
                                                 "Private Key",
                                                 "Derivation Path",
                                                 "Wallet Password",
                                                 "PIN",
                                                 "Wallet App or Device",
                                                 "Website",
                                                 "Note"};
    QTest::addRow("bankAccount")
        << "bankAccount"
        << QStringList{"Bank Name",      "Account Name", "Account Type", "Account Number", "Routing Number / Sort Code",
                       "IBAN",           "SWIFT / BIC",  "PIN",          "Branch Phone",   "Branch Address",
                       "Online Banking", "Note"};
}

// The texts the form shows (captions, section titles, hints), top to bottom as they are drawn.
QStringList TestE2eItemScreen::shownCaptions() const {
    QQuickItem* form = m_app.find(QStringLiteral("itemForm"));
    if (!form) {
        return {};
    }
    QList<std::pair<QPointF, QString>> captions;
    for (QQuickItem* item : itemsUnder(form)) {
        if (item->inherits("QQuickText") && item->isVisible() && !item->property("text").toString().isEmpty()) {
            captions.append({item->mapToScene(QPointF(0, 0)), item->property("text").toString()});
        }
    }
    std::stable_sort(captions.begin(), captions.end(), [](const auto& a, const auto& b) {
        return a.first.y() < b.first.y() || (a.first.y() == b.first.y() && a.first.x() < b.first.x());
    });
    QStringList texts;
    for (const auto& [position, text] : captions) {
        texts << text;
    }
    return texts;
}

void TestE2eItemScreen::formOfEachCategory() {
    QFETCH(QString, category);
    QFETCH(QStringList, captions);

    openItem({{QStringLiteral("mode"), QStringLiteral("add")}, {QStringLiteral("category"), category}});
    QVERIFY(m_app.find(QStringLiteral("groupField")));
    QVERIFY(m_app.find(QStringLiteral("favoriteCheck")));
    // The category's captions in its order; the form may add its own around them (title, group, tags) and an
    // address its parts, but no other category's field.
    const QStringList shown = shownCaptions();
    qsizetype next = 0;
    for (const QString& caption : captions) {
        // Section titles are drawn in capitals.
        qsizetype at = next;
        while (at < shown.size() && shown[at].compare(caption, Qt::CaseInsensitive) != 0) {
            ++at;
        }
        at = at < shown.size() ? at : -1;
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("\"%1\" missing or out of order in [%2]")
                                         .arg(caption, shown.join(QStringLiteral(", ")))));
        next = at + 1;
    }
    for (const QString& foreign : {QStringLiteral("Card Number"), QStringLiteral("Mnemonic Seed Phrase"),
                                   QStringLiteral("IBAN"), QStringLiteral("Username")}) {
        QVERIFY2(captions.contains(foreign) || !shown.contains(foreign), qPrintable(foreign));
    }
    m_app.shot(shotName(QStringLiteral("item-") + category));
    clickInScreen(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
}

QTEST_MAIN(TestE2eItemScreen)
#include "tst_e2e_item_screen.moc"
