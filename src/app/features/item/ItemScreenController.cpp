/*
 * Backs the form that creates a vault item or edits an existing one. Loading fills m_item, from
 * the category's template or from a copy of the stored item, and then builds one control per
 * field; the controls hold pointers into m_item's field list, so a change to that list's length
 * needs new controls. Title, icon, tags, group and the two flags are kept beside m_item and merged
 * in when saving. A save validates, collects the control values, writes to the box and then leaves
 * the screen, while a failure keeps the form open. One-time codes are the exception: a counter
 * code can change the stored item before any save.
 */
#include "ItemScreenController.h"

#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/ServiceRegistry.h"
#include "common/VaultFilters.h"
#include "config/TemplateParser.h"
#include "features/item/fields/FieldParser.h"
#include "features/item/fields/FormField.h"
#include "features/item/fields/FormFieldText.h"
#include "features/item/fields/FormFieldUtils.h"
#include "features/item/fields/FormValidators.h"
#include "features/item/fields/OtpQrCode.h"
#include "i18n/Translations.h"
#include "otp/OtpCode.h"
#include "otp/OtpFields.h"
#include "otp/OtpUri.h"
#include "records/OrviEnums.h"
#include "settings/PersistenceService.h"
#include "shared/ItemKey.h"
#include "shared/MenuEntry.h"
#include "shell/Icons.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

#include <array>

namespace {

const Console console(QStringLiteral("ItemScreenController"));

// The categories whose new items start protected whatever the drawer shows.
constexpr std::array kProtectedCategories = {"cryptoWallet", "cashCard", "bankAccount", "apiCredential", "email",
                                             "login",        "passport", "encryption",  "wirelessRouter"};

const QString kCryptoWallet = QStringLiteral("cryptoWallet");

// The action name doubles as the entry's key, the same constants that runMenuAction compares with.
QVariant menuEntry(const QString& title, const QString& icon, const QString& action) {
    MenuEntry entry;
    entry.key = action;
    entry.title = title;
    entry.icon = icon;
    return entry.toVariant();
}

} // namespace

// The route's parameters are read here, once, because the router's current route may change later.
// The persisted group is the starting value that loading may replace.
ItemScreenController::ItemScreenController(QObject* parent)
    : ScreenController(parent), m_mode(Router::instance().parameter(QStringLiteral("mode"))),
      m_category(Router::instance().parameter(QStringLiteral("category"))),
      m_hiveKey(Router::instance().parameter(QStringLiteral("hiveKey"))) {
    if (const auto* settings = ServiceRegistry::global().find<PersistenceService>()) {
        m_groupIndex = settings->groupIndex.get();
    }
    setStatus(Status::Loading);
}

void ItemScreenController::setTitle(const QString& title) {
    if (title == m_title) {
        return;
    }
    m_title = title;
    emit titleChanged();
}

void ItemScreenController::setIconUrl(const QString& url) {
    if (url == m_iconUrl) {
        return;
    }
    m_iconUrl = url;
    emit iconUrlChanged();
}

QUrl ItemScreenController::iconSource() const {
    // fromUserInput also turns text typed without a scheme into a URL. The empty case is split off
    // so that no icon gives an empty URL.
    return m_iconUrl.isEmpty() ? QUrl() : QUrl::fromUserInput(m_iconUrl);
}

QString ItemScreenController::categoryIcon() const {
    return Icons::category(m_category);
}

void ItemScreenController::setFavorite(bool favorite) {
    if (favorite == m_favorite) {
        return;
    }
    m_favorite = favorite;
    emit favoriteChanged();
}

void ItemScreenController::setProtected(bool isProtected) {
    if (isProtected == m_protected) {
        return;
    }
    m_protected = isProtected;
    emit protectedChanged();
}

void ItemScreenController::setGroupIndex(int index) {
    if (index == m_groupIndex) {
        return;
    }
    m_groupIndex = index;
    emit groupIndexChanged();
}

QVariantList ItemScreenController::groups() const {
    const auto* settings = ServiceRegistry::global().find<PersistenceService>();
    // Without the settings service the list is empty, not an error.
    return settings ? settings->groupsMap() : QVariantList{};
}

