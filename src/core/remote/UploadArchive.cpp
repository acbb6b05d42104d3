#include "remote/UploadArchive.h"

#include "archive/OrviManager.h"
#include "box/Box.h"
#include "box/HiveManager.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

QCoro::Task<Result<std::optional<UploadArchive>>> UploadArchive::make(QString path, Gate gate, BoxHash boxHash) {
    using R = Result<std::optional<UploadArchive>>;
    const Box* box = HiveManager::items();
    if (!box || !box->isOpen()) {
        co_return R::fail(QStringLiteral("There is no open vault to archive."));
    }
    auto snapshot = OrviManager::snapshotOpenVault();
    if (!snapshot) {
        co_return snapshot.failure();
    }
    QFuture<std::optional<R>> zipping =
        QtConcurrent::run([gate = std::move(gate), snapshot = snapshot.value(), path = std::move(path), boxHash,
                           boxFile = QFileInfo(box->filePath()).fileName()]() -> std::optional<R> {
            if (gate) {
                auto open = gate();
                if (!open) {
                    return open.failure();
                }
                if (!open.value()) {
                    return R(std::optional<UploadArchive>());
                }
            }
            UploadArchive made;
            if (boxHash == BoxHash::compute) {
                auto hashed = OrviManager::snapshotFileSha256(*snapshot, boxFile);
                if (!hashed) {
                    return hashed.failure();
                }
                made.boxHash = QString::fromLatin1(hashed.value());
            }
            auto archived = OrviManager::archiveSnapshot(*snapshot, path);
            if (!archived) {
                return archived.failure();
            }
            made.path = archived.value();
            return R(std::optional<UploadArchive>(std::move(made)));
        });
    std::optional<R> archived = co_await zipping;
    co_return std::move(*archived);
}
