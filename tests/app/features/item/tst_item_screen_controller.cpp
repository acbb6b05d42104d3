/*
 * Takes ItemScreenController through adding and editing the way a user would: a route with
 * parameters is pushed, the controller reads it in onInit(), controls are filled in, and add() or
 * edit() saves. Results are then read back from the box, not from the form, so a test sees what
 * was really stored. Each test has its own data folder, services and box, while one wallet is
 * shared by all. init() sets the data folder before the services start and the wallet before the
 * boxes open, and cleanup() shuts down before the folder goes.
 */
#include "AppStartup.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/TemplateParser.h"
#include "features/item/ItemScreenController.h"
#include "features/item/fields/FormFieldText.h"
#include "features/item/fields/OtpQrCode.h"
#include "features/main/drawer/DrawerMenuController.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "shared/MenuEntry.h"
#include "shell/Router.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kKeyHex = QStringLiteral("1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727");
// A fixed moment in the past, so a creation time that was kept cannot be mistaken for one taken
// during the test.
const QDateTime kTenOClock(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);

// Made without fields, since the suggestions under test are drawn from the tags alone.
HiveOrviItem itemWithTags(const QStringList& tags) {
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("password"), QStringLiteral("Tagged"), {});
    item.tags = tags;
    return item;
}

// An absent field gives nullopt and a field without content gives an empty string, so a comparison
// with a text also fails when the field is missing.
std::optional<QString> valueOf(const std::vector<HiveOrviField>& fields, const QString& identifier) {
    for (const HiveOrviField& field : fields) {
        if (field.identifier == identifier) {
            return field.data.value;
        }
    }
    return std::nullopt;
}

} // namespace

// The item screen's controller against a real box in a temporary vault: templates, drawer defaults, validation,
// metadata, tag suggestions and the icon menu.
class TestItemScreenController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addsStartFromTheTemplate();
    void newItemFlags_data();
    void newItemFlags();
    void favouriteAndGroupComeFromTheDrawer();
    void invalidFormStoresNothing_data();
    void invalidFormStoresNothing();
    void editKeepsCreationTime();
    void querySuggestions_data();
    void querySuggestions();
    void removingTheIconStoresTheEmptyText();
    void iconUrlIsChecked_data();
    void iconUrlIsChecked();
    void atMostFiveTagsWithWordsCapitalised();
    void menuOfAnEditedItem_data();
    void menuOfAnEditedItem();
    void categoryWithoutTemplateStaysLoading();
    void addOneTimeCode_data();
    void addOneTimeCode();
    void qrPicture_data();
    void qrPicture();
    void counterCodeOfAStoredItemIsSpentAtOnce();
    void refusedOneTimeCodeIsNotSaved();

private:
    std::unique_ptr<ItemScreenController> openScreen(const QString& mode, const QString& category,
                                                     const QString& hiveKey = {});
    static FormFieldText* textControl(const ItemScreenController& screen, const QString& identifier);
    DrawerMenuController& drawer();
    quint32 store(HiveOrviItem item);

    std::shared_ptr<const Wallet> m_wallet;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestItemScreenController::initTestCase() {
    // Replaces whatever value the environment of the test run carries with a path that has no file
    // behind it.
    qputenv("ORVI_S3_CONFIG", "/nonexistent/orvi/s3.json");
    // The key derivation is the slow part; one wallet serves every case.
    auto wallet = WalletService().privateKeyHexToWallet(kKeyHex, QStringLiteral("Passw0rd!"));
    QVERIFY(wallet.ok());
    m_wallet = wallet.value();
}

void TestItemScreenController::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Has to be set before initServices(), so that the services come up on this test's folder.
    qputenv("ORVI_DATA_DIR", m_dir->path().toUtf8());
    QVERIFY(AppStartup::initServices().ok());
    Globals::wallet = m_wallet;
    QVERIFY(HiveManager::openBoxes().ok());
    // Gives every screen a known route underneath: leaving the item screen shows as /welcome,
    // staying on it as /item.
    Router::instance().offAllNamed(QStringLiteral("/welcome"));
}