void ItemScreenController::setTags(const QStringList& tags) {
    if (tags == m_tags) {
        return;
    }
    m_tags = tags;
    emit tagsChanged();
}

// Repeats m_controls in order as plain QObject pointers; the list lends the objects, which
// buildControls and addOneTimeCode delete when they replace them.
QList<QObject*> ItemScreenController::formFields() const {
    QList<QObject*> objects;
    objects.reserve(m_controls.size());
    for (FormField* control : m_controls) {
        objects.append(control);
    }
    return objects;
}

void ItemScreenController::onInit() {
    if (auto loaded = load(); !loaded.ok()) {
        // The form cannot be shown without its controls; the screen keeps its busy state and says why.
        console.error(loaded.error() + QStringLiteral(" -> onInit()"));
        setStatus(Status::Loading, loaded.error());
        return;
    }
    setStatus(Status::Success);
}

Result<void> ItemScreenController::load() {
    // m_item has to be filled before buildControls, which takes the addresses of its fields.
    // itemLoaded follows only when both steps worked.
    auto loaded = updateMode() ? populateItem() : loadTemplate();
    if (!loaded.ok()) {
        return loaded;
    }
    if (auto built = buildControls(); !built.ok()) {
        return built;
    }
    emit itemLoaded();
    return {};
}

bool ItemScreenController::startsProtected(const QString& category) {
    for (const char* name : kProtectedCategories) {
        // The match is exact and case-sensitive, against the whole category name.
        if (category == QLatin1String(name)) {
            return true;
        }
    }
    return false;
}

Result<void> ItemScreenController::loadTemplate() {
    // The browser's filters live for the whole run once the vault browser has been shown; without them (the item
    // screen opened on its own) the group stays the persisted one and both filters count as off.
    const VaultFilters* filters = ServiceRegistry::global().find<VaultFilters>();
    if (filters) {
        // The setters run before the item is created below, since it copies the group and both
        // flags from the members.
        setGroupIndex(filters->groupIndex());
    }
    setFavorite(filters && filters->favoritesFilter());
    // Either reason is enough: a login starts protected with the filter off, and any other
    // category does while the protected filter is on.
    setProtected((filters && filters->protectedFilter()) || startsProtected(m_category));

    auto fields = TemplateParser::parse(m_category);
    if (!fields.ok()) {
        return Result<void>::fail(fields.error());
    }
    // Each field and its data are values, so this is a deep copy: editing the new item never reaches the
    // configuration's template, and no two items share a field.
    std::vector<HiveOrviField> copied(fields.value().begin(), fields.value().end());
    // This item has an empty title and serves the form as a holder of fields; storeNew creates the
    // one that is written.
    HiveOrviItem item = HiveOrviItem::create(m_category, QString(), std::move(copied));
    item.favorite = m_favorite;
    item.isProtected = m_protected;
    item.group = m_groupIndex;
    m_item = std::move(item);
    return {};
}

Result<void> ItemScreenController::populateItem() {
    // The route carries the key as text. A malformed key and a key with no item behind it give
    // different messages, while a missing box is reported like a missing item.
    const ItemKey key = ItemKey::fromRouteText(m_hiveKey);
    if (!key.valid()) {
        return Result<void>::fail(QStringLiteral("Invalid item key: ") + m_hiveKey);
    }
    const Box* box = HiveManager::items();
    const ItemPtr stored = box ? box->get(key.boxKey()) : nullptr;
    if (!stored) {
        return Result<void>::fail(QStringLiteral("No item under key ") + m_hiveKey);
    }
    // Set only when an existing item is loaded: edit() refuses to run without it, and writeItem
    // uses it to replace the entry instead of adding one.
    m_key = key.boxKey();
    // A copy, so that typing in the form leaves the box's item as it is until the save.
    m_item = *stored;
    // The setters are used rather than the members so that bindings made before loading hear of
    // the new values.
    setIconUrl(m_item->iconUrl);
    setTitle(m_item->title);
    setFavorite(m_item->favorite);
    setProtected(m_item->isProtected);
    setGroupIndex(m_item->group);
    setTags(m_item->tags);
    return {};
}

