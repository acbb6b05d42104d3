/*
 * Gives the application its name and version and guards event delivery: what a handler throws is
 * caught in notify, logged and passed to CrashlyticsService, and the event loop goes on.
 */
#include "OrviApplication.h"

#include "CrashlyticsService.h"
#include "common/Console.h"

#include <exception>

namespace {

const Console console(QStringLiteral("Main"));

void reportUncaught(const QString& what) {
    console.error(QStringLiteral("UNCAUGHT ERROR"));
    console.error(what);
    CrashlyticsService::recordStatic(what);
}

} // namespace

OrviApplication::OrviApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {
    setApplicationName(QStringLiteral("orvi"));
    setOrganizationName(QStringLiteral("orvi"));
    setApplicationVersion(QStringLiteral(ORVI_VERSION));
}

bool OrviApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QGuiApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportUncaught(QString::fromUtf8(error.what()));
    } catch (...) {
        reportUncaught(QStringLiteral("unknown error"));
    }
    // Reached only after an exception: the event then counts as not handled.
    return false;
}
