/*
 * Runs the application's window against a configuration written to a temporary folder, clicks
 * through the about screen and reads back what reached the desktop, the clipboard or the screen.
 * One vault serves the whole run, while init() starts and unlocks the application, registers a
 * fresh configuration and only then empties the list of opened addresses. Each test calls
 * openAbout() once its configuration is in place, as the screen takes its links from what is
 * registered at that moment. QDesktopServices passes addresses to m_urls, and the tests wait on
 * that list. Expected addresses are written out again in the data tables, so they change together
 * with the link lists.
 */
#include "E2eHarness.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "shared/MenuEntry.h"
#include "shell/AppController.h"

#include <QClipboard>
#include <QDate>
#include <QDesktopServices>
#include <QDirIterator>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// The QML module is linked in as a static plugin. Without this import nothing in the program
// refers to it, and the engine could not find the module's types.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// Stands in for the desktop's URL handler: every address the application asks it to open, in order.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // init() empties this after the unlock, so a size of 1 means one request made by the current
    // test.
    QList<QUrl> opened;

public slots:
    // Found by name at run time: setUrlHandler() is given the text "record", so this has to stay a
    // slot of that name taking one QUrl.
    void record(const QUrl& url) { opened << url; }
};

// The about screen from the drawer: the application's name and version, each link row and each entry of the two
// contact menus handing its exact address to the desktop, the invitation on the clipboard, and the licence page with
// every component and this year's rights notice.
class TestE2eAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void showsTheApplication();
    void linkRowsOpenTheirAddress_data();
    void linkRowsOpenTheirAddress();
    void menuEntriesOpenTheirAddress_data();
    void menuEntriesOpenTheirAddress();
    void menusListTheirEntriesInOrder();
    void inviteCopiesTheShareText();
    void licencePageListsEveryComponent();
    void emptyLinkReachesTheHandlerAsItIs();

private:
    void openAbout();
    QQuickItem* menuEntry(const QString& title) const;
    QStringList shownMenuTitles() const;
    // Replaces the shipped general configuration with links of our own (or the shipped one when links is false).
    void useConfiguration(bool links);
    // With nothing recorded this gives "none:", which equals no expected address. A comparison
    // then fails with a readable value instead of last() being called on an empty list.
    QUrl lastOpened() const { return m_urls.opened.isEmpty() ? QUrl(QStringLiteral("none:")) : m_urls.opened.last(); }

    // Holds the vault, created once in initTestCase() and shared by the tests of this class.
    QTemporaryDir m_dir;
    // The working copy of the parameter files, written anew by each call of useConfiguration().
    QTemporaryDir m_config;
    // QDesktopServices keeps a plain pointer to this object and does not own it, so
    // cleanupTestCase() takes the registration back while the object still exists.
    UrlRecorder m_urls;
    // Declared last and therefore destroyed first, before the two folders and the recorder it
    // works with.
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");
// Written into the configuration by useConfiguration() and expected unchanged on the clipboard by
// the invitation test.
const QString kShareText = QStringLiteral("Come and keep your secrets with me.");

// Every address distinct, so an entry wired to a neighbour's link is caught.
const QList<std::pair<const char*, const char*>> kAppLinks = {
    {"website", "https://orvi.example/"},
    {"roadmap", "https://orvi.example/roadmap"},
    {"privacy", "https://orvi.example/privacy"},
    {"terms", "https://orvi.example/terms"},
    {"discord", "https://discord.example/orvi"},
    {"telegram", "https://telegram.example/orvi"},
    {"twitter", "https://twitter.example/orvi"},
    {"facebook", "https://facebook.example/orvi"},
    {"instagram", "https://instagram.example/orvi"},
};
// Several keys repeat those of the application's list, such as "website" and "twitter", but end up
// under "developer" with other addresses. The two store pages are missing here because they sit
// one object deeper and are set by hand in useConfiguration().
const QList<std::pair<const char*, const char*>> kDeveloperLinks = {
    {"website", "https://dev.example/"},
    {"twitter", "https://twitter.example/dev"},
    {"linkedin", "https://linkedin.example/dev"},
    {"facebook", "https://facebook.example/dev"},
    {"instagram", "https://instagram.example/dev"},
    {"github", "https://github.example/dev"},
    {"privacy", "https://dev.example/privacy"},
};

// Both title lists are compared as whole lists, so their order is part of what is tested.
const QStringList kCommunityTitles{"Discord", "Telegram", "Twitter", "Facebook", "Instagram", "Email"};
const QStringList kDeveloperTitles{"Website", "Twitter", "LinkedIn",       "Facebook",         "Instagram",
                                   "GitHub",  "Privacy", "App Store Page", "Google Play Page", "Email"};

