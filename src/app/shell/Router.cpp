/*
 * Keeps the stack of open routes and tells the view, by signals, which screens to push, replace,
 * pop or show as dialogs. A navigation call looks up its page, changes the stack and then asks for
 * the screen, so the slots of a push or replace signal already find the new route on top. A
 * guarded page looked up through resolve may be exchanged for the one AuthenticationMiddleware
 * names. Each entry carries a promise that is finished when the entry closes, and the calls that
 * return a task wait on it.
 */
#include "Router.h"

#include "AuthenticationMiddleware.h"
#include "common/Console.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {
const Console console(QStringLiteral("Router"));
}

Router& Router::instance() {
    // Made on first use and not deleted, so it can still be reached while static objects are
    // destroyed at exit.
    static Router* router = new Router();
    return *router;
}

Router* Router::create(QQmlEngine*, QJSEngine*) {
    Router* router = &instance();
    // Without this the QML engine would own the router and delete it while C++ still uses the same
    // pointer.
    QQmlEngine::setObjectOwnership(router, QQmlEngine::CppOwnership);
    return router;
}

QString Router::currentRoute() const {
    return m_stack.empty() ? QString() : m_stack.back().name;
}

QVariantMap Router::parameters() const {
    return m_stack.empty() ? QVariantMap() : m_stack.back().parameters;
}

QString Router::parameter(const QString& key) const {
    return parameters().value(key).toString();
}

QString Router::takeParameter(const QString& key) {
    if (m_stack.empty()) {
        return {};
    }
    // Removes the value from the top entry as it is read, so a second call with the same key gives
    // an empty string.
    return m_stack.back().parameters.take(key).toString();
}

QString Router::titleOf(const QString& route) const {
    const AppPage* page = AppPages::find(route);
    return page ? page->title : AppPages::unknown().title;
}

QString Router::screenAhead() const {
    // Names the main screen only while the unlock page is the single entry; with anything above or
    // below it the result is empty.
    if (m_stack.size() != 1 || m_stack.back().dialog || m_stack.back().name != QStringLiteral("/unlock")) {
        return {};
    }
    const AppPage* main = AppPages::find(AppPages::kMain);
    return main ? main->screenUrl : QString();
}

const AppPage& Router::resolve(const QString& name) const {
    const AppPage* page = AppPages::find(name);
    if (!page) {
        console.warning(QStringLiteral("unknown route: ") + name);
        return AppPages::unknown();
    }
    if (!page->guarded) {
        return *page;
    }
    const QString redirect = AuthenticationMiddleware::redirect();
    if (redirect.isEmpty()) {
        return *page;
    }
    // The target is taken as it is, without asking whether it is guarded too, so a redirect cannot
    // go round in a circle.
    const AppPage* target = AppPages::find(redirect);
    return target ? *target : AppPages::unknown();
}

quint64 Router::pushEntry(const AppPage& page, const QVariantMap& parameters, bool dialog, QSize size) {
    const quint64 id = m_nextId++;
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    m_stack.push_back(Entry{page.name, parameters, id, dialog, size, std::move(promise)});
    return id;
}

void Router::pushOverDialog(const AppPage& page, const QVariantMap& parameters) {
    const QSize size = m_stack.back().size;
    pushEntry(page, parameters, true, size);
    emit dialogRequested(page.screenUrl, size.width(), size.height());
}

void Router::closeEntries(size_t keep, const QVariant& result) {
    while (m_stack.size() > keep) {
        const quint64 id = m_stack.back().id;
        // Copied out because pop_back destroys the entry; this pointer keeps the promise alive
        // until it is finished.
        std::shared_ptr<QPromise<QVariant>> promise = m_stack.back().result;
        m_stack.pop_back();
        // An awaiting coroutine resumes later from the event loop (the future's watcher), never inside this loop
        // over the stack, so it may navigate again safely.
        promise->addResult(result);
        promise->finish();
        emit routeClosed(id, result);
    }
}

