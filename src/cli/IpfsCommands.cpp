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
    if (!registry.find<ConfigService>()) {
        registry.put<ConfigService>(std::make_shared<ConfigService>());
    }
    IPFSService ipfs(registry.findShared<ConfigService>(), settings);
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
