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
    // After the vault's box opened: tells the user in a dialog what its recovery found and did, once.
    static void reportBoxRecovery();

signals:
    void snackBarRequested(const QString& title, const QString& message, const QString& icon, int seconds, bool error);
    void clipboardCountdownRequested(const QString& title, const QString& icon);
    void simpleDialogRequested(const QString& title, const QString& body);

private:
    UIUtils() = default;
};