// Builds the controls into a local list first: if one field cannot be parsed, the new ones are
// deleted and m_controls stays as it was. Control n belongs to field n, an order takeCounterCode
// relies on.
Result<void> ItemScreenController::buildControls() {
    QList<FormField*> controls;
    // By reference, because each control keeps the address of its field. Growing m_item->fields
    // afterwards may move the elements and leave those addresses dangling.
    for (HiveOrviField& field : m_item->fields) {
        auto control = FieldParser::parse(&field, this);
        if (!control.ok()) {
            qDeleteAll(controls);
            return Result<void>::fail(control.error());
        }
        controls.append(control.value());
    }
    qDeleteAll(m_controls);
    m_controls = controls;
    emit formFieldsChanged();
    return {};
}

// Raises the first character after each space and leaves the rest alone: "my bANK-card" becomes
// "My BANK-card", as a hyphen does not start a word.
QString ItemScreenController::capitalizeWords(const QString& text) {
    QString result = text;
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        if (wordStart) {
            c = c.toUpper();
        }
        wordStart = false;
    }
    return result;
}

bool ItemScreenController::addTag(const QString& text) {
    // Trimmed and capitalized before the duplicate check, so "work" is refused when "Work" is
    // already there.
    const QString tag = capitalizeWords(text.trimmed());
    if (tag.isEmpty() || tagsFull() || m_tags.contains(tag)) {
        return false;
    }
    setTags(m_tags + QStringList{tag});
    return true;
}

void ItemScreenController::removeTag(int index) {
    if (index < 0 || index >= m_tags.size()) {
        return;
    }
    // Changed in a copy: setTags compares with m_tags, and removing in place would make both equal
    // and suppress the signal.
    QStringList tags = m_tags;
    tags.removeAt(index);
    setTags(tags);
}

// The query itself comes first, so that a new tag can be picked as typed, then the distinct tags
// of the vault that contain it. With the tags Work, Work and Home, "or" gives "or" and "Work".
QStringList ItemScreenController::querySuggestions(const QString& query) const {
    if (query.isEmpty()) {
        return {};
    }
    QStringList suggestions{query};
    // Starts with the query, so a tag equal to it is not offered a second time.
    QSet<QString> seen{query};
    const Box* box = HiveManager::items();
    const std::vector<ItemPtr> items = box ? box->values() : std::vector<ItemPtr>{};
    for (const ItemPtr& item : items) {
        for (const QString& tag : item->tags) {
            if (tag.isEmpty() || seen.contains(tag)) {
                continue;
            }
            // Marked before the match is tested, so a tag that does not match is also looked at
            // just once however many items carry it.
            seen.insert(tag);
            // Case counts: "Wo" finds "Work" but "wo" does not.
            if (tag.contains(query, Qt::CaseSensitive)) {
                suggestions.append(tag);
            }
        }
    }
    return suggestions;
}

QVariantList ItemScreenController::menuItems() const {
    // A new item has no menu, since it is not in the vault yet.
    if (!m_item || !updateMode()) {
        return {};
    }
    QVariantList entries;
    // Copy is offered only when the item has a significant value; the first part of the pair names
    // it in the entry's title, the second is what copySignificant copies.
    if (auto significant = m_item->significant(); significant.ok()) {
        entries.append(
            menuEntry(Translations::lookup(QStringLiteral("copy")) + QLatin1Char(' ') + significant.value().first,
                      Icons::copy(), kActionCopy));
    }
    if (m_item->category == kCryptoWallet) {
        entries.append(
            menuEntry(Translations::lookup(QStringLiteral("export_wallet")), Icons::fileExport(), kActionExportWallet));
        entries.append(menuEntry(QStringLiteral("QR Code"), Icons::qrCode(), kActionQrCode));
    }
    return entries;
}

QVariantList ItemScreenController::menuItemsChangeIcon() const {
    QVariantList entries{menuEntry(Translations::lookup(QStringLiteral("change")), Icons::image(), kActionChangeIcon)};
    // Remove makes sense only with an icon set, so the menu has one entry or two.
    if (!m_iconUrl.isEmpty()) {
        entries.append(
            menuEntry(Translations::lookup(QStringLiteral("remove")), Icons::trashFull(), kActionRemoveIcon));
    }
    return entries;
}

