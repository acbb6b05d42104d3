#pragma once

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

// Small stateless helpers several screens share: password rules and generator, clipboard, the narrow/wide
// breakpoint and opening a route as a page or a dialog depending on the window's width.
class Utils : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)

public:
    // The one breakpoint between the narrow (phone) and the wide (desktop) layout.
    static constexpr qreal kWideWidth = 800;
    static constexpr int kGeneratedPasswordLength = 15;

    static Utils& instance();
    static Utils* create(QQmlEngine*, QJSEngine*);

    qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);

    // The first failing password rule's message, or an empty text when the password is acceptable.
    Q_INVOKABLE static QString validatePassword(const QString& password);
    // 15 characters drawn uniformly by the system's secure random source from the generator's alphabet.
    Q_INVOKABLE static QString generatePassword();
    static const QString& passwordAlphabet();
    // Text that is not secret (an invitation to share), with the "Copied" notice.
    Q_INVOKABLE static void copyToClipboard(const QString& text);
    // A value of the vault (an item's field, a seed phrase): marked secret for clipboard managers and cleared again
    // after a while (ClipboardGuard), with the "Copied" notice counting down to the clearing.
    Q_INVOKABLE static void copySecret(const QString& text);
    // "5 minutes ago" for a moment in the past; a moment in the future reads "a moment ago".
    Q_INVOKABLE static QString timeAgo(const QDateTime& time);
    // What is wrong with a folder name ("Invalid Folder Name" when empty; a "/", "..", or a control character could
    // change an object key's meaning), else "".
    Q_INVOKABLE static QString validateFolderName(const QString& name);
    // "Invalid Server URL" unless the text is exactly a scheme, a host and a port ("http://127.0.0.1:5001"), else
    // "". A path, even a lone "/", a query or a fragment would be dropped when the address is stored as its three
    // parts, so the user would not get what they typed.
    Q_INVOKABLE static QString validateUri(const QString& text);
    // A width that cannot be compared (NaN) counts as wide.
    static bool isWide(qreal width) { return !(width < kWideWidth); }
    Q_INVOKABLE bool isDrawerExpandable() const { return !isWide(m_windowWidth); }

    // Narrow window: push ("toNamed") or replace ("offAndToNamed") the route. Wide window or another method: the
    // route's screen in a 600 x 900 dialog (800 x 1100 for the "note" category). Completes with the route's result.
    static QCoro::Task<QVariant> adaptiveRouteOpen(const QString& name,
                                                   const QString& method = QStringLiteral("toNamed"),
                                                   const QVariantMap& parameters = {});
    Q_INVOKABLE void openRoute(const QString& name, const QString& method = QStringLiteral("toNamed"),
                               const QVariantMap& parameters = {});

signals:
    void windowWidthChanged();

private:
    Utils() = default;

    qreal m_windowWidth = 1200;
};