// Searches depth first, testing an item before its children, and returns the first match or null.
// An invisible item ends the search of its whole branch, so entries of a closed menu are not
// found. A null root is allowed. A predicate that keeps returning false turns the search into a
// walk over the visible tree, which shownMenuTitles() uses.
template <typename Predicate> QQuickItem* findAny(QQuickItem* root, const Predicate& matches) {
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (matches(root)) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findAny(child, matches)) {
            return found;
        }
    }
    return nullptr;
}

// Two name prefixes count as a menu entry, so the tests work the same whichever of the two the
// menu uses for its rows.
bool isMenuEntry(const QQuickItem* item) {
    return item->objectName().startsWith(QStringLiteral("menuEntry_")) ||
           item->objectName().startsWith(QStringLiteral("sheetEntry_"));
}
} // namespace

void TestE2eAbout::initTestCase() {
    QVERIFY(m_dir.isValid() && m_config.isValid());
    // The environment variable and the style have to be set before init() starts the application:
    // a Quick Controls style can no longer be changed once the controls have been loaded.
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(E2eHarness::createVault(m_dir.path(), kPassword,
                                    {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                                     {QStringLiteral("sync"), QStringLiteral("false")}}));
    // QDesktopServices picks the handler by the address's scheme. An empty address has an empty
    // scheme, so the third registration is the one that catches it in
    // emptyLinkReachesTheHandlerAsItIs().
    for (const char* scheme : {"https", "mailto", ""}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_urls, "record");
    }
}