void TestItemScreenController::cleanup() {
    // The services still use files in the folder, so they are shut down before it is deleted.
    AppStartup::shutdown();
    m_dir.reset();
}

// The controller's constructor takes no arguments: mode, category and key travel as route
// parameters, so the route is pushed before the controller exists. No page is there to call
// onInit(), so it is called here. Without a key the parameter is left out instead of being passed
// empty.
std::unique_ptr<ItemScreenController> TestItemScreenController::openScreen(const QString& mode, const QString& category,
                                                                           const QString& hiveKey) {
    QVariantMap parameters{{QStringLiteral("mode"), mode}, {QStringLiteral("category"), category}};
    if (!hiveKey.isEmpty()) {
        parameters.insert(QStringLiteral("hiveKey"), hiveKey);
    }
    Router::instance().toNamed(QStringLiteral("/item"), parameters);
    auto screen = std::make_unique<ItemScreenController>();
    screen->onInit();
    return screen;
}

// Null when there is no such control or when it is not a text control, so callers verify the
// result before using it. The pointer is good only until the form is built again, as adding a
// one-time code does; after that it has to be looked up anew.
FormFieldText* TestItemScreenController::textControl(const ItemScreenController& screen, const QString& identifier) {
    for (FormField* control : screen.controls()) {
        if (control->identifier() == identifier) {
            return qobject_cast<FormFieldText*>(control);
        }
    }
    return nullptr;
}

// Reuses the registered drawer or registers one, so every call in a test reaches the same filters.
// The call alone is enough to make a drawer exist for the controller to consult.
DrawerMenuController& TestItemScreenController::drawer() {
    if (DrawerMenuController* existing = DrawerMenuController::to()) {
        return *existing;
    }
    return ServiceRegistry::global().put<DrawerMenuController>(std::make_shared<DrawerMenuController>(nullptr));
}

// Stores directly in the box, past the screen and its validation. The key it returns becomes the
// hiveKey parameter when the item is opened for editing.
quint32 TestItemScreenController::store(HiveOrviItem item) {
    auto added = HiveManager::items()->add(std::move(item));
    return added.ok() ? added.value() : 0;
}

void TestItemScreenController::addsStartFromTheTemplate() {
    // Parsed once before and once after the two adds; the comparison at the end shows that filling
    // in a form never writes into the template.
    const auto templateBefore = TemplateParser::parse(QStringLiteral("login"));
    QVERIFY(templateBefore.ok());
    const QString templateUser = valueOf(templateBefore.value(), QStringLiteral("username")).value_or(QString());

    auto first = openScreen(QStringLiteral("add"), QStringLiteral("login"));
    QCOMPARE(first->status(), ScreenController::Status::Success);
    // One control for each field of the template, neither more nor fewer.
    QCOMPARE(qsizetype(first->controls().size()), qsizetype(templateBefore.value().size()));
    FormFieldText* firstUser = textControl(*first, QStringLiteral("username"));
    QVERIFY(firstUser);
    firstUser->setText(QStringLiteral("alice"));
    first->setTitle(QStringLiteral("First"));
    QVERIFY(first->add().ok());
    // A successful add() closes the screen and returns to the route below it.
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/welcome"));

    auto second = openScreen(QStringLiteral("add"), QStringLiteral("login"));
    FormFieldText* secondUser = textControl(*second, QStringLiteral("username"));
    QVERIFY(secondUser);
    // The second form has to start with the template's own user name, not with the alice typed
    // into the first.
    QCOMPARE(secondUser->text(), templateUser);
    secondUser->setText(QStringLiteral("bob"));
    second->setTitle(QStringLiteral("Second"));
    QVERIFY(second->add().ok());

    const std::vector<ItemPtr> items = HiveManager::items()->values();
    QCOMPARE(items.size(), size_t(2));
    QCOMPARE(items[0]->title, QStringLiteral("First"));
    QCOMPARE(valueOf(items[0]->fields, QStringLiteral("username")), QStringLiteral("alice"));
    QCOMPARE(valueOf(items[1]->fields, QStringLiteral("username")), QStringLiteral("bob"));
    // Both items come from the same template, yet each needs its own identifier.
    QVERIFY(items[0]->identifier != items[1]->identifier);
    // The saved item gets its own identifier, not the one of the item prepared when the screen opened.
    QVERIFY(items[1]->identifier != second->item()->identifier);
    const auto templateAfter = TemplateParser::parse(QStringLiteral("login"));
    QVERIFY(templateAfter.ok());
    QVERIFY(templateAfter.value() == templateBefore.value());
}

