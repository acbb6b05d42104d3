/*
 * Answers a paired browser's requests from the open item box. answer() finds the box and hands it
 * to logins(), fill() or save(); without one, those three get a locked answer. An item is judged
 * by its own website fields in matchesPage(), so a key sent by the browser only says which item to
 * look at. Keys go out as text through keyText() and come back through keyFromText(). Nothing is
 * remembered here between two requests.
 */
#include "BrowserVaultRequests.h"

#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "config/TemplateParser.h"
#include "otp/OtpFields.h"
#include "records/OrviEnums.h"
#include "settings/PersistenceService.h"
#include "webfill/OriginMatch.h"

#include <QUrl>

namespace {
using Answer = Botan::secure_vector<uint8_t>;
using BrowserAnswer::Error;

const QString kLoginCategory = QStringLiteral("login");
const QString kUsernameField = QStringLiteral("username");
const QString kEmailField = QStringLiteral("email");
const QString kPasswordField = QStringLiteral("password");
const QString kTextKeyPrefix = QStringLiteral("s:");
// Titles and names offered in a list are cut here, so fifty of them always fit in one frame.
constexpr qsizetype kMaxOfferedText = 256;

Box* openBox() {
    Box* box = HiveManager::items();
    return box && box->isOpen() ? box : nullptr;
}

// The first field with this identifier that has a value wins, even if that value is empty. No such
// field gives an empty string too, so callers cannot tell the two apart.
QString fieldValue(const HiveOrviItem& item, const QString& identifier) {
    for (const HiveOrviField& field : item.fields) {
        if (field.identifier == identifier && field.data.value) {
            return *field.data.value;
        }
    }
    return {};
}

QString username(const HiveOrviItem& item) {
    const QString name = fieldValue(item, kUsernameField);
    return name.isEmpty() ? fieldValue(item, kEmailField) : name;
}

// The index of the login's password field: the template's own, else the first hidden field that is no one-time code;
// -1 when it has none.
int passwordIndex(const HiveOrviItem& item) {
    static const QString passwordType = fieldTypeName(OrviFieldType::password);
    int first = -1;
    for (int i = 0; i < int(item.fields.size()); ++i) {
        const HiveOrviField& field = item.fields[size_t(i)];
        // The code test comes before the identifier test, so a one-time code field is not returned
        // even if it is named like the password, and save() cannot overwrite it.
        if (field.type != passwordType || OtpFields::isCodeField(field)) {
            continue;
        }
        if (field.identifier == kPasswordField) {
            return i;
        }
        // Only remembered, since the template's own field may still follow: with hidden fields at
        // 1 and 3 and the password identifier on 3, the result is 3.
        if (first < 0) {
            first = i;
        }
    }
    return first;
}

// Listing, filling and updating all pass this test through matchesPage(). It also ensures that the
// item has a key, which logins() and save() dereference without asking.
bool offered(const HiveOrviItem& item) {
    return !item.trashed && !item.isProtected && item.category == kLoginCategory && item.key.has_value();
}

bool matchesPage(const HiveOrviItem& item, const OriginMatch& page) {
    if (!offered(item)) {
        return false;
    }
    static const QString urlType = fieldTypeName(OrviFieldType::url);
    for (const HiveOrviField& field : item.fields) {
        if (field.type == urlType && field.data.value && page.matches(*field.data.value)) {
            return true;
        }
    }
    return false;
}

std::vector<ItemPtr> matching(const Box& box, const OriginMatch& page) {
    std::vector<ItemPtr> found;
    if (!page.mayFill()) {
        return found;
    }
    for (const ItemPtr& item : *box.snapshot()) {
        if (matchesPage(*item, page)) {
            found.push_back(item);
        }
    }
    return found;
}

// An item may yield several entries; the first with otp set is taken. logins() uses it to say that
// a code exists, fill() to produce one.
std::optional<OtpFields::Entry> codeOf(const ItemPtr& item) {
    for (OtpFields::Entry& entry : OtpFields::find({item})) {
        if (entry.otp) {
            return std::move(entry);
        }
    }
    return std::nullopt;
}

Answer utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    Answer out(bytes.begin(), bytes.end());
    return out;
}

// An offer says whether the item has a code but carries neither the code nor the password. Matches
// beyond maxLogins are dropped in snapshot order, and the answer is not told that there were more.
Answer logins(const BrowserRequest& request, const Box& box) {
    std::vector<BrowserAnswer::LoginOffer> offers;
    for (const ItemPtr& item : matching(box, OriginMatch(request.url, request.topUrl))) {
        if (offers.size() == BrowserAnswer::maxLogins) {
            break;
        }
        offers.push_back({BrowserVaultRequests::keyText(*item->key), item->title.left(kMaxOfferedText),
                          username(*item).left(kMaxOfferedText), codeOf(item).has_value()});
    }
    return BrowserAnswer::logins(request.id, offers);
}

Answer fill(const BrowserRequest& request, Box& box, const QDateTime& now) {
    const auto key = BrowserVaultRequests::keyFromText(request.item);
    const ItemPtr item = key ? box.get(*key) : nullptr;
    // The extension's choice is checked as if it had chosen nothing: the item must match this page by itself.
    if (!item || !matchesPage(*item, OriginMatch(request.url, request.topUrl))) {
        // An unreadable key, an unknown item and an item of another page get the same answer, so
        // the reply does not reveal which keys exist.
        return BrowserAnswer::error(request.id, Error::noMatch);
    }
    std::optional<QString> code;
    if (const auto entry = codeOf(item)) {
        // A counter-based code is spent in the box before it leaves, as the screens do it.
        auto taken = OtpFields::take(box, *entry, now.toSecsSinceEpoch());
        // A code that cannot be taken does not stop the fill: username and password still go out,
        // with the code left unset.
        if (taken) {
            code = taken.value();
        }
    }
    const int password = passwordIndex(*item);
    const auto& value = password < 0 ? OptionalText() : item->fields[size_t(password)].data.value;
    const Answer secret = utf8(value.value_or(QString()));
    return BrowserAnswer::fill(request.id, username(*item), secret, code);
}