void TestE2eAbout::cleanupTestCase() {
    // The same three schemes as in initTestCase(); a scheme added there has to be added here, or
    // its handler stays registered.
    for (const char* scheme : {"https", "mailto", ""}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

// The order matters: the configuration is replaced after the unlock and before a test opens the
// about screen, and the list is emptied last so that nothing opened on the way here is counted.
void TestE2eAbout::init() {
    m_app.start();
    m_app.unlockToMain(kPassword);
    useConfiguration(true);
    m_urls.opened.clear();
}

// QtTest calls this after a failed test as well, so the next init() finds the application stopped.
void TestE2eAbout::cleanup() {
    m_app.stop();
}

// Starts from the shipped files on each call, so links written for one test do not survive into a
// call with links set to false. It ends by registering a new ConfigService in place of the earlier
// one.
void TestE2eAbout::useConfiguration(bool links) {
    // The shipped parameter files, the general one with our links: the screen reads the configuration that is
    // registered when it opens.
    QDirIterator shipped(ConfigService::kDefaultAssetBase);
    while (shipped.hasNext()) {
        const QString from = shipped.next();
        const QString to = m_config.filePath(shipped.fileName());
        // QFile::copy() refuses to overwrite, so from the second call on the earlier copy has to
        // go first. On the first call there is nothing to remove, and the result is ignored.
        QFile::remove(to);
        QVERIFY(QFile::copy(from, to));
        // A copy takes over the permissions of its source. If that is read-only, the general file
        // could not be opened for writing below.
        QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner));
    }
    if (links) {
        QFile general(m_config.filePath(QStringLiteral("general_config.json")));
        QVERIFY(general.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(general.readAll()).object();
        general.close();
        // toObject() returns a copy, so a change counts only once the object is put back into its
        // parent, from the inside out: links into app, then app into root. Leaving out one of
        // these steps loses the change without an error. Keys not set here keep their shipped
        // values, and a missing object simply starts empty.
        QJsonObject app = root[QStringLiteral("app")].toObject();
        QJsonObject appLinks = app[QStringLiteral("links")].toObject();
        for (const auto& [key, url] : kAppLinks) {
            appLinks[QString::fromLatin1(key)] = QString::fromLatin1(url);
        }
        app[QStringLiteral("links")] = appLinks;
        QJsonObject appEmails = app[QStringLiteral("emails")].toObject();
        appEmails[QStringLiteral("support")] = QStringLiteral("help@orvi.example");
        app[QStringLiteral("emails")] = appEmails;
        app[QStringLiteral("share_text")] = kShareText;
        root[QStringLiteral("app")] = app;

        QJsonObject developer = root[QStringLiteral("developer")].toObject();
        QJsonObject developerLinks = developer[QStringLiteral("links")].toObject();
        for (const auto& [key, url] : kDeveloperLinks) {
            developerLinks[QString::fromLatin1(key)] = QString::fromLatin1(url);
        }
        // One level deeper than the other links: store goes back into developerLinks first, and
        // developerLinks into developer after that.
        QJsonObject store = developerLinks[QStringLiteral("store")].toObject();
        store[QStringLiteral("apple")] = QStringLiteral("https://apps.example/orvi");
        store[QStringLiteral("google")] = QStringLiteral("https://play.example/orvi");
        developerLinks[QStringLiteral("store")] = store;
        developer[QStringLiteral("links")] = developerLinks;
        QJsonObject developerEmails = developer[QStringLiteral("emails")].toObject();
        developerEmails[QStringLiteral("support")] = QStringLiteral("dev@orvi.example");
        developer[QStringLiteral("emails")] = developerEmails;
        root[QStringLiteral("developer")] = developer;
        // Truncating matters when the new text is shorter than the old one, as the remains of the
        // old text would make the JSON invalid.
        QVERIFY(general.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed, and its buffer written out, when general leaves this block, which is
        // before ConfigService is given the folder.
        general.write(QJsonDocument(root).toJson());
    }
    // The folder is passed with a closing slash, which QTemporaryDir::path() does not supply.
    auto& config = ServiceRegistry::global().put<ConfigService>(
        std::make_shared<ConfigService>(m_config.path() + QLatin1Char('/')));
    // error() is asked for only when the status is not ok, since the message may be evaluated even
    // when the check passes.
    QVERIFY2(config.status().ok(), qPrintable(config.status().ok() ? QString() : config.status().error()));
}

// Works from either state of the drawer: its button is clicked only if the entry cannot be found
// yet.
void TestE2eAbout::openAbout() {
    if (!m_app.find(QStringLiteral("aboutEntry"))) {
        m_app.click(QStringLiteral("drawerButton"));
    }
    m_app.reveal(QStringLiteral("aboutEntry"));
    m_app.click(QStringLiteral("aboutEntry"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/about")));
    // The route can change before the new screen has settled. Waiting for the name to come to rest
    // keeps later clicks from landing on a moving target.
    QVERIFY(m_app.waitStill(QStringLiteral("aboutAppName")));
}

// Matches by the title in the row's model data, not by object name. Returns null while no such
// entry is visible, and the pointer should not be kept past the closing of the menu.
QQuickItem* TestE2eAbout::menuEntry(const QString& title) const {
    return findAny(m_app.window()->contentItem(), [&](QQuickItem* item) {
        return isMenuEntry(item) && MenuEntry::from(item->property("modelData")).title == title;
    });
}

QStringList TestE2eAbout::shownMenuTitles() const {
    QStringList titles;
    // The predicate collects titles and returns false, so the search never stops early and the
    // result of findAny() is of no use. Titles come in the order of the item tree, and the list is
    // empty when no menu is open.
    findAny(m_app.window()->contentItem(), [&](QQuickItem* item) {
        if (isMenuEntry(item)) {
            titles << MenuEntry::from(item->property("modelData")).title;
        }
        return false;
    });
    return titles;
}

void TestE2eAbout::showsTheApplication() {
    openAbout();
    QCOMPARE(m_app.textOf(QStringLiteral("aboutAppName")), QStringLiteral("Orvi"));
    // The package's version and build number, the same text as the welcome screen's.
    QCOMPARE(m_app.textOf(QStringLiteral("aboutVersion")), QStringLiteral(ORVI_VERSION "+1"));
    // Ties the label to the value the application itself reports. The literal "+1" is joined to
    // ORVI_VERSION at compile time, so a version "1.2.3" is expected as "1.2.3+1", and a new build
    // number has to be entered in this test.
    QCOMPARE(m_app.textOf(QStringLiteral("aboutVersion")), AppController::appVersion());
    QVERIFY(!m_app.textOf(QStringLiteral("aboutDescription")).isEmpty());
    QVERIFY(m_app.find(QStringLiteral("aboutLogo")));
    m_app.shot(QStringLiteral("90-about"));
    m_app.reveal(QStringLiteral("aboutLicensesRow"));
    m_app.shot(QStringLiteral("91-about-bottom"));
}

void TestE2eAbout::linkRowsOpenTheirAddress_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("url");
    QTest::addRow("website") << "aboutWebsiteRow"
                             << "https://orvi.example/";
    QTest::addRow("roadmap") << "aboutRoadmapRow"
                             << "https://orvi.example/roadmap";
    QTest::addRow("privacy") << "aboutPrivacyRow"
                             << "https://orvi.example/privacy";
    QTest::addRow("terms") << "aboutTermsRow"
                           << "https://orvi.example/terms";
}

void TestE2eAbout::linkRowsOpenTheirAddress() {
    QFETCH(QString, row);
    QFETCH(QString, url);
    openAbout();
    m_app.reveal(row);
    m_app.click(row);
    // The click is handled through the event loop, so the request is waited for instead of being
    // read at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_urls.opened.size(), 1, kTimeoutMs);
    QCOMPARE(lastOpened().toString(QUrl::FullyEncoded), url);
    // The screen stays where it was: the address went to the desktop, not to a route.
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/about"));
}

void TestE2eAbout::menuEntriesOpenTheirAddress_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    const QString community = QStringLiteral("aboutCommunityButton");
    const QString developer = QStringLiteral("aboutDeveloperButton");
    QTest::addRow("community Discord") << community << "Discord"
                                       << "https://discord.example/orvi";
    QTest::addRow("community Telegram") << community << "Telegram"
                                        << "https://telegram.example/orvi";
    QTest::addRow("community Twitter") << community << "Twitter"
                                       << "https://twitter.example/orvi";
    QTest::addRow("community Facebook") << community << "Facebook"
                                        << "https://facebook.example/orvi";
    QTest::addRow("community Instagram") << community << "Instagram"
                                         << "https://instagram.example/orvi";
    // The address is the application's support email from useConfiguration(), and the subject
    // "Orvi Support" is expected with its blank encoded.
    QTest::addRow("community Email") << community << "Email"
                                     << "mailto:help@orvi.example?subject=Orvi%20Support";
    QTest::addRow("developer Website") << developer << "Website"
                                       << "https://dev.example/";
    QTest::addRow("developer Twitter") << developer << "Twitter"
                                       << "https://twitter.example/dev";
    QTest::addRow("developer LinkedIn") << developer << "LinkedIn"
                                        << "https://linkedin.example/dev";
    QTest::addRow("developer Facebook") << developer << "Facebook"
                                        << "https://facebook.example/dev";
    QTest::addRow("developer Instagram") << developer << "Instagram"
                                         << "https://instagram.example/dev";
    QTest::addRow("developer GitHub") << developer << "GitHub"
                                      << "https://github.example/dev";
    QTest::addRow("developer Privacy") << developer << "Privacy"
                                       << "https://dev.example/privacy";
    QTest::addRow("developer App Store") << developer << "App Store Page"
                                         << "https://apps.example/orvi";
    QTest::addRow("developer Google Play") << developer << "Google Play Page"
                                           << "https://play.example/orvi";
    // The developer's name has blanks of its own; every blank of the subject travels as "%20".
    QTest::addRow("developer Email") << developer << "Email"
                                     << "mailto:dev@orvi.example?subject=The%20Orvi%20Developers%20Support";
}

void TestE2eAbout::menuEntriesOpenTheirAddress() {
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, url);
    openAbout();
    m_app.reveal(button);
    m_app.click(button);
    // The menu is built after the click, so the entry is looked up repeatedly until it exists,
    // then once more for the pointer used below.
    QVERIFY2(QTest::qWaitFor([&] { return menuEntry(title) != nullptr; }, kTimeoutMs), qPrintable(title));
    QQuickItem* entry = menuEntry(title);
    // A click goes to the entry's centre as it is at that moment, so the menu has to finish moving
    // first.
    QVERIFY(m_app.waitStill(entry));
    clickCentre(m_app.window(), entry);
    QTRY_COMPARE_WITH_TIMEOUT(m_urls.opened.size(), 1, kTimeoutMs);
    // FullyEncoded keeps the percent signs: a blank in a mail subject compares as "%20", as the
    // data rows spell it.
    QCOMPARE(lastOpened().toString(QUrl::FullyEncoded), url);
    // Choosing an entry must also close the menu.
    QTRY_VERIFY_WITH_TIMEOUT(shownMenuTitles().isEmpty(), kTimeoutMs);
}

void TestE2eAbout::menusListTheirEntriesInOrder() {
    openAbout();
    const QList<std::pair<QString, QStringList>> menus{{QStringLiteral("aboutCommunityButton"), kCommunityTitles},
                                                       {QStringLiteral("aboutDeveloperButton"), kDeveloperTitles}};
    for (const auto& [button, titles] : menus) {
        m_app.reveal(button);
        m_app.click(button);
        // Comparing whole lists catches a missing, an additional or a misplaced entry alike.
        QTRY_COMPARE_WITH_TIMEOUT(shownMenuTitles(), titles, kTimeoutMs);
        QVERIFY(m_app.waitStill(menuEntry(titles.last())));
        m_app.shot(button == QStringLiteral("aboutCommunityButton") ? QStringLiteral("92-about-community")
                                                                    : QStringLiteral("93-about-developer"));
        // Escape has to close the menu alone. Had it also left the screen, the route compared
        // below would no longer be "/about".
        m_app.key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(shownMenuTitles().isEmpty(), kTimeoutMs);
        QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/about"));
    }
    // Opening and closing the menus without choosing an entry must hand nothing to the desktop.
    QVERIFY(m_urls.opened.isEmpty());
}

void TestE2eAbout::inviteCopiesTheShareText() {
    // Cleared first, so the share text found later can only have been put there after this point.
    QGuiApplication::clipboard()->clear();
    openAbout();
    m_app.reveal(QStringLiteral("aboutInviteRow"));
    m_app.click(QStringLiteral("aboutInviteRow"));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), kShareText, kTimeoutMs);
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Copied"));
    QVERIFY(m_urls.opened.isEmpty());
}

