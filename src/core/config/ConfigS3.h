#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

// Where the vault is stored in S3: access key, secret key, bucket and endpoint (host, or scheme://host:port). The
// secret is never logged.
struct ConfigS3 {
    QString key;
    QString secret;
    QString bucket;
    QString endpoint;

    // The keys in the order read, which is also the order written.
    nlohmann::ordered_json toJson() const;
    // Every key required, each of its exact JSON kind; other keys are ignored.
    static Result<ConfigS3> fromJson(const nlohmann::ordered_json& json);

    bool operator==(const ConfigS3&) const = default;
};
