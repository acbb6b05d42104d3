/*
 * Reads a request's plaintext into a BrowserRequest and writes the JSON answers. Reading is driven
 * by a table of actions: the matching row gives both the exact set of keys allowed and the fields
 * their values go to. The parsed tree lives only as long as the read and has its texts wiped on
 * the way out. Answers start from the request's id, gain their fields and end in one helper that
 * moves the text into secure memory and wipes what it was built from.
 */
#include "BrowserRequest.h"

#include "webfill/BrowserSession.h"
#include "webfill/StrictJson.h"

#include <botan/mem_ops.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A text of a request: its key, its bound and where it goes.
struct Text {
    const char* key;
    qsizetype bound;
    // A pointer to member lets one loop fill different fields of a request, whichever texts the
    // action has.
    QString BrowserRequest::*member;
};

const Text kUrl{"url", BrowserRequest::maxUrl, &BrowserRequest::url};
const Text kTopUrl{"topUrl", BrowserRequest::maxUrl, &BrowserRequest::topUrl};
const Text kItem{"item", BrowserRequest::maxText, &BrowserRequest::item};
const Text kTitle{"title", BrowserRequest::maxText, &BrowserRequest::title};
const Text kUsername{"username", BrowserRequest::maxText, &BrowserRequest::username};

// Each action and exactly the texts it carries besides id and action; save's password is read apart, as a secret.
struct Action {
    const char* name;
    BrowserAction action;
    std::vector<Text> texts;
    // Rows that leave this out get false. When true, "password" joins the required keys.
    bool password = false;
};

const std::vector<Action>& actions() {
    // Built on the first call and not changed afterwards, so iterators and references into it stay
    // valid while requests are read.
    static const std::vector<Action> table = {
        {"status", BrowserAction::status, {}},
        {"logins", BrowserAction::logins, {kUrl, kTopUrl}},
        {"fill", BrowserAction::fill, {kUrl, kTopUrl, kItem}},
        {"save", BrowserAction::save, {kUrl, kTopUrl, kTitle, kUsername}, true},
        {"unlock", BrowserAction::unlock, {}},
    };
    return table;
}

BrowserRequestRead refuse(std::optional<qint64> id, const QString& reason) {
    return BrowserRequestRead{std::nullopt, id, reason};
}

Result<void> readTexts(const nlohmann::json& json, const Action& action, BrowserRequest& request) {
    // The allowed keys are built from the row: for fill they are id, action, url, topUrl and item.
    // On a later failure some fields of request may already be set, so the caller must drop it.
    std::vector<const char*> keys{"id", "action"};
    for (const Text& text : action.texts) {
        keys.push_back(text.key);
    }
    if (action.password) {
        keys.push_back("password");
    }
    if (auto exact = StrictJson::exactKeys(json, keys); !exact) {
        return exact;
    }
    for (const Text& text : action.texts) {
        auto value = StrictJson::text(json, text.key, text.bound);
        if (!value) {
            return value.failure();
        }
        request.*text.member = std::move(value).value();
    }
    if (action.password) {
        auto password = StrictJson::utf8(json, "password", BrowserRequest::maxText);
        if (!password) {
            return password.failure();
        }
        // The bytes go straight from the parsed string into the request; a QString in between, as
        // the other texts use, would be one more copy of the password to wipe.
        request.password.assign(password.value()->begin(), password.value()->end());
    }
    return {};
}

// The parsed tree holds the password as a plain string: it is wiped before the tree lets it go.
template <typename Json> void scrubTexts(Json& json) {
    // Only the top level is visited. That covers a flat request and an answer whose password is a
    // direct field; a secret placed inside a nested array or object would not be reached.
    for (auto& value : json) {
        if (value.is_string()) {
            auto& text = value.template get_ref<std::string&>();
            Botan::secure_scrub_memory(text.data(), text.size());
        }
    }
}

} // namespace

namespace BrowserRequests {

BrowserRequestRead read(std::span<const uint8_t> plaintext) {
    auto object = StrictJson::flatObject(plaintext);
    if (!object) {
        return refuse(std::nullopt, object.error());
    }
    nlohmann::json& json = object.value();
    struct Scrub {
        nlohmann::json& json;
        // Runs on each return below. The guard is declared after the tree and so destroyed before
        // it, while the strings are still there to wipe.
        ~Scrub() { scrubTexts(json); }
    } scrub{json};

    // Read before the action so that each later refusal can carry the id and the answer can name
    // its request. Up to this point a refusal has none.
    auto id = StrictJson::safeInteger(json, "id");
    if (!id) {
        return refuse(std::nullopt, id.error());
    }
    const auto action = json.find("action");
    if (action == json.end() || !action->is_string()) {
        return refuse(id.value(), QStringLiteral("\"action\" must be a text"));
    }
    const std::string& name = action->get_ref<const std::string&>();
    const auto known =
        std::find_if(actions().begin(), actions().end(), [&name](const Action& entry) { return name == entry.name; });
    if (known == actions().end()) {
        return refuse(id.value(), QStringLiteral("unknown action"));
    }
    BrowserRequest request;
    request.id = id.value();
    request.action = known->action;
    if (auto texts = readTexts(json, *known, request); !texts) {
        return refuse(id.value(), texts.error());
    }
    return BrowserRequestRead{std::move(request), id.value(), {}};
}

} // namespace BrowserRequests

