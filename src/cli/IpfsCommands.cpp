#include "CliCommands.h"
#include "CliSupport.h"

#include "box/Box.h"
#include "box/HiveManager.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "ipfs/IPFSService.h"
#include "settings/PersistenceService.h"

using CliSupport::fail;
using CliSupport::runToCompletion;
using CliSupport::toStd;
using CliSupport::trashRefusal;

namespace {

// The service over the settings, with the application's configuration registered when none is.
std::unique_ptr<IPFSService> ipfsService(const std::shared_ptr<PersistenceService>& settings) {
    auto& registry = ServiceRegistry::global();
    if (!registry.find<ConfigService>()) {
        registry.put<ConfigService>(std::make_shared<ConfigService>());
    }
    return std::make_unique<IPFSService>(registry.findShared<ConfigService>(), settings);
}

} // namespace

Result<void> CliCommands::publish(const QStringList&) {
    auto& registry = ServiceRegistry::global();
    auto settings = registry.findShared<PersistenceService>();
    // Checked before the password is asked for: nothing could be published anyway.
    if (!settings->ipfsSync.get()) {
        return fail(QStringLiteral("IPFS Sync is disabled: publish needs the setting \"ipfs sync\" on (turn it on "
                                   "with: set \"ipfs sync\" true)."));
    }
    auto box = openVault(BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    const auto service = ipfsService(settings);
    IPFSService& ipfs = *service;
    // What the application shows as dialogs is what a person at the terminal must read.
    QStringList said;
    QObject::connect(&ipfs, &IPFSService::dialogRequested, [&said](const QString& title, const QString& text) {
        said.append(title + QStringLiteral(": ") + text);
    });
    const IPFSService::Outcome outcome = runToCompletion(ipfs.sync());
    const QString where = ipfs.vaultPath() + QStringLiteral(" on ") + ipfs.baseUrl();
    switch (outcome) {
    case IPFSService::Outcome::published:
        m_out << "published " << HiveManager::items()->length() << " items to " << toStd(where) << "\n";
        return Result<void>::success();
    case IPFSService::Outcome::alreadyInSync:
        m_out << "already in sync with " << toStd(where) << "\n";
        return Result<void>::success();
    case IPFSService::Outcome::disabled:
        return fail(QStringLiteral("IPFS Sync is disabled."));
    case IPFSService::Outcome::busy:
    case IPFSService::Outcome::notInSync:
    case IPFSService::Outcome::failed:
        break;
    }
    if (said.isEmpty()) {
        return fail(QStringLiteral("nothing was published to ") + where + QLatin1Char('.'));
    }
    // Dialogs that did not stop the pass (a failed history copy) come before the one that did.
    return fail(said.join(QLatin1Char('\n')));
}

Result<void> CliCommands::ipfsRestore(const QStringList& operands) {
    QStringList rest = operands;
    const bool force = takeFlag(rest, QStringLiteral("--force"));
    auto settings = ServiceRegistry::global().findShared<PersistenceService>();
    if (!settings->ipfsSync.get()) {
        return fail(QStringLiteral("IPFS Sync is disabled: ipfs-restore needs the setting \"ipfs sync\" on (turn it on "
                                   "with: set \"ipfs sync\" true)."));
    }
    auto box = openVault(BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    const auto ipfs = ipfsService(settings);
    if (!runToCompletion(ipfs->init())) {
        return fail(QStringLiteral("could not reach the IPFS node at %1.").arg(ipfs->baseUrl()));
    }
    const ArchiveRestore::TrashQuestion question(force);
    // The node's current vault: restoring it also takes the node's metadata as this device's, so the next publish
    // starts from what the node holds.
    auto restored = runToCompletion(ipfs->restore(ipfs->vaultPath(), question.guard()));
    if (!restored) {
        if (question.refused()) {
            return fail(trashRefusal(question, QStringLiteral("ipfs-restore")));
        }
        return fail(QStringLiteral("ipfs-restore failed: ") + restored.error());
    }
    m_out << "restored " << restored.value().restored << " items from " << toStd(ipfs->vaultPath()) << " on "
          << toStd(ipfs->baseUrl()) << " and moved " << restored.value().trashed
          << " to the trash; the box as it was is kept in " << toStd(restored.value().keptCopy) << "\n";
    return Result<void>::success();
}