// The page's origin as a login's website: "https://example.com" or with its port when it is not the default one.
QString websiteOf(const QString& url) {
    const QUrl page(url);
    QUrl origin;
    // Only scheme, host and port are copied, so path, query and any user name in the address are
    // not saved. port() is -1 when the address names none, and setPort(-1) then adds none.
    origin.setScheme(page.scheme());
    origin.setHost(page.host());
    origin.setPort(page.port());
    return origin.toString();
}

Result<HiveOrviItem> newLogin(const BrowserRequest& request, const QString& password) {
    auto fields = TemplateParser::parse(kLoginCategory);
    if (!fields) {
        return fields.failure();
    }
    static const QString urlType = fieldTypeName(OrviFieldType::url);
    bool websiteSet = false;
    for (HiveOrviField& field : fields.value()) {
        if (field.identifier == kUsernameField) {
            field.data.value = request.username;
        } else if (field.identifier == kPasswordField) {
            field.data.value = password;
        } else if (field.type == urlType && !websiteSet) {
            field.data.value = websiteOf(request.url);
            websiteSet = true;
        }
    }
    // A title that is empty or only spaces falls back to the page's host.
    const QString title = request.title.trimmed().isEmpty() ? QUrl(request.url).host() : request.title.trimmed();
    HiveOrviItem item = HiveOrviItem::create(kLoginCategory, title, std::move(fields.value()));
    item.trashed = false;
    if (const auto* settings = ServiceRegistry::global().find<PersistenceService>()) {
        item.group = settings->groupIndex.get();
    }
    return item;
}

Answer save(const BrowserRequest& request, Box& box) {
    const OriginMatch page(request.url, request.topUrl);
    if (!page.mayFill()) {
        return BrowserAnswer::error(request.id, Error::noMatch);
    }
    const QString password =
        QString::fromUtf8(reinterpret_cast<const char*>(request.password.data()), qsizetype(request.password.size()));
    std::vector<ItemPtr> sameUser;
    for (const ItemPtr& item : matching(box, page)) {
        // Compared exactly with what username() gives, so a login holding only an email matches
        // when that email was submitted. Asking for a password field here keeps the index used
        // below from being -1.
        if (username(*item) == request.username && passwordIndex(*item) >= 0) {
            sameUser.push_back(item);
        }
    }
    // One login of this user on this page: its password changed. None, or several that cannot be told apart: a new
    // login, so nothing the user kept is overwritten on a guess.
    if (sameUser.size() == 1) {
        HiveOrviItem changed = *sameUser.front();
        changed.fields[size_t(passwordIndex(changed))].data.value = password;
        changed.metadata = changed.metadata.getUpdated();
        // Copied out first, because changed is moved into the box while the reply still needs the
        // key.
        const BoxKey key = *changed.key;
        if (auto written = box.put(key, std::move(changed)); !written) {
            return BrowserAnswer::error(request.id, Error::badRequest);
        }
        return BrowserAnswer::saved(request.id, false, BrowserVaultRequests::keyText(key));
    }
    auto item = newLogin(request, password);
    if (!item) {
        return BrowserAnswer::error(request.id, Error::badRequest);
    }
    auto added = box.add(std::move(item.value()));
    if (!added) {
        return BrowserAnswer::error(request.id, Error::badRequest);
    }
    return BrowserAnswer::saved(request.id, true, BrowserVaultRequests::keyText(BoxKey(added.value())));
}
} // namespace

namespace BrowserVaultRequests {

bool locked() {
    return !Globals::wallet || !openBox();
}

// The box is looked up here and passed down, so the helpers need no locked case of their own.
// status answers either way and reports a missing box as locked.
Answer answer(const BrowserRequest& request, const QDateTime& now) {
    Box* box = locked() ? nullptr : openBox();
    switch (request.action) {
    case BrowserAction::status:
        return BrowserAnswer::status(request.id, !box);
    case BrowserAction::logins:
        return box ? logins(request, *box) : BrowserAnswer::loginsLocked(request.id);
    case BrowserAction::fill:
        return box ? fill(request, *box, now) : BrowserAnswer::error(request.id, Error::locked);
    case BrowserAction::save:
        return box ? save(request, *box) : BrowserAnswer::error(request.id, Error::locked);
    case BrowserAction::unlock:
        break;
    }
    return BrowserAnswer::error(request.id, Error::badRequest);
}

// The prefix keeps the two kinds apart: the number 12 becomes "12" and the text key 12 becomes
// "s:12".
QString keyText(const BoxKey& key) {
    if (const auto* number = std::get_if<quint32>(&key)) {
        return QString::number(*number);
    }
    return kTextKeyPrefix + std::get<QString>(key);
}

std::optional<BoxKey> keyFromText(const QString& text) {
    if (text.startsWith(kTextKeyPrefix)) {
        return BoxKey(text.mid(kTextKeyPrefix.size()));
    }
    bool ok = false;
    // toUInt() fails above 4294967295, so 4294967296 names no key instead of wrapping to 0.
    // Spelling the number back catches the rest: "01" reads as 1, which is written "1".
    const uint number = text.toUInt(&ok);
    // Digits only, in their one spelling: "+1", " 1" or "01" name no key.
    if (!ok || QString::number(number) != text) {
        return std::nullopt;
    }
    return BoxKey(quint32(number));
}

} // namespace BrowserVaultRequests
