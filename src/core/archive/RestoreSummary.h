#pragma once

#include <QString>

// What restoring a version did to the local vault.
struct RestoreSummary {
    // Items of the version written back (each stamped with the time of the restore).
    qsizetype restored = 0;
    // Local items the version lacks, moved to the trash (stamped too); none is deleted.
    qsizetype trashed = 0;
    // The local box file as it was before the restore, kept in the temp folder.
    QString keptCopy;
};