void Router::toNamed(const QString& name, const QVariantMap& parameters) {
    const AppPage& page = resolve(name);
    if (overDialog()) {
        // A page pushed behind an open dialog would be out of sight and out of reach (a password prompt, say).
        pushOverDialog(page, parameters);
    } else {
        pushEntry(page, parameters, false);
        emit pushRequested(page.screenUrl, page.transition == RouteTransition::Fade);
    }
    emit currentRouteChanged();
}

void Router::offAndToNamed(const QString& name, const QVariantMap& parameters) {
    if (m_stack.empty()) {
        toNamed(name, parameters);
        return;
    }
    const AppPage& page = resolve(name);
    if (overDialog()) {
        // The dialog's route gives way to the new one, in a dialog of its own size.
        const QSize size = m_stack.back().size;
        // The size had to be read first, as this call removes the entry that holds it.
        closeEntries(m_stack.size() - 1, {});
        emit dialogCloseRequested();
        pushEntry(page, parameters, true, size);
        emit dialogRequested(page.screenUrl, size.width(), size.height());
        emit currentRouteChanged();
        return;
    }
    closeEntries(m_stack.size() - 1, {});
    pushEntry(page, parameters, false);
    emit replaceRequested(page.screenUrl, page.transition == RouteTransition::Fade);
    emit currentRouteChanged();
}

void Router::offAllNamed(const QString& name, const QVariantMap& parameters) {
    // The guard sees the state after the routes below are gone, so resolve only after closing them.
    const auto dialogs = std::count_if(m_stack.cbegin(), m_stack.cend(), [](const Entry& e) { return e.dialog; });
    // With a page and two dialogs open, three entries close here and the loop below then asks for
    // two dialogs to close.
    closeEntries(0, {});
    for (qsizetype i = 0; i < dialogs; ++i) {
        emit dialogCloseRequested();
    }
    const AppPage& page = resolve(name);
    pushEntry(page, parameters, false);
    emit replaceAllRequested(page.screenUrl, page.transition == RouteTransition::Fade);
    emit currentRouteChanged();
}

void Router::back(const QVariant& result) {
    // The last route stays, so the view is not left empty.
    if (m_stack.size() <= 1) {
        return;
    }
    const bool dialog = m_stack.back().dialog;
    closeEntries(m_stack.size() - 1, result);
    if (dialog) {
        emit dialogCloseRequested();
    } else {
        emit popRequested();
    }
    emit currentRouteChanged();
}

void Router::dialogDismissed() {
    // Ignored when the top entry is a page, so a dismissal closes nothing but a dialog.
    if (m_stack.empty() || !m_stack.back().dialog) {
        return;
    }
    closeEntries(m_stack.size() - 1, {});
    emit currentRouteChanged();
}

QCoro::Task<QVariant> Router::awaitClose(QFuture<QVariant> closed) {
    co_return co_await closed;
}

QCoro::Task<QVariant> Router::toNamedForResult(const QString& name, const QVariantMap& parameters) {
    toNamed(name, parameters);
    return awaitClose(m_stack.back().result->future());
}

QCoro::Task<QVariant> Router::openDialog(const QString& name, const QVariantMap& parameters, int width, int height) {
    const AppPage* page = AppPages::find(name);
    if (!page) {
        // Callers only name routes of the table; anything else is a programming error.
        console.error(QStringLiteral("adaptiveRouteOpen: no route ") + name);
        page = &AppPages::unknown();
    }
    pushEntry(*page, parameters, true, QSize(width, height));
    // Taken before the signals go out: a slot that navigates could change the top of the stack.
    QFuture<QVariant> closed = m_stack.back().result->future();
    emit dialogRequested(page->screenUrl, width, height);
    emit currentRouteChanged();
    return awaitClose(closed);
}

void Router::reset() {
    // Tasks still waiting on these routes complete with an empty QVariant.
    closeEntries(0, {});
    emit currentRouteChanged();
}
