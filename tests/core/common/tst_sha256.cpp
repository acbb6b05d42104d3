/*
 * Compares the hashes of bytes in memory, of a file by path and of an open descriptor with one
 * another, with fixed digests and with Qt's own SHA-256. The sizes are chosen around a block of 1
 * << 20 bytes, where a loop that reads in pieces is most likely to go wrong.
 */
#include "common/Sha256.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

// Sync uploads are signed with this digest: a wrong one makes every upload fail, a torn read of a large file signs
// bytes that are not the ones sent.
class tst_Sha256 : public QObject {
    Q_OBJECT

private slots:
    void knownDigests_data();
    void knownDigests();
    void fileMatchesBytesAcrossBlocks_data();
    void fileMatchesBytesAcrossBlocks();
    void missingFileFails();
};

void tst_Sha256::knownDigests_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("digest");
    QTest::addRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::addRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

void tst_Sha256::knownDigests() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, digest);
    QCOMPARE(Sha256::hex(input), digest);
}

void tst_Sha256::fileMatchesBytesAcrossBlocks_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addRow("empty") << qsizetype(0);
    QTest::addRow("one byte") << qsizetype(1);
    QTest::addRow("exactly one block") << qsizetype(1 << 20);
    // This is 3145728 + 12345 = 3158073 bytes, so the last read is a short one.
    QTest::addRow("three blocks and a tail") << qsizetype((3 << 20) + 12345);
}

void tst_Sha256::fileMatchesBytesAcrossBlocks() {
    QFETCH(qsizetype, size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // Moving i by 1 << 20 flips the top bit of the byte, so neighbouring blocks differ and
        // hashing the first in place of the second changes the digest.
        bytes[i] = char((i * 2654435761u) >> 13);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), size);
    file.close();

    auto digest = Sha256::fileHex(path);
    QVERIFY(digest.ok());
    QCOMPARE(digest.value(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QCOMPARE(Sha256::hex(bytes), digest.value());

    // A held descriptor hashes the prefix it is asked for, whatever was appended since.
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Append));
    QVERIFY(file.write("appended later") > 0);
    // QFile buffers writes; without the flush the appended bytes might not yet be in the file that
    // the descriptor reads.
    QVERIFY(file.flush());
    auto held = Sha256::descriptorHex(file.handle(), size);
    QVERIFY(held.ok());
    QCOMPARE(held.value(), digest.value());
    // The file is open for appending and the handle has just been used for another hash, yet the
    // digest must cover the bytes from the start: the result may not depend on the descriptor's
    // position.
    auto half = Sha256::descriptorHex(file.handle(), size / 2);
    QVERIFY(half.ok());
    QCOMPARE(half.value(), QCryptographicHash::hash(bytes.left(size / 2), QCryptographicHash::Sha256).toHex());
    // One byte more than the file holds must fail, not give the digest of a shorter input.
    QVERIFY(!Sha256::descriptorHex(file.handle(), file.size() + 1).ok()); // past the end
}

void tst_Sha256::missingFileFails() {
    QTemporaryDir dir;
    auto digest = Sha256::fileHex(dir.filePath(QStringLiteral("absent")));
    QVERIFY(!digest.ok());
    // The message has to name the path, so that a failure can be traced to its file.
    QVERIFY(digest.error().contains(QStringLiteral("absent")));
}

QTEST_GUILESS_MAIN(tst_Sha256)
#include "tst_sha256.moc"
