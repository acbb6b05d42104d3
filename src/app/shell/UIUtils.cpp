/*
 * Turns static calls from C++ into signals of one shared object, which carry the texts to whoever
 * shows them. Nothing is queued here: a message emitted before a receiver is connected is lost.
 */
#include "UIUtils.h"

#include "box/HiveManager.h"

UIUtils& UIUtils::instance() {
    static UIUtils* utils = new UIUtils();
    return *utils;
}

UIUtils* UIUtils::create(QQmlEngine*, QJSEngine*) {
    UIUtils* utils = &instance();
    // Without this the QML engine may take ownership of the singleton and delete it, leaving
    // instance() with a dangling reference.
    QQmlEngine::setObjectOwnership(utils, QQmlEngine::CppOwnership);
    return utils;
}

void UIUtils::showSnackBar(const QString& title, const QString& message, const QString& icon, int seconds, bool error) {
    emit instance().snackBarRequested(title, message, icon, seconds, error);
}

void UIUtils::showClipboardCountdown(const QString& title, const QString& icon) {
    emit instance().clipboardCountdownRequested(title, icon);
}

void UIUtils::showError(const QString& title, const QString& message) {
    showSnackBar(title, message, Icons::error(), 4, true);
}

void UIUtils::showSimpleDialog(const QString& title, const QString& body) {
    emit instance().simpleDialogRequested(title, body);
}

void UIUtils::showProblem(const QString& title, const QString& sentence, const QString& detail,
                          const QString& actionText, const QString& actionRoute, const QVariantMap& actionParameters) {
    emit instance().problemDialogRequested(title, sentence, detail, actionText, actionRoute, actionParameters);
}

// Without a box, or with a recovery that found nothing, it returns silently; otherwise the title
// depends on whether items may have been lost.
void UIUtils::reportBoxRecovery() {
    Box* box = HiveManager::items();
    if (!box) {
        return;
    }
    const BoxRecovery recovery = box->takeRecovery();
    if (!recovery.found()) {
        return;
    }
    showSimpleDialog(recovery.mayHaveLostItems() ? QStringLiteral("Damaged vault file")
                                                 : QStringLiteral("Vault file repaired"),
                     recovery.message(box->filePath()));
}