void ItemScreenController::runMenuAction(const QString& action) {
    if (action == kActionCopy) {
        copySignificant();
    } else if (action == kActionChangeIcon) {
        pickIcon();
    } else if (action == kActionRemoveIcon) {
        setIconUrl(QString());
    }
    // Export Wallet and QR Code are shown but have no action yet.
}

void ItemScreenController::copySignificant() const {
    if (!m_item) {
        return;
    }
    auto significant = m_item->significant();
    if (!significant.ok()) {
        console.error(significant.error() + QStringLiteral(" -> copy"));
        return;
    }
    Utils::copySecret(significant.value().second);
}

void ItemScreenController::pickIcon() {
    emit pickIconRequested();
}

QString ItemScreenController::iconUrlError(const QString& text) {
    // The same check as the URL form field.
    return FormValidators::check(FormValidators::Validator::url, text);
}

bool ItemScreenController::applyIconUrl(const QString& text) {
    // An empty error text means the URL passed. A refused one leaves the current icon in place,
    // and an accepted one reaches the vault with the next save.
    if (!iconUrlError(text).isEmpty()) {
        return false;
    }
    setIconUrl(text);
    return true;
}

QString ItemScreenController::createdText() const {
    return m_item ? QStringLiteral("Created ") + m_item->createdDateTimeFormatted() : QString();
}

QString ItemScreenController::updatedText() const {
    return m_item ? QStringLiteral("Last modified ") + m_item->updatedDateTimeFormatted() : QString();
}

// Checks the title, which is not among the controls, and then each control. The title's error is
// signalled only when it changes, and clears itself once a later check finds a title.
bool ItemScreenController::validateForm() {
    const QString titleError = m_title.isEmpty() ? Translations::lookup(QStringLiteral("required")) : QString();
    if (titleError != m_titleError) {
        m_titleError = titleError;
        emit titleErrorChanged();
    }
    bool valid = titleError.isEmpty();
    for (FormField* control : m_controls) {
        // Every validator runs, not only up to the first failure, so each message shows under its field.
        valid = control->validate() && valid;
    }
    return valid;
}

void ItemScreenController::save() {
    // An invalid form shows its messages under the fields; a failed write has been shown to the user.
    if (auto saved = updateMode() ? edit() : add(); !saved.ok()) {
        console.warning(saved.error() + (updateMode() ? QStringLiteral(" -> edit()") : QStringLiteral(" -> add()")));
    }
}

Result<void> ItemScreenController::add() {
    // The screen can still receive a press after it was told to go back; without this check a
    // second press would add the item twice.
    if (m_saved) {
        return Result<void>::fail(QStringLiteral("already saved"));
    }
    if (!m_item) {
        return Result<void>::fail(QStringLiteral("no item loaded"));
    }
    if (!validateForm()) {
        return Result<void>::fail(QStringLiteral("invalid form"));
    }
    return storeNew();
}

Result<void> ItemScreenController::storeNew() {
    // Takes the values out of the controls; it can fail although the form validated, and then
    // nothing is written.
    auto fields = FormFieldUtils::obtainFields(*m_item, m_controls);
    if (!fields.ok()) {
        return Result<void>::fail(fields.error());
    }
    // A new identifier and metadata taken now: the item is created at the moment it is saved.
    HiveOrviItem item = HiveOrviItem::create(m_category, m_title, std::move(fields.value()));
    item.iconUrl = m_iconUrl;
    item.tags = m_tags;
    item.favorite = m_favorite;
    item.isProtected = m_protected;
    item.group = m_groupIndex;
    item.trashed = false;
    // No key, so the box adds a new entry instead of replacing one.
    if (auto written = writeItem(std::nullopt, std::move(item)); !written.ok()) {
        return written;
    }
    // Set only after the write succeeded, so that the user can try again after a failure.
    m_saved = true;
    Router::instance().back();
    return {};
}