void TestE2eAbout::licencePageListsEveryComponent() {
    openAbout();
    m_app.reveal(QStringLiteral("aboutLicensesRow"));
    m_app.click(QStringLiteral("aboutLicensesRow"));
    QVERIFY(m_app.waitStill(QStringLiteral("rightsNotice")));
    const QString notice = m_app.textOf(QStringLiteral("rightsNotice"));
    QVERIFY2(notice.contains(QString::number(QDate::currentDate().year())), qPrintable(notice));
    QVERIFY2(notice.startsWith(QStringLiteral("Orvi")), qPrintable(notice));

    const QStringList expected{"Qt 6", "Botan 2", "libsecp256k1",  "libzip",
                               "zlib", "QCoro",   "nlohmann_json", "Line Awesome (icon font)"};
    auto* list = m_app.find(QStringLiteral("licensesList"));
    QVERIFY(list);
    // Checked before the loop, which goes by the expected names and would not notice additional
    // rows.
    QCOMPARE(list->property("count").toInt(), expected.size());
    m_app.shot(QStringLiteral("94-licenses"));
    for (int i = 0; i < expected.size(); ++i) {
        // A list view builds rows near the visible part only, so row i is brought into view before
        // it is looked up by name.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 1));
        const QString name = QStringLiteral("licenseName_%1").arg(i);
        // The list may build the row anew while it places it: look it up again until it stays.
        QTRY_VERIFY2_WITH_TIMEOUT(m_app.waitStill(name), qPrintable(name), kTimeoutMs);
        QCOMPARE(m_app.textOf(name), expected[i]);
        // Each entry opens to its own licence text, shipped with the application.
        const QString entry = QStringLiteral("licenseEntry_%1").arg(i);
        m_app.click(entry);
        const QString text = QStringLiteral("licenseText_%1").arg(i);
        QVERIFY2(m_app.waitFor(text), qPrintable(text));
        // The length is a floor that a bare name or an empty text fails; the wording itself is not
        // compared.
        QVERIFY2(m_app.textOf(text).size() > 200, qPrintable(expected[i]));
        if (i == 0) {
            m_app.shot(QStringLiteral("95-licenses-qt"));
        }
        // The second click closes the text again, so at most one is open while the loop moves on
        // to the next row.
        m_app.click(entry);
        QVERIFY(m_app.waitGone(text));
    }
    // The page's own back button, then the keyboard's Escape from a second visit, return to the about list.
    m_app.click(QStringLiteral("licensesBackButton"));
    QVERIFY(m_app.waitGone(QStringLiteral("licensesPage")));
    QVERIFY(m_app.waitStill(QStringLiteral("aboutLicensesRow")));
    m_app.reveal(QStringLiteral("aboutLicensesRow"));
    m_app.click(QStringLiteral("aboutLicensesRow"));
    QVERIFY(m_app.waitStill(QStringLiteral("rightsNotice")));
    m_app.key(Qt::Key_Escape);
    QVERIFY(m_app.waitGone(QStringLiteral("licensesPage")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/about"));
    QVERIFY(m_app.waitStill(QStringLiteral("aboutLicensesRow")));
}

void TestE2eAbout::emptyLinkReachesTheHandlerAsItIs() {
    // The shipped configuration leaves every link empty: the row still asks the desktop, with an empty address.
    useConfiguration(false);
    openAbout();
    // The row is clicked without reveal(), so it has to be within reach as soon as the screen
    // opens.
    m_app.click(QStringLiteral("aboutWebsiteRow"));
    QTRY_COMPARE_WITH_TIMEOUT(m_urls.opened.size(), 1, kTimeoutMs);
    // The list is known to hold one address here, so an empty first() means an empty request
    // arrived, not that none did.
    QVERIFY(m_urls.opened.first().isEmpty());
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/about"));
}

// Runs the private slots in the order of their declaration. The moc file is included below because
// classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestE2eAbout)
#include "tst_e2e_about.moc"