void TestItemScreenController::newItemFlags_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("withDrawer");
    QTest::addColumn<bool>("protectedFilter");
    QTest::addColumn<bool>("expected");

    // The category decides the starting flag: logins, wallets, routers and cash cards start
    // protected, notes and identities open. The protected filter of the drawer turns the open ones
    // protected, and a missing drawer leaves the category's choice as it is.
    QTest::addRow("login starts protected") << "login" << true << false << true;
    QTest::addRow("note starts open") << "note" << true << false << false;
    QTest::addRow("identity starts open") << "identity" << true << false << false;
    QTest::addRow("cryptoWallet starts protected") << "cryptoWallet" << true << false << true;
    QTest::addRow("wirelessRouter starts protected") << "wirelessRouter" << true << false << true;
    QTest::addRow("note under the protected filter") << "note" << true << true << true;
    QTest::addRow("identity under the protected filter") << "identity" << true << true << true;
    QTest::addRow("no drawer, cashCard") << "cashCard" << false << false << true;
    QTest::addRow("no drawer, note") << "note" << false << false << false;
}

void TestItemScreenController::newItemFlags() {
    QFETCH(QString, category);
    QFETCH(bool, withDrawer);
    QFETCH(bool, protectedFilter);
    QFETCH(bool, expected);

    // Three situations: a drawer with the filter on, a drawer with nothing selected, and no drawer
    // registered at all, which the controller has to cope with.
    if (withDrawer && protectedFilter) {
        drawer().filterProtectedItems();
        QVERIFY(drawer().protectedFilter());
    } else if (withDrawer) {
        drawer();
    }
    auto screen = openScreen(QStringLiteral("add"), category);
    QCOMPARE(screen->status(), ScreenController::Status::Success);
    QCOMPARE(screen->isProtected(), expected);
    QVERIFY(!screen->favorite());

    screen->setTitle(QStringLiteral("Flags"));
    QVERIFY(screen->add().ok());
    // The flag must survive saving, not just show on the form.
    QCOMPARE(HiveManager::items()->values().at(0)->isProtected, expected);
}

void TestItemScreenController::favouriteAndGroupComeFromTheDrawer() {
    // Sets the group and the filter together, as the new item has to take over both: group 2 and
    // the favourite mark.
    drawer().selectGroup(2);
    drawer().filterFavoriteItems();
    QVERIFY(drawer().favoritesFilter());

    auto screen = openScreen(QStringLiteral("add"), QStringLiteral("note"));
    QVERIFY(screen->favorite());
    QCOMPARE(screen->groupIndex(), 2);
    // The favourites filter must not spill over into protection; a note stays open.
    QVERIFY(!screen->isProtected());

    screen->setTitle(QStringLiteral("Favourite"));
    QVERIFY(screen->add().ok());
    const ItemPtr stored = HiveManager::items()->values().at(0);
    QVERIFY(stored->favorite);
    QCOMPARE(stored->group, 2);
}

void TestItemScreenController::invalidFormStoresNothing_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("titleError");
    QTest::addColumn<QString>("emailError");

    QTest::addRow("empty title") << ""
                                 << ""
                                 << "Required"
                                 << "";
    QTest::addRow("invalid e-mail") << "Mail"
                                    << "not-an-address"
                                    << ""
                                    << "Invalid Email";
    // Both fields are wrong here: no title, and "a@" without a domain. Validation must not stop at
    // the first error, or one of the two messages would be missing.
    QTest::addRow("both, every message shows") << ""
                                               << "a@"
                                               << "Required"
                                               << "Invalid Email";
}

