// Publishing a vault to the real npm ipfs node that the test run starts (ORVI_TEST_IPFS_URL): the metadata guard,
// the history copy, the whole-file write, the dialogs, and restoring a published version.
#include "ClosedPort.h"
#include "S3Devices.h"
#include "ipfs/IPFSService.h"

#include <QSignalSpy>

namespace {

using Outcome = IPFSService::Outcome;

// A device of the vault that publishes: the S3 part of Device is not used here.
struct Publisher {
    // The device is declared before the service, so the service, which is built on the device's
    // persistence, is destroyed first.
    Device device;
    std::shared_ptr<IPFSService> ipfs;
    QStringList dialogs; // "title: text"

    // When the device did not become ready the constructor returns early and ipfs stays null,
    // which is why each test checks a.ipfs before using it. The settings are written before the
    // service is created. The dialog handler captures this, so a Publisher must stay where it was
    // built and may not be copied or moved.
    Publisher(const Installation& installation, const QUrl& node) : device(installation) {
        if (!device.ready) {
            return;
        }
        (void)device.persistence->ipfsSync.set(true);
        (void)device.persistence->ipfsScheme.set(node.scheme());
        (void)device.persistence->ipfsHost.set(node.host());
        (void)device.persistence->ipfsPort.set(node.port());
        ipfs = std::make_shared<IPFSService>(installation.config, device.persistence);
        QObject::connect(ipfs.get(), &IPFSService::dialogRequested, [this](const QString& title, const QString& text) {
            dialogs << title + QStringLiteral(": ") + text;
        });
    }

    // Clears the recorded dialogs first, so a check after this call sees the dialogs of this pass
    // and none from an earlier one. The device is activated before each sync because a test may
    // switch between two publishers in one process.
    Outcome publish() {
        dialogs.clear();
        device.activate();
        return await(ipfs->sync());
    }
    FilesAPI& files() { return ipfs->ipfs().files; }
};

// A node's file as local bytes.
QByteArray fetch(FilesAPI& files, const QString& path) {
    // The bytes are read into memory before the temporary folder goes out of scope and takes the
    // file with it. A failed download gives an empty array, the same as an empty file would. The
    // last argument of readToFile, 64 << 20, is 67108864.
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("f"));
    return await(files.readToFile(path, local, 64 << 20)).ok() ? readAll(local) : QByteArray();
}

// A listing that fails gives an empty list, just like an empty folder. The names are sorted so
// that comparisons don't depend on the order the node returns. The sort is case sensitive: digits
// come before capitals and capitals before small letters, so a vault named by its 0x address leads
// and metadata.json comes last.
QStringList namesIn(FilesAPI& files, const QString& path) {
    auto listing = await(files.ls(path, true));
    QStringList names;
    // Both branches of the conditional yield a list by value, and the range-for keeps that list
    // alive until the loop ends.
    for (const FilesLsEntry& entry : listing.ok() ? listing.value().entries : QList<FilesLsEntry>()) {
        names << entry.name;
    }
    names.sort();
    return names;
}

// Gives an empty string both when the stat fails and when it succeeds without a hash.
QString hashOf(FilesAPI& files, const QString& path) {
    auto stat = await(files.stat(path));
    return stat.ok() && stat.value().hash ? *stat.value().hash : QString();
}

// Trashed items are left out, so the result can be shorter than the item list. Tests use that
// difference to tell an item moved to the trash from one that is gone.
QStringList liveTitles(const std::vector<ItemPtr>& items) {
    QStringList titles;
    for (const ItemPtr& item : items) {
        if (!item->trashed) {
            titles << item->title;
        }
    }
    titles.sort();
    return titles;
}

} // namespace