Result<void> ItemScreenController::edit() {
    if (m_saved) {
        return Result<void>::fail(QStringLiteral("already saved"));
    }
    // The key is needed as well as the item: without it writeItem would add a second entry instead
    // of replacing the first.
    if (!m_item || !m_key) {
        return Result<void>::fail(QStringLiteral("no item loaded"));
    }
    if (!validateForm()) {
        return Result<void>::fail(QStringLiteral("invalid form"));
    }
    return storeEdited();
}

Result<void> ItemScreenController::storeEdited() {
    // obtainFields writes the values into m_item's own fields; the list is not replaced, so the controls' field
    // pointers stay valid should the write fail and the user try again.
    auto fields = FormFieldUtils::obtainFields(*m_item, m_controls);
    if (!fields.ok()) {
        return Result<void>::fail(fields.error());
    }
    // A copy goes to the box, because writeItem takes its item by move and m_item must keep the
    // fields that the controls point to.
    HiveOrviItem item = *m_item;
    item.iconUrl = m_iconUrl;
    item.title = m_title;
    item.tags = m_tags;
    item.favorite = m_favorite;
    item.isProtected = m_protected;
    // Derived from the loaded item's metadata, where storeNew gets new metadata. Whatever is not
    // set here, such as the trashed flag, keeps the value it was loaded with.
    item.metadata = m_item->metadata.getUpdated();
    item.group = m_groupIndex;
    if (auto written = writeItem(m_key, std::move(item)); !written.ok()) {
        return written;
    }
    m_saved = true;
    Router::instance().back();
    return {};
}

Result<void> ItemScreenController::writeItem(const std::optional<BoxKey>& key, HiveOrviItem item) {
    Box* box = HiveManager::items();
    // Starts as a failure that stands when there is no box or it is closed; both branches below
    // require an open one. With a key the entry is replaced, without one it is added.
    Result<void> written = Result<void>::fail(QStringLiteral("The vault is not open"));
    if (box && box->isOpen() && key) {
        written = box->put(*key, std::move(item));
    } else if (box && box->isOpen()) {
        auto added = box->add(std::move(item));
        // add() yields a value on success that is not needed here, so only its error is passed on.
        written = added.ok() ? Result<void>() : Result<void>::fail(added.error());
    }
    // The box returns only once the bytes are durable, so a failure here means nothing was stored: the screen stays
    // open with the user's input and says why.
    if (!written.ok()) {
        UIUtils::showSimpleDialog(QStringLiteral("Error"), written.error());
    }
    return written;
}

// Adds a field with a one-time code to the form; an empty result means it worked, any other text
// is the message to show. The vault gets the field with the next save.
QString ItemScreenController::addOneTimeCode(const QString& text) {
    if (!m_item) {
        return QStringLiteral("The item is not loaded yet.");
    }
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        return QStringLiteral("Enter an otpauth:// URI or a base32 secret, or choose a QR code picture.");
    }
    QString uri = typed;
    if (OtpUri::isOtpUri(typed)) {
        // Parsed just to check it: the URI is stored as typed. A bare secret is first turned into
        // a URI below.
        if (auto otp = OtpUri::parse(typed); !otp) {
            return otp.error();
        }
    } else {
        // The URI needs a label, for which the category stands in while the title is blank.
        const QString label = m_title.trimmed().isEmpty() ? m_category : m_title.trimmed();
        auto made = OtpUri::fromSecret(typed, label);
        if (!made) {
            return made.error();
        }
        uri = made.value();
    }
    // The edits so far go into the item's fields first: the controls are built anew around the longer list.
    if (auto kept = FormFieldUtils::obtainFields(*m_item, m_controls); !kept) {
        return kept.error();
    }
    // The old controls leave the form before the push_back below, which may move the fields they
    // point to. The signal lets the view drop them first, and they are deleted only after the new
    // ones are in place.
    const QList<FormField*> old = std::exchange(m_controls, {});
    emit formFieldsChanged();
    HiveOrviField field;
    int number = 1;
    // Looks at m_item's current fields, so codes added earlier in this form but not yet saved
    // count as well.
    const auto taken = [this](const QString& identifier) {
        return std::any_of(m_item->fields.begin(), m_item->fields.end(),
                           [&identifier](const HiveOrviField& f) { return f.identifier == identifier; });
    };
    field.identifier = QStringLiteral("one_time_code");
    while (taken(field.identifier)) {
        // The number is raised before use, so the second code becomes one_time_code_2; with that
        // taken too, the next is one_time_code_3.
        field.identifier = QStringLiteral("one_time_code_%1").arg(++number);
    }
    field.type = fieldTypeName(OrviFieldType::password);
    field.reserved = false;
    field.data.label = QStringLiteral("One-time code");
    field.data.value = uri;
    m_item->fields.push_back(std::move(field));
    auto built = buildControls();
    qDeleteAll(old);
    return built ? QString() : built.error();
}