void TestItemScreenController::invalidFormStoresNothing() {
    QFETCH(QString, title);
    QFETCH(QString, email);
    QFETCH(QString, titleError);
    QFETCH(QString, emailError);

    auto screen = openScreen(QStringLiteral("add"), QStringLiteral("login"));
    FormFieldText* emailControl = textControl(*screen, QStringLiteral("email"));
    QVERIFY(emailControl);
    emailControl->setText(email);
    screen->setTitle(title);

    QVERIFY(!screen->add().ok());
    QCOMPARE(screen->titleError(), titleError);
    // The title's message belongs to the screen, the e-mail's to its own control, so each is read
    // where the form would show it.
    QCOMPARE(emailControl->error(), emailError);
    QCOMPARE(HiveManager::items()->length(), 0);
    // A refused add() leaves the user on the form, so the input can be corrected.
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/item"));
}

void TestItemScreenController::editKeepsCreationTime() {
    auto prepared = TemplateParser::parse(QStringLiteral("login"));
    QVERIFY(prepared.ok());
    HiveOrviItem original = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Before"), prepared.value());
    // Both times start out equal, so the checks after the edit can tell the one that must stay
    // from the one that must move on.
    original.metadata.createdTime = kTenOClock;
    original.metadata.updatedTime = kTenOClock;
    original.tags = {QStringLiteral("Work")};
    original.group = 1;
    const quint32 key = store(original);

    auto screen = openScreen(QStringLiteral("update"), QStringLiteral("login"), QString::number(key));
    QCOMPARE(screen->status(), ScreenController::Status::Success);
    QCOMPARE(screen->title(), QStringLiteral("Before"));
    QCOMPARE(screen->tags(), QStringList{QStringLiteral("Work")});
    QCOMPARE(screen->groupIndex(), 1);
    QVERIFY(screen->createdText().startsWith(QStringLiteral("Created ")));
    QVERIFY(screen->updatedText().startsWith(QStringLiteral("Last modified ")));

    FormFieldText* user = textControl(*screen, QStringLiteral("username"));
    QVERIFY(user);
    user->setText(QStringLiteral("carol"));
    screen->setTitle(QStringLiteral("After"));
    // Read just before the edit as the lower bound for the new modification time.
    const QDateTime beforeEdit = QDateTime::currentDateTimeUtc();
    QVERIFY(screen->edit().ok());

    QCOMPARE(HiveManager::items()->length(), 1);
    const ItemPtr stored = HiveManager::items()->get(BoxKey(key));
    QVERIFY(stored);
    // An edit keeps the identifier, unlike add(), which gives the saved item a new one.
    QCOMPARE(stored->identifier, original.identifier);
    QCOMPARE(stored->title, QStringLiteral("After"));
    QCOMPARE(valueOf(stored->fields, QStringLiteral("username")), QStringLiteral("carol"));
    QCOMPARE(stored->metadata.createdTime, kTenOClock);
    // One millisecond of tolerance, far too little for the old time from 2024 to pass.
    QVERIFY(stored->metadata.updatedTime >= beforeEdit.addMSecs(-1));
    QCOMPARE(stored->group, 1);
}

void TestItemScreenController::querySuggestions_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("empty query") << "" << QStringList{};
    // A match may lie anywhere in the tag: "wor" is found at the start of work and inside network.
    // The query itself comes first, so it can be picked as a new tag.
    QTest::addRow("prefix of a lower-case tag") << "wor" << QStringList{"wor", "work", "network"};
    QTest::addRow("letter case matters") << "Wor" << QStringList{"Wor", "Work"};
    // The tag work is carried by both items and is also the query, yet it is listed once.
    QTest::addRow("the query is a tag: listed once, first") << "work" << QStringList{"work", "network"};
    QTest::addRow("nothing matches") << "xyz" << QStringList{"xyz"};
}