class tst_IpfsService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void publishesGuardedByMetadata();
    void leftoversOfAnInterruptedPassAreHarmless();
    void metadataIsTheRecordAlone();
    void nodeUnreachableOrSyncOff();
    void restoreBringsBackAPublishedVersion();
    void restoreRefusesWhatIsNotThisVaultsArchive_data();
    void restoreRefusesWhatIsNotThisVaultsArchive();
    void contentHashes_data();
    void contentHashes();

private:
    QUrl m_node;
};

// Qt Test runs init() before each test function and each data row, so a missing node skips them
// one by one instead of failing them. QUrl::port() is -1 when the address names no port, so an
// address without an explicit port is skipped too; Publisher needs the number for its port
// setting.
void tst_IpfsService::init() {
    m_node = QUrl(qEnvironmentVariable("ORVI_TEST_IPFS_URL"));
    if (!m_node.isValid() || m_node.port() <= 0) {
        QSKIP("ORVI_TEST_IPFS_URL names no IPFS node (ctest starts one)");
    }
}

void tst_IpfsService::publishesGuardedByMetadata() {
    Installation installation(QStringLiteral("http://127.0.0.1:1"));
    Publisher a(installation, m_node);
    QVERIFY(a.ipfs);
    QVERIFY(a.device.add(makeItem(QStringLiteral("Alpha"))));
    FilesAPI& files = a.files();

    // First publication to a node that has nothing of this vault.
    QCOMPARE(a.publish(), Outcome::published);
    QVERIFY2(a.dialogs.isEmpty(), qPrintable(a.dialogs.join('\n')));
    const QString root = a.ipfs->rootPath();
    QCOMPARE(root, QStringLiteral("/Orvi/") + a.device.wallet->address());
    QCOMPARE(namesIn(files, root),
             (QStringList{a.device.wallet->address() + QStringLiteral(".orvi"), QStringLiteral("Backups"),
                          QStringLiteral("Files"), QStringLiteral("History"), QStringLiteral("metadata.json")}));
    QVERIFY(namesIn(files, a.ipfs->historyPath()).isEmpty());
    const QByteArray published = fetch(files, a.ipfs->vaultPath());
    // An archive that cannot be read becomes an empty item list here, so the test fails on the
    // titles instead of on access to a missing value.
    QCOMPARE(titlesOf(itemsInArchive(published, installation.keyHex).value_or(std::vector<ItemPtr>{})),
             QStringList{QStringLiteral("Alpha")});
    const QString metadata = QString::fromUtf8(fetch(files, a.ipfs->metadataPath()));
    // The node's metadata must equal the device's stored copy character for character.
    QCOMPARE(metadata, a.device.persistence->vaultMetadata.get());
    QVERIFY(HiveMetadata::fromJsonString(metadata).ok());

    // Nothing changed: nothing is written.
    const QString firstHash = hashOf(files, a.ipfs->vaultPath());
    QCOMPARE(a.publish(), Outcome::alreadyInSync);
    QCOMPARE(hashOf(files, a.ipfs->vaultPath()), firstHash);
    QCOMPARE(fetch(files, a.ipfs->metadataPath()), metadata.toUtf8());

    // A change is published, and the vault it replaces is kept under its own content hash.
    QVERIFY(a.device.add(makeItem(QStringLiteral("Beta"))));
    QCOMPARE(a.publish(), Outcome::published);
    // History was empty after the first publication, so exactly one file is expected: the old
    // vault, with the same bytes as were published then.
    QCOMPARE(namesIn(files, a.ipfs->historyPath()), QStringList{firstHash + QStringLiteral(".orvi")});
    QCOMPARE(fetch(files, a.ipfs->historyPath() + QLatin1Char('/') + firstHash + QStringLiteral(".orvi")), published);
    QCOMPARE(liveTitles(itemsInArchive(fetch(files, a.ipfs->vaultPath()), installation.keyHex).value()),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    QCOMPARE(a.publish(), Outcome::alreadyInSync);

    // Another device publishes later: this one may not overwrite what it has not seen.
    Publisher b(installation, m_node);
    QVERIFY(b.ipfs);
    QVERIFY(b.device.add(makeItem(QStringLiteral("Gamma"))));
    QCOMPARE(b.publish(), Outcome::published);
    // Both publishers come from the same installation, so the path taken from a also names the
    // vault that b has just written.
    const QString bHash = hashOf(files, a.ipfs->vaultPath());
    QVERIFY(a.device.add(makeItem(QStringLiteral("Delta"))));
    QCOMPARE(a.publish(), Outcome::notInSync);
    QCOMPARE(a.dialogs, QStringList{QStringLiteral("Local Not In Sync: Local vault is not in sync with server. Please "
                                                   "sync the updated vault from server before you can sync your "
                                                   "local changes.")});
    QCOMPARE(hashOf(files, a.ipfs->vaultPath()), bHash);
    // The two copies are the vault with Alpha, replaced by a's second publication, and the vault
    // with Alpha and Beta, replaced by b. The refused pass must not add a third.
    QCOMPARE(namesIn(files, a.ipfs->historyPath()).size(), 2);

    // Catching up: restoring the node's vault takes its items and its metadata, so the next publication carries
    // the restored state, with what only this device had kept in the trash.
    // It moves every live item of this device to the trash, which the user agrees to.
    auto caughtUp = await(a.ipfs->restore(a.ipfs->vaultPath(), [](qsizetype, qsizetype) { return true; }));
    QVERIFY2(caughtUp.ok(), qPrintable(caughtUp.ok() ? QString() : caughtUp.error()));
    QCOMPARE(liveTitles(a.device.items()), QStringList{QStringLiteral("Gamma")});
    QCOMPARE(a.publish(), Outcome::published);
    const auto onNode = itemsInArchive(fetch(files, a.ipfs->vaultPath()), installation.keyHex).value();
    QCOMPARE(liveTitles(onNode), QStringList{QStringLiteral("Gamma")});
    // One live item and three in the trash: Gamma came from the node, while Alpha, Beta and Delta
    // were this device's own. A trashed item is therefore published along with the live ones.
    QCOMPARE(onNode.size(), size_t(4));
    // The roles are now reversed: a's publication changed what is on the node, so b has to catch
    // up before it may write.
    QCOMPARE(b.publish(), Outcome::notInSync);
}

// A part file left by a pass that stopped mid-write, and a history copy a pass made before it stopped: the next
// pass replaces the one and steps over the other, and the node's vault is never anything but whole.
void tst_IpfsService::leftoversOfAnInterruptedPassAreHarmless() {
    // The first publication leaves a whole vault on the node. The two leftovers are then planted
    // by hand, and the next publication has to cope with both at once.
    Installation installation(QStringLiteral("http://127.0.0.1:1"));
    Publisher a(installation, m_node);
    QVERIFY(a.ipfs);
    QVERIFY(a.device.add(makeItem(QStringLiteral("Alpha"))));
    QCOMPARE(a.publish(), Outcome::published);
    FilesAPI& files = a.files();
    const QString hash = hashOf(files, a.ipfs->vaultPath());
    const QString vaultName = a.device.wallet->address() + QStringLiteral(".orvi");

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("half")), QByteArray(100, 'h')));
    // The part file sits next to the vault under a hidden name built from the vault's own, and
    // holds 100 bytes that are no archive. If the next pass kept any of them, reading the vault
    // back at the end would fail.
    QVERIFY(await(files.write(a.ipfs->rootPath() + QStringLiteral("/.") + vaultName + QStringLiteral(".part"),
                              QStringLiteral("x"), dir.filePath(QStringLiteral("half"))))
                .ok());
    // The new path comes first and the existing vault second. The vault has not changed since its
    // hash was read, so this is the very name the next pass will want for its own history copy.
    QVERIFY(
        await(files.cp(a.ipfs->historyPath() + QLatin1Char('/') + hash + QStringLiteral(".orvi"), a.ipfs->vaultPath()))
            .ok());

    QVERIFY(a.device.add(makeItem(QStringLiteral("Beta"))));
    QCOMPARE(a.publish(), Outcome::published);
    QVERIFY2(a.dialogs.isEmpty(), qPrintable(a.dialogs.join('\n')));
    QVERIFY(!namesIn(files, a.ipfs->rootPath()).contains(QStringLiteral(".") + vaultName + QStringLiteral(".part")));
    QCOMPARE(liveTitles(itemsInArchive(fetch(files, a.ipfs->vaultPath()), installation.keyHex).value()),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

// The published metadata holds the record's fields and nothing else; one an earlier build published with the key
// "box" beside them is still read; and a mark of an unfinished publication of this device does not make another
// device's later publication its own.
void tst_IpfsService::metadataIsTheRecordAlone() {
    Installation installation(QStringLiteral("http://127.0.0.1:1"));
    Publisher a(installation, m_node);
    QVERIFY(a.ipfs);
    QVERIFY(a.device.add(makeItem(QStringLiteral("Alpha"))));
    QCOMPARE(a.publish(), Outcome::published);
    FilesAPI& files = a.files();
    const QString metadata = QString::fromUtf8(fetch(files, a.ipfs->metadataPath()));
    QCOMPARE(metadata, HiveMetadata::fromJsonString(metadata).value().toJsonString());
    QVERIFY(!metadata.contains(QStringLiteral("\"box\"")));
    QVERIFY(a.device.persistence->ipfsPublishingVault.get().isEmpty());

    // As the earlier build left it, on the node and in the setting.
    const QString earlier = metadata.chopped(1) + QStringLiteral(",\"box\":\"%1\"}").arg(QString(64, u'a'));
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("m")), earlier.toUtf8()));
    QVERIFY(await(files.rm(a.ipfs->metadataPath())).ok());
    QVERIFY(
        await(files.write(a.ipfs->metadataPath(), QStringLiteral("metadata.json"), dir.filePath(QStringLiteral("m"))))
            .ok());
    QVERIFY(a.device.persistence->vaultMetadata.set(earlier).ok());
    QCOMPARE(a.publish(), Outcome::alreadyInSync);
    QVERIFY2(a.dialogs.isEmpty(), qPrintable(a.dialogs.join('\n')));
    const QString ownHash = hashOf(files, a.ipfs->vaultPath());

    Publisher b(installation, m_node);
    QVERIFY(b.ipfs);
    QVERIFY(b.device.add(makeItem(QStringLiteral("Gamma"))));
    QCOMPARE(b.publish(), Outcome::published);
    const QString bHash = hashOf(files, a.ipfs->vaultPath());
    QVERIFY(a.device.persistence->ipfsPublishingVault.set(ownHash).ok());
    QVERIFY(a.device.add(makeItem(QStringLiteral("Delta"))));
    QCOMPARE(a.publish(), Outcome::notInSync);
    QCOMPARE(hashOf(files, a.ipfs->vaultPath()), bHash);
}

