#pragma once

#include "common/TransferLimits.h"

#include <QString>

#include <chrono>

// Where and as whom an S3Client reaches its one bucket.
struct S3Config {
    // "s3.example.com" or "s3.example.com:9000" (TLS), or a URL whose scheme decides: "http://127.0.0.1:4568".
    QString endpoint;
    QString accessKey;
    QString secretKey;
    QString bucket;
    QString region = QStringLiteral("us-east-1");
    // Longest time a request may go without progress (connecting, sending or receiving) before it fails.
    std::chrono::milliseconds timeout{30000};
    // How long a request and a listing may take as a whole, however steadily the server trickles.
    TransferLimits limits{};

    // The region to sign for: `region` when given, else the one an AWS endpoint's host names
    // ("s3.eu-west-2.amazonaws.com", "s3-eu-west-2.amazonaws.com", "bucket.s3.dualstack.eu-west-2.amazonaws.com"),
    // else "us-east-1", which self-hosted servers accept whatever region they call themselves.
    static QString regionFor(const QString& endpoint, const QString& region);
};
