#pragma once

#include "AppPages.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QQmlEngine>
#include <QSize>
#include <QVariant>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

// Named navigation over the one StackView of the root view: every screen is reached by its route name, "/" passes
// the guard first, unknown names land on "/unknown", and a route can be awaited for the result it closes with.
// The QML side only performs the stack operations this object asks for.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentRouteChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY currentRouteChanged)
    Q_PROPERTY(QString screenAhead READ screenAhead NOTIFY currentRouteChanged)

public:
    static Router& instance();
    static Router* create(QQmlEngine*, QJSEngine*);

    QString currentRoute() const;
    int depth() const { return int(m_stack.size()); }
    bool canGoBack() const { return m_stack.size() > 1; }
    // The parameters of the top route; a screen's controller reads them when it is created.
    QVariantMap parameters() const;
    Q_INVOKABLE QString parameter(const QString& key) const;
    // parameter(), removed from the top route: a secret handed to a screen (a seed phrase, a vault key) then lives
    // only in the controller that takes it, not in the route stack for as long as the screen stays open.
    QString takeParameter(const QString& key);
    Q_INVOKABLE QString titleOf(const QString& route) const;
    // The screen (its component's url) that the next navigation from here most likely shows, for the view to build
    // ahead of need: the vault browser while the unlock screen is the only route, since a right password replaces
    // everything with it. Empty when no screen is that likely.
    QString screenAhead() const;

    Q_INVOKABLE void toNamed(const QString& name, const QVariantMap& parameters = {});
    Q_INVOKABLE void offAndToNamed(const QString& name, const QVariantMap& parameters = {});
    Q_INVOKABLE void offAllNamed(const QString& name, const QVariantMap& parameters = {});
    // Closes the top route (page or dialog) with the result; the root route is never closed.
    Q_INVOKABLE void back(const QVariant& result = {});
    // The root view reports a dialog that closed by itself (Escape, click outside): it closes with no result.
    Q_INVOKABLE void dialogDismissed();

    // Pushes the route and completes with the result it closes with; an empty QVariant when it was left with the
    // back action or removed by a later navigation.
    QCoro::Task<QVariant> toNamedForResult(const QString& name, const QVariantMap& parameters = {});
    // Shows the route as a dialog of the given content size and completes with its result.
    QCoro::Task<QVariant> openDialog(const QString& name, const QVariantMap& parameters, int width, int height);

    // Forgets every route without asking the view; for a fresh start of the application in the same process.
    void reset();

signals:
    void currentRouteChanged();
    void pushRequested(const QString& url, bool fade);
    void replaceRequested(const QString& url, bool fade);
    void replaceAllRequested(const QString& url, bool fade);
    void popRequested();
    void dialogRequested(const QString& url, int width, int height);
    void dialogCloseRequested();
    void routeClosed(quint64 id, const QVariant& result);

private:
    struct Entry {
        QString name;
        QVariantMap parameters;
        quint64 id = 0;
        bool dialog = false;
        // The dialog's content size, which a route opened over it takes too.
        QSize size;
        // Fulfilled with the route's result when it closes.
        std::shared_ptr<QPromise<QVariant>> result;
    };

    Router() = default;
    // Applies the guard and the unknown route: the page that will really open for a requested name.
    const AppPage& resolve(const QString& name) const;
    quint64 pushEntry(const AppPage& page, const QVariantMap& parameters, bool dialog, QSize size = {});
    // Whether the top route is a dialog: a route opened now opens over it as a dialog too, never behind it.
    bool overDialog() const { return !m_stack.empty() && m_stack.back().dialog; }
    // Pushes a dialog entry of the top dialog's size and asks the root view to show it.
    void pushOverDialog(const AppPage& page, const QVariantMap& parameters);
    void closeEntries(size_t keep, const QVariant& result);
    static QCoro::Task<QVariant> awaitClose(QFuture<QVariant> closed);

    std::vector<Entry> m_stack;
    quint64 m_nextId = 1;
};
