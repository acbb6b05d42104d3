/*
 * Gives QML one object for the application's texts and settings, looking up the service behind a
 * value on each call instead of keeping a copy. Where that service is not registered, the getter
 * returns a fixed fallback. Since theme and syncEnabled are read live, bindings learn of a change
 * only through refresh() or onSettingChanged().
 */
#include "AppController.h"

#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "i18n/Translations.h"
#include "settings/PersistenceService.h"

namespace {

// Desktop builds carry no separate build number; the first build of each version is 1.
constexpr const char* kBuildNumber = "1";

// Null while no ConfigService is registered. The result points into the service's own
// configuration, so callers read it at once and don't store it.
const ConfigGeneralApp* appConfig() {
    const ConfigService* config = ServiceRegistry::global().find<ConfigService>();
    return config ? &config->general().app : nullptr;
}

} // namespace

AppController& AppController::instance() {
    // Created on first use and never deleted, so it is not torn down with the other statics at
    // exit.
    static AppController* controller = new AppController();
    return *controller;
}

AppController* AppController::create(QQmlEngine*, QJSEngine*) {
    AppController* controller = &instance();
    // The object has no parent, so without this the QML engine could delete it and leave
    // instance() returning a dangling reference.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

QString AppController::name() const {
    const ConfigGeneralApp* app = appConfig();
    return app ? app->name : QStringLiteral("Orvi");
}

QString AppController::shortDescription() const {
    const ConfigGeneralApp* app = appConfig();
    return app ? app->shortDescription : QString();
}

QString AppController::logoUrl() const {
    const ConfigGeneralApp* app = appConfig();
    return app ? app->image : QString();
}

QString AppController::appVersion() {
    // ORVI_VERSION must be a string literal, as it is joined to "+" at compile time: "1.2.0" gives
    // "1.2.0+1".
    return QStringLiteral(ORVI_VERSION "+") + QString::fromLatin1(kBuildNumber);
}

QString AppController::termsUrl() const {
    const ConfigGeneralApp* app = appConfig();
    return app ? app->links.terms : QString();
}

QString AppController::privacyUrl() const {
    const ConfigGeneralApp* app = appConfig();
    return app ? app->links.privacy : QString();
}

QString AppController::theme() const {
    const PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    return settings ? settings->theme.get() : QStringLiteral("system");
}

bool AppController::syncEnabled() const {
    const PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    return settings ? settings->sync.get() : true;
}

QString AppController::text(const QString& key) const {
    return Translations::lookup(key);
}

void AppController::refresh() {
    emit themeChanged();
    emit syncEnabledChanged();
}

// Keys other than these two are ignored; a new property backed by a setting needs its own branch
// here and a signal in refresh().
void AppController::onSettingChanged(const QString& key) {
    if (key == QStringLiteral("theme")) {
        emit themeChanged();
    } else if (key == QStringLiteral("sync")) {
        emit syncEnabledChanged();
    }
}
