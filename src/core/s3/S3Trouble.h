#pragma once

#include <QString>

// What went wrong with the user's storage, in words a person understands, with the technical text kept apart for a
// "Details" toggle. Built from the failure texts of S3Client and S3Service, whose forms they document. The sentence
// never names an object key or the vault's address; it may name the storage (host and port) and the bucket, which
// the user typed.
struct S3Trouble {
    enum class Kind {
        notSetUp,    // no endpoint, or one that is not a host name
        unreachable, // refused, unknown host, timed out, cut off
        tls,         // the secure connection failed
        credentials, // the access key or the secret refused
        bucketMissing,
        clockSkew,
        region,          // the storage wants another region
        notS3,           // something answered that is not S3
        keyring,         // the secret kept in the desktop's keyring could not be read
        unreadableVault, // the vault object itself cannot be read: replacing it is the way out
        backupFailed,    // no copy of the vault object could be kept before replacing it
        other,
    };

    Kind kind = Kind::other;
    QString sentence;
    QString detail;

    // `storage` is the endpoint as configured ("http://127.0.0.1:4568", "s3.example.com"); it is shown as host and
    // port. `bucket` is the configured bucket's name.
    static S3Trouble of(const QString& failure, const QString& storage, const QString& bucket);
    // "127.0.0.1:4568" from "http://127.0.0.1:4568"; the text itself when it is no URL.
    static QString storageName(const QString& endpoint);
};