void TestItemScreenController::querySuggestions() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);

    // Two items share the tag work, so duplicates across items are covered. The blank tag must
    // never turn up as a suggestion, and home matches none of the queries.
    store(itemWithTags({QStringLiteral("work"), QStringLiteral("Work"), QString(), QStringLiteral("home")}));
    store(itemWithTags({QStringLiteral("network"), QStringLiteral("work")}));
    auto screen = openScreen(QStringLiteral("add"), QStringLiteral("note"));

    QCOMPARE(screen->querySuggestions(query), expected);
}

void TestItemScreenController::removingTheIconStoresTheEmptyText() {
    auto prepared = TemplateParser::parse(QStringLiteral("note"));
    QVERIFY(prepared.ok());
    HiveOrviItem original = HiveOrviItem::create(QStringLiteral("note"), QStringLiteral("Icon"), prepared.value());
    original.iconUrl = QStringLiteral("https://example.com/icon.png");
    const quint32 key = store(original);

    auto screen = openScreen(QStringLiteral("update"), QStringLiteral("note"), QString::number(key));
    QCOMPARE(screen->iconUrl(), original.iconUrl);
    // With an icon set the menu offers two entries; once the icon is removed a single one remains.
    QCOMPARE(screen->menuItemsChangeIcon().size(), 2);
    screen->runMenuAction(ItemScreenController::kActionRemoveIcon);
    QCOMPARE(screen->iconUrl(), QString());
    QCOMPARE(screen->menuItemsChangeIcon().size(), 1);

    QVERIFY(screen->edit().ok());
    // Read from the box after the edit, which shows that the removal was saved as an empty text
    // and the old address did not stay.
    QCOMPARE(HiveManager::items()->get(BoxKey(key))->iconUrl, QString());
}

void TestItemScreenController::iconUrlIsChecked_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::addRow("empty clears the icon") << "" << true;
    QTest::addRow("https address") << "https://example.com/favicon.png" << true;
    QTest::addRow("address without scheme") << "example.com/favicon.png" << true;
    QTest::addRow("words") << "not a url" << false;
}

void TestItemScreenController::iconUrlIsChecked() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    auto screen = openScreen(QStringLiteral("add"), QStringLiteral("login"));
    // An earlier address is in place, so a refused text can be seen to leave it untouched.
    screen->setIconUrl(QStringLiteral("https://example.com/old.png"));
    // The static check and applyIconUrl() have to agree: a text with an error message must not be
    // applied.
    QCOMPARE(ItemScreenController::iconUrlError(text), accepted ? QString() : QStringLiteral("Invalid URL"));
    QCOMPARE(screen->applyIconUrl(text), accepted);
    QCOMPARE(screen->iconUrl(), accepted ? text : QStringLiteral("https://example.com/old.png"));
}

void TestItemScreenController::atMostFiveTagsWithWordsCapitalised() {
    auto screen = openScreen(QStringLiteral("add"), QStringLiteral("note"));
    QVERIFY(screen->addTag(QStringLiteral("my tag")));
    // Capitalising turns this into "My Tag" as well, so it is refused as a duplicate of the first.
    // The comparison is made on the capitalised form, not on what was typed.
    QVERIFY(!screen->addTag(QStringLiteral("My tag")));
    QVERIFY(!screen->addTag(QStringLiteral("   ")));
    // Four more after "My Tag" reach the limit of five; the sixth is then turned away.
    for (const char* tag : {"b", "c", "d", "e"}) {
        QVERIFY(screen->addTag(QString::fromLatin1(tag)));
    }
    QVERIFY(screen->tagsFull());
    QVERIFY(!screen->addTag(QStringLiteral("sixth")));
    QCOMPARE(screen->tags(), (QStringList{"My Tag", "B", "C", "D", "E"}));

    // Removal goes by position, so index 0 is "My Tag". The others keep their order, and there is
    // room for a tag again.
    screen->removeTag(0);
    QVERIFY(!screen->tagsFull());
    screen->setTitle(QStringLiteral("Tags"));
    QVERIFY(screen->add().ok());
    QCOMPARE(HiveManager::items()->values().at(0)->tags, (QStringList{"B", "C", "D", "E"}));
}