// Answers with a map holding either "text" or "error", and changes nothing in the item. The text
// has passed the same checks that addOneTimeCode makes on a URI, so it can be handed on to it.
QVariantMap ItemScreenController::readQrImage(const QUrl& file) const {
    // A local file is passed as a path; any other URL goes as its full text.
    auto text = OtpQrCode::read(file.isLocalFile() ? file.toLocalFile() : file.toString());
    if (!text) {
        return {{QStringLiteral("error"), text.error()}};
    }
    if (!OtpUri::isOtpUri(text.value())) {
        return {{QStringLiteral("error"),
                 QStringLiteral("The QR code in %1 holds no one-time code (no otpauth:// URI).").arg(file.fileName())}};
    }
    if (auto otp = OtpUri::parse(text.value()); !otp) {
        return {{QStringLiteral("error"), otp.error()}};
    }
    return {{QStringLiteral("text"), text.value()}};
}

// Gives the code for the field's current counter and moves the counter on by one: with the counter
// at 7, the code for 7 is returned and the field then holds 8. An empty result means there was no
// code to give or it failed, and the field is left unchanged.
QString ItemScreenController::takeCounterCode(QObject* object) {
    auto* control = qobject_cast<FormFieldText*>(object);
    // indexOf gives -1 for a control that is not part of this form. The index is also that of the
    // field in m_item and, for an existing item, is looked up in the stored one.
    const qsizetype index = control ? m_controls.indexOf(control) : -1;
    if (!m_item || index < 0) {
        return {};
    }
    const QString uri = control->text();
    auto otp = OtpUri::parse(uri);
    // Time-based codes have no counter to spend, so they end here.
    if (!otp || otp.value().kind != OtpUri::Kind::hotp) {
        return {};
    }
    // Worked out now because the parsed value is moved away below.
    const QString next = OtpUri::withCounter(uri, otp.value().counter + 1);
    QString code;
    Box* box = HiveManager::items();
    const ItemPtr stored = m_key && box && box->isOpen() ? box->get(*m_key) : nullptr;
    // The box is used only when its field holds the very URI on screen. A new item, an edited URI
    // or a field added since loading does not match; the size check covers a form that has more
    // fields than the stored item.
    const bool storedAsShown =
        stored && size_t(index) < stored->fields.size() && stored->fields[size_t(index)].data.value == uri;
    if (storedAsShown) {
        // The counter is spent in the box at once: leaving the form unsaved must not show the same code again.
        OtpFields::Entry entry{stored, int(index), std::move(otp).value(), QString()};
        auto taken = OtpFields::take(*box, entry, QDateTime::currentSecsSinceEpoch());
        if (!taken) {
            UIUtils::showSimpleDialog(QStringLiteral("Error"), taken.error());
            return {};
        }
        code = taken.value();
    } else {
        // Nothing in the box matches, so the code is computed from the form alone and the new
        // counter is stored when the form is saved.
        auto made = OtpCode::at(otp.value(), 0);
        if (!made) {
            UIUtils::showSimpleDialog(QStringLiteral("Error"), made.error());
            return {};
        }
        code = made.value();
    }
    // Done on both paths, and only after a code was obtained. After a take from the box it also
    // keeps a later save of this form from writing the spent counter back.
    control->setText(next);
    return code;
}
