// The settings reader: persistence.json sits in the user's folder, where a hand edit, a sync tool or an older or
// newer version writes it. Each input is the file of a fresh main folder; every setting is then read by its key, as
// the application and the command line read them.
#include "fuzz_support.h"
#include "settings/PersistenceService.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    const FuzzSupport::Scratch scratch;
    if (!scratch.valid() || !QDir().mkdir(PersistenceService::storeFolder(scratch.path()))) {
        return 0;
    }
    const QString file = PersistenceService::storeFilePath(scratch.path());
    if (scratch.put(QStringLiteral("persistence/persistence.json"), data, size) != file) {
        return 0;
    }
    PersistenceService settings(scratch.path());
    for (const QString& key : settings.keys()) {
        (void)settings.getAsText(key);
    }
    (void)settings.groupsMap();
    (void)settings.ipfsServerUrl();
    return 0;
}
