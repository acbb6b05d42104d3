#pragma once

#include "archive/RestoreSummary.h"
#include "common/Result.h"

#include <QString>

class PersistenceService;

// Bringing back an earlier version of the vault from its archive, wherever the archive came from (the bucket's
// backups, the IPFS node's history).
namespace ArchiveRestore {

// Unpacks the vault archive into "{folder}/box" (created private) and returns that folder. A failure starts with
// "Error Extracting: ".
Result<QString> extractBox(const QString& archivePath, const QString& folder);

// Makes the local vault look like the box in boxFolder, in a way the next sync keeps (VersionRestore): the
// version's items come back stamped with the present, local items it lacks go to the trash, nothing is deleted. The
// box must open with the vault key. Before the change the local box file is copied into the temp folder. Needs the
// vault's box open for changes; any failure leaves the vault as it was. A done restore counts one vault change.
Result<RestoreSummary> apply(const QString& boxFolder, PersistenceService* persistence);

} // namespace ArchiveRestore