void TestItemScreenController::menuOfAnEditedItem_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("titles");

    // The copy entry follows the category's main field: the website for a login, the first name
    // for an identity. A cryptoWallet also gets the export and the QR code.
    QTest::addRow("login") << "login" << QStringList{"Copy Website"};
    QTest::addRow("identity") << "identity" << QStringList{"Copy First Name"};
    QTest::addRow("cryptoWallet") << "cryptoWallet" << QStringList{"Copy Address", "Export Wallet", "QR Code"};
}

void TestItemScreenController::menuOfAnEditedItem() {
    QFETCH(QString, category);
    QFETCH(QStringList, titles);

    auto prepared = TemplateParser::parse(category);
    QVERIFY(prepared.ok());
    const quint32 key = store(HiveOrviItem::create(category, QStringLiteral("Menu"), prepared.value()));

    auto adding = openScreen(QStringLiteral("add"), category);
    // A new item has no menu, even in a category that has entries when an item is edited.
    QVERIFY(adding->menuItems().isEmpty());
    auto screen = openScreen(QStringLiteral("update"), category, QString::number(key));
    QStringList shown;
    for (const QVariant& entry : screen->menuItems()) {
        shown.append(MenuEntry::from(entry).title);
    }
    QCOMPARE(shown, titles);
}

void TestItemScreenController::categoryWithoutTemplateStaysLoading() {
    auto screen = openScreen(QStringLiteral("add"), QStringLiteral("none"));
    // An unknown template leaves the screen in Loading with a message instead of Success, and
    // without controls.
    QCOMPARE(screen->status(), ScreenController::Status::Loading);
    QCOMPARE(screen->statusMessage(), QStringLiteral("Failed to parse unknown template: none"));
    QVERIFY(screen->controls().isEmpty());
    screen->setTitle(QStringLiteral("Nothing"));
    // A title alone is not enough here: add() must refuse, or an item without fields would be
    // stored.
    QVERIFY(!screen->add().ok());
    QCOMPARE(HiveManager::items()->length(), 0);
}

void TestItemScreenController::addOneTimeCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("error");
    // The spaces around the URI are dropped; the rest is stored unchanged.
    QTest::addRow("URI") << " otpauth://totp/Shop:me?secret=JBFHX9CSUMMI2IFV&issuer=Shop "
                         << "otpauth://totp/Shop:me?secret=JBFHX9CSUMMI2IFV&issuer=Shop"
                         << "";
    // A bare secret is normalised to JBSWY3DPEHPK3PXP and wrapped in a totp URI. Its label is the
    // form's title, with the space in "Shop login" encoded as %20.
    QTest::addRow("bare secret in groups, lower case") << "jbsw y3dp ehpk 3pxp"
                                                       << "otpauth://totp/Shop%20login?secret=JBFHX9CSUMMI2IFV"
                                                       << "";
    // The position is counted from one in the text as typed, spaces included: the three groups and
    // their spaces take 15 characters, then 3, p and x, so the 1 is at 19. Base32 has the digits 2
    // to 7 only.
    QTest::addRow("secret not base32") << "jbsw y3dp ehpk 3px1"
                                       << ""
                                       << "character at position 19 is not";
    QTest::addRow("URI with too many digits") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=11"
                                              << ""
                                              << "number of digits \"11\"";
    QTest::addRow("URI with an unknown algorithm") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5"
                                                   << ""
                                                   << "\"MD5\"";
    QTest::addRow("nothing") << "   "
                             << ""
                             << "Enter an otpauth:// URI";
}

