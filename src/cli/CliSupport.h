#pragma once

#include "archive/ArchiveRestore.h"
#include "common/Result.h"

#include <QCoroTask>

#include <QEventLoop>
#include <QString>

#include <optional>
#include <string>

// What every command file of the terminal front end needs, kept out of the public CliCommands header.
namespace CliSupport {

inline std::string toStd(const QString& text) {
    return text.toStdString();
}

inline Result<void> fail(const QString& message) {
    return Result<void>::fail(message);
}

// Commands run one at a time, so a coroutine is driven to its end by an event loop of its own.
template <typename T> T runToCompletion(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> outcome;
    QCoro::connect(std::move(task), &loop, [&outcome, &loop](T value) {
        outcome.emplace(std::move(value));
        loop.quit();
    });
    if (!outcome) {
        loop.exec();
    }
    return std::move(*outcome);
}

// A restore refused because it would move most of the vault to the trash: the count, and the command line, as the
// user would type it again ("restore KEY"), that goes ahead.
inline QString trashRefusal(const ArchiveRestore::TrashQuestion& question, const QString& command) {
    return QStringLiteral("restore refused: it would move %1 of the vault's %2 items to the trash, more than half of "
                          "them. Nothing was changed. To restore anyway, run: orvi-cli %3 --force")
        .arg(question.trashed())
        .arg(question.live())
        .arg(command);
}

} // namespace CliSupport