void tst_IpfsService::nodeUnreachableOrSyncOff() {
    Installation installation(QStringLiteral("http://127.0.0.1:1"));
    Publisher a(installation, m_node);
    QVERIFY(a.ipfs);
    const QString metadataBefore = a.device.persistence->vaultMetadata.get();

    const quint16 port = closedPort();
    // The port is changed after the service was built, and the dialog below must name the new one,
    // so the service has to use the current setting and not one remembered from construction.
    QVERIFY(a.device.persistence->ipfsPort.set(port).ok());
    QVERIFY(!await(a.ipfs->init()));
    QCOMPARE(a.publish(), Outcome::failed);
    QCOMPARE(a.dialogs.size(), 1);
    const QString expected = QStringLiteral("IPFS Connection Failed: Failed to connect to: http://127.0.0.1:%1\nPlease "
                                            "make sure your configuration is correct and your IPFS software is up and "
                                            "running. Exception: {Message: Null response: ")
                                 .arg(port);
    // Only the start and the end of the text are compared, because the part between them is the
    // error text of the failed connection and can vary.
    QVERIFY2(a.dialogs[0].startsWith(expected), qPrintable(a.dialogs[0]));
    QVERIFY(a.dialogs[0].endsWith(QStringLiteral(", Code: 0, Type: local} > sync()")));
    // A failed pass must not alter the stored metadata, or the device would later compare the node
    // against something it never published.
    QCOMPARE(a.device.persistence->vaultMetadata.get(), metadataBefore);

    QVERIFY(a.device.persistence->ipfsSync.set(false).ok());
    // The port still points at nothing, so a result of disabled without a dialog shows that the
    // switch wins over the connection failure.
    QCOMPARE(a.publish(), Outcome::disabled);
    QVERIFY(a.dialogs.isEmpty());
}

