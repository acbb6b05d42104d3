/*
 * Erases the local vault behind a password prompt. resetAsync() waits for the prompt route to
 * answer, erases only on a true answer, then notifies and sends the router to the root route; a
 * failed erase leaves the user on this screen with an error.
 */
#include "ResetScreenController.h"

#include "box/VaultReset.h"
#include "common/Console.h"
#include "shell/NotificationsManager.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

#include <QPointer>

namespace {
const Console console(QStringLiteral("ResetScreenController"));

// Built outside the coroutine: GCC 12 cannot place an initializer list's array in a coroutine frame.
QVariantMap passwordPromptParameters() {
    return {{QStringLiteral("mode"), QStringLiteral("password_prompt")}};
}

} // namespace

ResetScreenController::ResetScreenController(QObject* parent) : ScreenController(parent) {
    setStatus(Status::Success);
}

void ResetScreenController::reset() {
    (void)resetAsync();
}

void ResetScreenController::cancel() {
    Router::instance().back();
}

QCoro::Task<bool> ResetScreenController::resetAsync() {
    QPointer<ResetScreenController> self{this};
    const QVariant proved =
        co_await Router::instance().toNamedForResult(QString::fromUtf8("/unlock"), passwordPromptParameters());
    // The screen may be gone when the prompt answers, so self is tested before members are used.
    // An empty QVariant differs from QVariant(true) and therefore counts as a refusal.
    if (!self || proved != QVariant(true)) {
        co_return false;
    }
    setStatus(Status::Loading);
    if (auto erased = VaultReset::reset(); !erased.ok()) {
        console.error(QString::fromUtf8("reset failed: ") + erased.error());
        // Success is this screen's resting state, as in the constructor, not the outcome. It ends
        // Loading before the error appears.
        setStatus(Status::Success);
        UIUtils::showError(QString::fromUtf8("Reset failed"), erased.error());
        co_return false;
    }
    setStatus(Status::Success);
    (void)NotificationsManager::notify(QString::fromUtf8("Your local vault file has successfully been deleted"),
                                       QString::fromUtf8("Successfully Reset Vault"));
    Router::instance().offAllNamed(QString::fromUtf8("/"));
    co_return true;
}
