#include "CliCommands.h"
#include "CliSupport.h"

#include "box/HiveManager.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/DefaultS3Config.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"

#include <iostream>

using CliSupport::fail;
using CliSupport::runToCompletion;
using CliSupport::toStd;

Result<void> CliCommands::sync(const QStringList&) {
    auto& registry = ServiceRegistry::global();
    const PersistenceService& persistence = *registry.find<PersistenceService>();
    QStringList off;
    for (const Setting<bool>* setting : {&persistence.sync, &persistence.syncConfirmed}) {
        if (!setting->get()) {
            off.append(QStringLiteral("\"%1\" is off (turn it on with: set \"%1\" true)").arg(setting->key()));
        }
    }
    if (!off.isEmpty()) {
        return fail(QStringLiteral("sync needs the settings \"sync\" and \"sync confirmed\" on; ") +
                    off.join(QStringLiteral("; ")) + QLatin1Char('.'));
    }
    auto box = openVault(BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    if (!registry.find<ConfigService>()) {
        registry.put<ConfigService>(std::make_shared<ConfigService>());
    }
    if (registry.find<ConfigService>()->s3().endpoint.isEmpty()) {
        return fail(
            QStringLiteral("there is no S3 configuration: point %1 at a JSON file with \"key\", \"secret\", "
                           "\"bucket\" and \"endpoint\", or install one as %2.")
                .arg(QString::fromLatin1(DefaultS3Config::kEnvironmentVariable), DefaultS3Config::kRelativePath));
    }
    registry.put<S3Service>(std::make_shared<S3Service>());
    S3Service& s3 = *S3Service::to();
    auto outcome = runToCompletion(s3.sync());
    if (!outcome) {
        return fail(QStringLiteral("sync failed: ") + outcome.error());
    }
    if (!outcome.value()) {
        return fail(QStringLiteral("sync did not run."));
    }
    m_out << "synced " << HiveManager::items()->length() << " items with s3://"
          << toStd(registry.find<ConfigService>()->s3().bucket + QLatin1Char('/') + s3.vaultPath()) << "\n";
    return Result<void>::success();
}