void tst_IpfsService::restoreBringsBackAPublishedVersion() {
    Installation installation(QStringLiteral("http://127.0.0.1:1"));
    Publisher a(installation, m_node);
    QVERIFY(a.ipfs);
    QVERIFY(a.device.add(makeItem(QStringLiteral("Alpha"))));
    QVERIFY(a.device.add(makeItem(QStringLiteral("Beta"))));
    QCOMPARE(a.publish(), Outcome::published);
    FilesAPI& files = a.files();
    // After the second publication this hash is the name under which the first vault lies in the
    // history folder.
    const QString first = hashOf(files, a.ipfs->vaultPath());

    // Beta goes, Gamma comes; the second publication moves the first vault into the history folder.
    for (const ItemPtr& item : a.device.items()) {
        if (item->title == QLatin1String("Beta")) {
            QVERIFY(HiveManager::items()->deleteKey(*item->key).ok());
        }
    }
    QVERIFY(a.device.add(makeItem(QStringLiteral("Gamma"))));
    QCOMPARE(a.publish(), Outcome::published);

    // The spy has to exist before the restore starts, since it records only signals emitted after
    // its creation.
    QSignalSpy reloads(a.ipfs.get(), &IPFSService::vaultReloadRequested);
    auto restored = await(a.ipfs->restore(a.ipfs->historyPath() + QLatin1Char('/') + first + QStringLiteral(".orvi")));
    QVERIFY2(restored.ok(), qPrintable(restored.ok() ? QString() : restored.error()));
    // The archive holds Alpha and Beta, so two items are restored. Gamma is live here but not in
    // the archive, so one is trashed. Alpha stays live, and the restore goes through without a
    // confirmation callback.
    QCOMPARE(restored.value().restored, 2);
    QCOMPARE(restored.value().trashed, 1);
    QVERIFY(QFile::exists(restored.value().keptCopy));
    QCOMPARE(reloads.size(), 1);
    QCOMPARE(liveTitles(a.device.items()), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    QCOMPARE(a.device.items().size(), size_t(3)); // Gamma is in the trash, not gone

    // The restored state is a change to publish.
    QCOMPARE(a.publish(), Outcome::published);
    QCOMPARE(liveTitles(itemsInArchive(fetch(files, a.ipfs->vaultPath()), installation.keyHex).value()),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

void tst_IpfsService::restoreRefusesWhatIsNotThisVaultsArchive_data() {
    QTest::addColumn<QString>("where");      // relative to the vault's folder unless it starts with "/"
    QTest::addColumn<QByteArray>("content"); // put on the node first when not empty
    QTest::addColumn<QString>("failure");

    // The rows fail at successive stages: the first three on the path alone, then one at the
    // download, one at the extraction and one at opening the archive with this vault's key. The
    // expected text tells which stage refused.
    QTest::addRow("another vault's folder") << "/Orvi/0xother/History/x.orvi" << QByteArray() << "not in this vault";
    QTest::addRow("climbing out") << "History/../../0xother/x.orvi" << QByteArray() << "not a vault archive";
    QTest::addRow("not an archive name") << "Files/notes.txt" << QByteArray() << "not a vault archive";
    QTest::addRow("missing") << "History/none.orvi" << QByteArray() << "Error Downloading";
    QTest::addRow("bytes that are no archive") << "History/junk.orvi" << QByteArray("not a zip") << "Error Extracting";
    // The word other is a marker, not the content itself: the test swaps it for a real archive
    // made with a random key.
    QTest::addRow("another vault's archive") << "History/other.orvi" << QByteArray("other") << "does not open";
}

void tst_IpfsService::restoreRefusesWhatIsNotThisVaultsArchive() {
    QFETCH(QString, where);
    QFETCH(QByteArray, content);
    QFETCH(QString, failure);

    Installation installation(QStringLiteral("http://127.0.0.1:1"));
    Publisher a(installation, m_node);
    QVERIFY(a.ipfs);
    QVERIFY(a.device.add(makeItem(QStringLiteral("Alpha"))));
    QCOMPARE(a.publish(), Outcome::published);
    // Only the row for another vault's folder starts with a slash and is used as it stands; the
    // others are placed below this vault's root.
    const QString path = where.startsWith(QLatin1Char('/')) ? where : a.ipfs->rootPath() + QLatin1Char('/') + where;
    if (!content.isEmpty()) {
        const QByteArray bytes =
            content == "other" ? archiveOf(randomKeyHex(), {makeItem(QStringLiteral("X"))}) : content;
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f")), bytes));
        QVERIFY(await(a.files().write(path, QStringLiteral("f"), dir.filePath(QStringLiteral("f")))).ok());
    }
    // The item file and the temp folder are recorded after the setup and just before the restore,
    // so any later difference comes from the refused restore.
    const QByteArray boxBefore = readAll(HiveManager::items()->filePath());
    const QStringList tempBefore = QDir(OrviPaths::temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    auto restored = await(a.ipfs->restore(path));
    QVERIFY(!restored.ok());
    QVERIFY2(restored.error().contains(failure), qPrintable(restored.error()));
    // The device is activated again so that HiveManager::items() refers to its items when the file
    // is read for the comparison.
    a.device.activate();
    QCOMPARE(readAll(HiveManager::items()->filePath()), boxBefore);
    QCOMPARE(QDir(OrviPaths::temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);
    // The restoring state has to end on failure as well as on success.
    QVERIFY(!a.ipfs->restoring());
}

void tst_IpfsService::contentHashes_data() {
    QTest::addColumn<QString>("hash");
    QTest::addColumn<bool>("valid");

    QTest::addRow("CIDv0, base58btc") << "QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdG" << true;
    QTest::addRow("CIDv1, base32") << "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi" << true;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("climbing out") << "../../evil" << false;
    QTest::addRow("a path") << "Qm/evil" << false;
    QTest::addRow("a space") << "Qm evil" << false;
    QTest::addRow("a line break") << "Qm\nevil" << false;
    // This is a letter in Unicode, so a test based on QChar::isLetter would let it through; only
    // ASCII letters and digits may pass.
    QTest::addRow("a letter of another script") << QStringLiteral("Qm\u00e9") << false;
    // All 129 characters are permitted ones, so the length alone must cause the refusal.
    QTest::addRow("far too long") << QString(129, QLatin1Char('a')) << false;
}

// The node's word for a content hash names files in its history and backups folders: only letters and digits do.
void tst_IpfsService::contentHashes() {
    QFETCH(QString, hash);
    QFETCH(bool, valid);
    QCOMPARE(IPFSService::isContentHash(hash), valid);
}

// Runs without a GUI application. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_IpfsService)
#include "tst_ipfs_service.moc"