namespace BrowserAnswer {

namespace {

// The answer's text into secure memory; the dumped copy is wiped before it is freed.
Botan::secure_vector<uint8_t> secure(nlohmann::ordered_json& answer) {
    // The texts in answer are wiped as well, so this has to be the last step taken with it.
    std::string text = answer.dump();
    Botan::secure_vector<uint8_t> out(text.begin(), text.end());
    Botan::secure_scrub_memory(text.data(), text.size());
    scrubTexts(answer);
    return out;
}

// At most maxText characters, never splitting a character in two.
std::string cut(const QString& text) {
    // size() counts UTF-16 units, never fewer than the characters, so a text within the bound
    // needs no counting. A longer one may still fit: maxText characters that each take two units
    // are kept whole.
    if (text.size() <= BrowserRequest::maxText) {
        return text.toStdString();
    }
    qsizetype units = 0;
    for (qsizetype characters = 0; characters < BrowserRequest::maxText && units < text.size(); ++characters) {
        // A high surrogate takes the next unit along. One that ends the text counts alone, which
        // keeps units from passing the text's size.
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return text.left(units).toStdString();
}

nlohmann::ordered_json withId(qint64 id) {
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    // Set first because the ordered object writes its keys in the order they were added.
    answer["id"] = id;
    return answer;
}

} // namespace

Botan::secure_vector<uint8_t> status(qint64 id, bool locked) {
    auto answer = withId(id);
    answer["locked"] = locked;
    return secure(answer);
}

Botan::secure_vector<uint8_t> logins(qint64 id, const std::vector<LoginOffer>& offers) {
    auto answer = withId(id);
    answer["locked"] = false;
    answer["logins"] = nlohmann::ordered_json::array();
    // What the list holds so far, and the two brackets and the rest of the answer around it.
    size_t length = answer.dump().size();
    // The list ends at maxLogins or at the first entry that would push the answer over the
    // plaintext limit, so it holds the leading offers in the order given.
    for (size_t i = 0; i < offers.size() && i < maxLogins; ++i) {
        const LoginOffer& offer = offers[i];
        nlohmann::ordered_json entry = {{"item", cut(offer.item)},
                                        {"title", cut(offer.title)},
                                        {"username", cut(offer.username)},
                                        {"otp", offer.otp}};
        // Each entry after the first costs one more byte for its comma. With an empty answer of 35
        // bytes and two entries of 60, the length goes to 95 and then 156, just what the whole
        // dump would measure.
        const size_t entryLength = entry.dump().size() + (i > 0 ? 1 : 0);
        if (length + entryLength > BrowserSession::maxPlaintext) {
            break;
        }
        length += entryLength;
        answer["logins"].push_back(std::move(entry));
    }
    return secure(answer);
}

Botan::secure_vector<uint8_t> loginsLocked(qint64 id) {
    // The same answer as a locked status: "locked" is true and there is no "logins" key at all,
    // not an empty list.
    return status(id, true);
}

Botan::secure_vector<uint8_t> fill(qint64 id, const QString& username, std::span<const uint8_t> password,
                                   const std::optional<QString>& otp) {
    auto answer = withId(id);
    answer["username"] = username.toStdString();
    // The password must be valid UTF-8, since dump throws on other bytes.
    answer["password"] = std::string(reinterpret_cast<const char*>(password.data()), password.size());
    if (otp) {
        answer["otp"] = otp->toStdString();
    }
    auto text = secure(answer);
    // Measured after dumping, because escaping lengthens the text: a quote in the password takes
    // two bytes. An answer that is too long is replaced by an error and not cut, as a shortened
    // password would be a wrong one.
    if (text.size() > BrowserSession::maxPlaintext) {
        return error(id, Error::tooLarge);
    }
    return text;
}

Botan::secure_vector<uint8_t> saved(qint64 id, bool added, const QString& item) {
    auto answer = withId(id);
    answer["saved"] = added ? "added" : "updated";
    answer["item"] = item.toStdString();
    return secure(answer);
}

Botan::secure_vector<uint8_t> shown(qint64 id) {
    auto answer = withId(id);
    answer["shown"] = true;
    return secure(answer);
}

Botan::secure_vector<uint8_t> error(std::optional<qint64> id, Error error) {
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    // The key is present even without an id: a request whose id could not be read gets
    // {"id":null,"error":"bad request"}.
    answer["id"] = id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr);
    // There is no default, so a new Error value needs its own case here, or its answer would go
    // out without "error".
    switch (error) {
    case Error::locked:
        answer["error"] = "locked";
        break;
    case Error::noMatch:
        answer["error"] = "no match";
        break;
    case Error::badRequest:
        answer["error"] = "bad request";
        break;
    case Error::tooLarge:
        answer["error"] = "too large";
        break;
    }
    return secure(answer);
}

} // namespace BrowserAnswer
