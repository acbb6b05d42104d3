/*
 * Remembers the route it stands in for when constructed, and leaves by going back or, failing
 * that, to "/".
 */
#include "ComingSoonScreenController.h"

#include "shell/AuthenticationMiddleware.h"
#include "shell/Router.h"

ComingSoonScreenController::ComingSoonScreenController(QObject* parent)
    : ScreenController(parent), m_route(Router::instance().currentRoute()),
      m_title(Router::instance().titleOf(m_route)) {}

void ComingSoonScreenController::leave() {
    Router& router = Router::instance();
    if (m_route == QStringLiteral("/syncing")) {
        // Set before navigating, so the flag is already in place when the route changes.
        AuthenticationMiddleware::ignoreSync = true;
        router.offAllNamed(QStringLiteral("/"));
        return;
    }
    if (router.canGoBack()) {
        router.back();
        return;
    }
    router.offAllNamed(QStringLiteral("/"));
}
