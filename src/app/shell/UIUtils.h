#pragma once

#include "Icons.h"

#include <QObject>
#include <QQmlEngine>

// The two user-message helpers: a transient snack bar and a simple alert dialog; the root view shows them.
class UIUtils : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr int kDefaultSeconds = 7;

    static UIUtils& instance();
    static UIUtils* create(QQmlEngine*, QJSEngine*);

    static void showSnackBar(const QString& title, const QString& message, const QString& icon = Icons::info(),
                             int seconds = kDefaultSeconds, bool error = false);
    // The "Copied" notice of a secret: its message counts down to the clipboard's clearing (ClipboardGuard), and it
    // stays until then unless the user dismisses it or another notice takes its place.
    static void showClipboardCountdown(const QString& title, const QString& icon);
    static void showError(const QString& title, const QString& message);
    static void showSimpleDialog(const QString& title, const QString& body);
    // A failure told in a sentence, with the technical text behind a "Details" toggle, and optionally a button that
    // opens the route where it can be mended (its parameters given).
    static void showProblem(const QString& title, const QString& sentence, const QString& detail,
                            const QString& actionText = {}, const QString& actionRoute = {},
                            const QVariantMap& actionParameters = {});
    // After the vault's box opened: tells the user in a dialog what its recovery found and did, once.
    static void reportBoxRecovery();

signals:
    void snackBarRequested(const QString& title, const QString& message, const QString& icon, int seconds, bool error);
    void clipboardCountdownRequested(const QString& title, const QString& icon);
    void simpleDialogRequested(const QString& title, const QString& body);
    void problemDialogRequested(const QString& title, const QString& sentence, const QString& detail,
                                const QString& actionText, const QString& actionRoute,
                                const QVariantMap& actionParameters);

private:
    UIUtils() = default;
};