void TestItemScreenController::addOneTimeCode() {
    QFETCH(QString, typed);
    QFETCH(QString, uri);
    QFETCH(QString, error);
    auto screen = openScreen(QStringLiteral("add"), QStringLiteral("login"));
    // Set before the code is added, as a bare secret takes its label from the title at that
    // moment.
    screen->setTitle(QStringLiteral("Shop login"));
    FormFieldText* user = textControl(*screen, QStringLiteral("username"));
    QVERIFY(user);
    user->setText(QStringLiteral("typed before"));
    const qsizetype controlsBefore = screen->controls().size();

    // An empty result means the code was added; otherwise it is the message for the user.
    const QString refused = screen->addOneTimeCode(typed);
    if (!error.isEmpty()) {
        QVERIFY2(refused.contains(error), qPrintable(refused));
        QCOMPARE(screen->controls().size(), controlsBefore);
        // Comparing the pointers shows that a refusal does not even rebuild the form: the control
        // is the very one from before.
        QCOMPARE(textControl(*screen, QStringLiteral("username")), user);
        QCOMPARE(HiveManager::items()->length(), 0);
        return;
    }
    QCOMPARE(refused, QString());
    QCOMPARE(screen->controls().size(), controlsBefore + 1);
    // The new field goes to the end of the list. It keeps the type password, and only its
    // component is the one for one-time codes.
    FormField* added = screen->controls().last();
    QCOMPARE(added->type(), QStringLiteral("password"));
    QVERIFY2(added->component().toString().endsWith(QStringLiteral("/OtpFormField.qml")),
             qPrintable(added->component().toString()));
    // The form was built anew around the longer list: what was typed before is still there, and nothing is stored
    // until the form is saved.
    QCOMPARE(textControl(*screen, QStringLiteral("username"))->text(), QStringLiteral("typed before"));
    QCOMPARE(HiveManager::items()->length(), 0);
    QVERIFY(screen->add().ok());
    const std::vector<ItemPtr> items = HiveManager::items()->values();
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(valueOf(items[0]->fields, QStringLiteral("one_time_code")), uri);
    QCOMPARE(valueOf(items[0]->fields, QStringLiteral("username")), QStringLiteral("typed before"));
}

void TestItemScreenController::qrPicture_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("ok");
    const QString uri = QStringLiteral("otpauth://totp/Shop:me?secret=JBFHX9CSUMMI2IFV&issuer=Shop");
    // The "qr:" prefix tells the test to draw what follows as a QR code; the other words select a
    // kind of file, and "missing" writes none.
    QTest::addRow("QR of a one-time code") << "qr:" + uri << uri << true;
    QTest::addRow("QR of a web address") << "qr:https://example.com/"
                                         << "holds no one-time code" << false;
    // The picture can be read, but its content is checked like a typed URI, and a period of 0 is
    // refused with the reason.
    QTest::addRow("QR of a refused URI") << "qr:otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=0"
                                         << "period in seconds \"0\"" << false;
    QTest::addRow("picture without a QR code") << "blank"
                                               << "holds no QR code" << false;
    QTest::addRow("not a picture") << "text"
                                   << "is not a picture" << false;
    QTest::addRow("no such file") << "missing"
                                  << "is not a file" << false;
}

