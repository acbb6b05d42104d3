#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// Where the vault is stored in S3: access key, secret key, bucket and endpoint (host, or scheme://host:port), and
// the region when the storage needs one named. The secret is never logged.
struct ConfigS3 {
    QString key;
    QString secret;
    QString bucket;
    QString endpoint;
    // Empty: derived from an AWS endpoint's host, "us-east-1" otherwise (S3Config::regionFor).
    QString region;
    // The secret is kept in the desktop's Secret Service (S3SecretStore), not in the file: the file has no "secret".
    bool secretInKeyring = false;

    // The keys in the order read, which is also the order written; "region" only when set, so files written before
    // it existed read and write back unchanged; "secret" only when it is not in the keyring.
    nlohmann::ordered_json toJson() const;
    // Every key but "region" required, each of its exact JSON kind; other keys are ignored. A file without "secret"
    // keeps it in the keyring.
    static Result<ConfigS3> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigS3&) const = default;
};
