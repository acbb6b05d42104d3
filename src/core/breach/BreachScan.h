#pragma once

#include "breach/PwnedFile.h"
#include "breach/Sha1Digest.h"
#include "health/VaultPasswords.h"

#include <QCoroTask>
#include <QFuture>

#include <functional>
#include <vector>

class PwnedRangeClient;

// One password of the vault by its digest: the password itself is not kept.
struct PasswordDigest {
    ItemPtr item;
    QString field;
    Sha1Digest digest;
};

// A password the corpus has seen, and how often.
struct BreachFinding {
    ItemPtr item;
    QString field;
    quint64 count = 0;
};

struct BreachReport {
    int passwords = 0;
    // Distinct digests looked up: in the file, or ranges asked for online.
    int lookups = 0;
    std::vector<BreachFinding> breached;
};

// The vault's passwords against the Pwned Passwords corpus: offline in the downloaded file, or online by range. The
// results live in memory only.
namespace BreachScan {

using Progress = std::function<bool(int done, int total)>;

std::vector<PasswordDigest> digests(const std::vector<ItemPtr>& items);

// Each distinct digest looked up once.
Result<BreachReport> inFile(const PwnedFile& file, const std::vector<PasswordDigest>& passwords,
                            const Progress& progress = {});

// Opens and checks the file, then inFile(), on a worker thread; progress through the future, cancelled with it.
QFuture<Result<BreachReport>> startInFile(QString path, std::vector<ItemPtr> items);

// One request per distinct five-digit prefix, one after the other; the first failure ends the scan.
QCoro::Task<Result<BreachReport>> online(PwnedRangeClient& client, std::vector<PasswordDigest> passwords,
                                         Progress progress = {});

} // namespace BreachScan