void TestItemScreenController::qrPicture() {
    QFETCH(QString, content);
    QFETCH(QString, result);
    QFETCH(bool, ok);
    // The name ends in .png in every case, so a file holding text has to be recognised by its
    // content.
    const QString path = m_dir->filePath(QStringLiteral("code.png"));
    if (content.startsWith(QStringLiteral("qr:"))) {
        QVERIFY(OtpQrCode::draw(content.mid(3)).save(path));
    } else if (content == QStringLiteral("blank")) {
        QImage blank(200, 200, QImage::Format_Grayscale8);
        blank.fill(Qt::white);
        QVERIFY(blank.save(path));
    } else if (content == QStringLiteral("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text is a valid one-time code URI, yet it must be refused: only a code inside a
        // picture counts here.
        file.write("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV\n");
    }
    auto screen = openScreen(QStringLiteral("add"), QStringLiteral("login"));
    // The result holds either "text" or "error"; both branches below check that the other key is
    // absent.
    const QVariantMap read = screen->readQrImage(QUrl::fromLocalFile(path));
    if (ok) {
        QCOMPARE(read.value(QStringLiteral("text")).toString(), result);
        QVERIFY(!read.contains(QStringLiteral("error")));
    } else {
        QVERIFY2(read.value(QStringLiteral("error")).toString().contains(result),
                 qPrintable(read.value(QStringLiteral("error")).toString()));
        QVERIFY(!read.contains(QStringLiteral("text")));
    }
}

void TestItemScreenController::counterCodeOfAStoredItemIsSpentAtOnce() {
    // RFC 4226 appendix D: the seed "12345678901234567890", counts 0 and 1.
    const QString uri = QStringLiteral("otpauth://hotp/Bank:me?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&counter=0");
    auto prepared = TemplateParser::parse(QStringLiteral("login"));
    QVERIFY(prepared.ok());
    HiveOrviItem original = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Bank"), prepared.value());
    // The counter URI goes into the ordinary password field. The checks below expect that field to
    // be shown with the one-time code component, so the value decides and not the template.
    for (HiveOrviField& field : original.fields) {
        if (field.identifier == QStringLiteral("password")) {
            field.data.value = uri;
        }
    }
    const quint32 key = store(original);
    // Fetches the item from the box on every call, so it shows what is stored at that moment and
    // not what the form holds.
    const auto storedUri = [key] {
        return valueOf(HiveManager::items()->get(BoxKey(key))->fields, QStringLiteral("password")).value_or(QString());
    };

    auto screen = openScreen(QStringLiteral("update"), QStringLiteral("login"), QString::number(key));
    FormFieldText* code = textControl(*screen, QStringLiteral("password"));
    QVERIFY(code);
    QVERIFY(code->component().toString().endsWith(QStringLiteral("/OtpFormField.qml")));
    // Count 0 gives 755224 and moves the stored counter to 1; the next call uses count 1, gives
    // 287082 and moves it to 2. If the counter moved only on saving, closing the form without
    // saving would offer the same code again.
    QCOMPARE(screen->takeCounterCode(code), QStringLiteral("755224"));
    // Spent in the box before the form is saved, and moved on in the form too.
    QVERIFY2(storedUri().endsWith(QStringLiteral("counter=1")), qPrintable(storedUri()));
    QVERIFY(code->text().endsWith(QStringLiteral("counter=1")));
    QCOMPARE(screen->takeCounterCode(code), QStringLiteral("287082"));
    QVERIFY(storedUri().endsWith(QStringLiteral("counter=2")));
    // Saving the form keeps the counter where it is, never back where the form started.
    QVERIFY(screen->edit().ok());
    QVERIFY(storedUri().endsWith(QStringLiteral("counter=2")));
}

void TestItemScreenController::refusedOneTimeCodeIsNotSaved() {
    auto prepared = TemplateParser::parse(QStringLiteral("login"));
    QVERIFY(prepared.ok());
    const quint32 key = store(HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Shop"), prepared.value()));
    // Fetched before the refused edit, to be compared at the end with what the box then gives for
    // the same key.
    const ItemPtr before = HiveManager::items()->get(BoxKey(key));
    auto screen = openScreen(QStringLiteral("update"), QStringLiteral("login"), QString::number(key));
    FormFieldText* password = textControl(*screen, QStringLiteral("password"));
    QVERIFY(password);
    // Typed straight into the password control, past addOneTimeCode(), so edit() itself has to
    // check the URI.
    password->setText(QStringLiteral("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=12"));
    QVERIFY(!screen->edit().ok());
    // The reason appears on the control that holds the URI, where the user can correct it.
    QVERIFY2(password->error().contains(QStringLiteral("number of digits \"12\"")), qPrintable(password->error()));
    QCOMPARE(HiveManager::items()->get(BoxKey(key)), before);
}

// Supplies main() with an application object. The .moc file is included after it because the class
// with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestItemScreenController)
#include "tst_item_screen_controller.moc"
