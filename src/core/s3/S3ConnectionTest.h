#pragma once

#include "config/ConfigS3.h"
#include "s3/S3Trouble.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

// Settings checked before they are saved: one signed request to the bucket with exactly these settings. None when
// the storage answered as a bucket that the key and secret may read; otherwise what went wrong, in plain words.
QCoro::Task<std::optional<S3Trouble>> testS3Connection(ConfigS3 config,
                                                       std::chrono::milliseconds timeout = std::chrono::seconds(15));

// The settings' own faults, before any request: a missing or malformed endpoint, bucket, key or secret. Empty when
// they can be tried.
QString s3SettingsProblem(const ConfigS3& config);
