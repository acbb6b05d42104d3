// The vault archive reader and both extractors: an archive comes from an export the user picks, a bucket or an
// IPFS node. Each input is a ZIP file in its own fresh folder, which goes with everything in it when the input is
// done; whatever the archive names, nothing may be written outside the folder it is extracted to.
#include "archive/OrviManager.h"
#include "fuzz_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Every file under root lies inside folder (a link counts where it points, as a later reader would follow it).
void expectOnlyInside(const QString& root, const QString& folder) {
    const QString inside = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString real = entry.isSymLink() ? entry.symLinkTarget() : entry.absoluteFilePath();
        if (entry.isSymLink() || !QFileInfo(real).canonicalFilePath().startsWith(inside)) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    const FuzzSupport::Scratch scratch;
    if (!scratch.valid()) {
        return 0;
    }
    const QString archivePath = scratch.put(QStringLiteral("vault.orvi"), data, size);
    const QString extracted = scratch.file(QStringLiteral("extracted"));
    const QString streamed = scratch.file(QStringLiteral("streamed"));
    if (archivePath.isEmpty() || !QDir().mkdir(extracted) || !QDir().mkdir(streamed)) {
        return 0;
    }

    if (auto archive = OrviManager::readArchive(archivePath)) {
        // The archive is held in memory as long as a sync or a restore works on it: each entry may hold about its
        // content, not what the archive claimed it would be.
        for (const VaultArchive::Entry& entry : archive.value().entries) {
            if (entry.content.capacity() > 2 * entry.content.size() + 65536) {
                __builtin_trap();
            }
        }
        (void)OrviManager::extractArchive(archive.value(), extracted, QStringLiteral("restored-"), Durability::scratch);
        expectOnlyInside(extracted, extracted);
    }
    if (auto written = OrviManager::extractArchiveFile(archivePath, streamed)) {
        for (const QString& path : written.value()) {
            if (!QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(streamed).canonicalFilePath() + '/')) {
                __builtin_trap();
            }
        }
    } else if (!QDir(streamed).isEmpty()) {
        // A failed extraction removes every file it wrote.
        __builtin_trap();
    }
    expectOnlyInside(streamed, streamed);
    return 0;
}
