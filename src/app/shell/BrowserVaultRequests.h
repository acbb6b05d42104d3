#pragma once

#include "records/BoxKey.h"
#include "webfill/BrowserRequest.h"

#include <QDateTime>
#include <QString>
#include <botan/secmem.h>

#include <optional>

// What a paired browser's requests get from the open vault, through the same box the screens read and write: the
// logins whose website fields match the page (decided here, never by the extension), a login's username, password and
// one-time code, and a submitted login saved as a new item or as the changed password of the one it matches. Items
// in the trash and protected items (which the screens open only after the vault password) are never offered.
namespace BrowserVaultRequests {

// No unlocked wallet, or no open item box.
bool locked();

// The answer to status, logins, fill or save (the plaintext of the box to send back; secret). unlock is the caller's:
// it moves the window.
Botan::secure_vector<uint8_t> answer(const BrowserRequest& request, const QDateTime& now);

// The item key as the extension sees it ("12", or "s:" and the text of a text key), and back.
QString keyText(const BoxKey& key);
std::optional<BoxKey> keyFromText(const QString& text);

} // namespace BrowserVaultRequests
