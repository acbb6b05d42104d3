#pragma once

#include <QString>
#include <botan/secmem.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What the extension asks inside a box, and the app's answers. Requests are read strictly: an object with an integer
// id (0 to 2^53 - 1, what JavaScript counts exactly), a known action and exactly that action's texts, each valid
// UTF-8 and within its bound (2,048 characters for url and topUrl, 4,096 for any other). A refusal's reason names
// the fault, never the content.
enum class BrowserAction { status, logins, fill, save, unlock };

struct BrowserRequest {
    static constexpr qsizetype maxUrl = 2048;
    static constexpr qsizetype maxText = 4096;
    static constexpr qint64 maxId = (qint64(1) << 53) - 1;

    qint64 id = 0;
    BrowserAction action = BrowserAction::status;
    QString url;                            // logins, fill, save: the frame holding the form
    QString topUrl;                         // logins, fill, save: the tab's top page
    QString item;                           // fill: the item key the extension chose (matched again by the app)
    QString title;                          // save
    QString username;                       // save
    Botan::secure_vector<uint8_t> password; // save: UTF-8 (secret)
};

// A request, or why not; the id when it could be read, so the answer can carry it.
struct BrowserRequestRead {
    std::optional<BrowserRequest> request;
    std::optional<qint64> id;
    QString refusal;
};

namespace BrowserRequests {

// The plaintext of one box from the extension.
BrowserRequestRead read(std::span<const uint8_t> plaintext);

} // namespace BrowserRequests

// The app's answers, each the plaintext of one box (secret where it holds a password or a code), never longer than a
// box holds (BrowserSession::maxPlaintext). An answer to a request whose id could not be read carries "id": null.
namespace BrowserAnswer {

inline constexpr size_t maxLogins = 50;

enum class Error { locked, noMatch, badRequest, tooLarge };

struct LoginOffer {
    QString item;
    QString title;
    QString username;
    bool otp = false;
};

// {"id":N,"locked":false|true}
Botan::secure_vector<uint8_t> status(qint64 id, bool locked);
// {"id":N,"locked":false,"logins":[…]}: the first offers, at most 50 and as many as fit in one box, each text cut at
// 4,096 characters.
Botan::secure_vector<uint8_t> logins(qint64 id, const std::vector<LoginOffer>& offers);
// {"id":N,"locked":true}: what a locked vault answers logins.
Botan::secure_vector<uint8_t> loginsLocked(qint64 id);
// {"id":N,"username":…,"password":…[,"otp":…]}; password is UTF-8. A login too long for one box is answered with
// the error "too large".
Botan::secure_vector<uint8_t> fill(qint64 id, const QString& username, std::span<const uint8_t> password,
                                   const std::optional<QString>& otp);
// {"id":N,"saved":"added"|"updated","item":…}
Botan::secure_vector<uint8_t> saved(qint64 id, bool added, const QString& item);
// {"id":N,"shown":true}
Botan::secure_vector<uint8_t> shown(qint64 id);
// {"id":N|null,"error":"locked"|"no match"|"bad request"|"too large"}
Botan::secure_vector<uint8_t> error(std::optional<qint64> id, Error error);

} // namespace BrowserAnswer
