/*
 * Fills the about screen from one copy of the general configuration, taken in the constructor and
 * read by the menus, the links and the invitation alike. Each menu row carries its target address
 * as the entry's key. A chosen row comes back through openEntry, which reads that key and passes
 * it to openUrl; openAppLink picks an address by name and ends in the same call. Changing how
 * addresses are opened therefore means changing openUrl alone.
 */
#include "AboutScreenController.h"

#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "shared/MenuEntry.h"
#include "shell/AppController.h"
#include "shell/Icons.h"
#include "shell/Utils.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// With no ConfigService registered the built-in values stand in, so the controller can be
// constructed before or without the start-up sequence.
ConfigGeneral currentGeneral() {
    const ConfigService* config = ServiceRegistry::global().find<ConfigService>();
    return config ? config->general() : ConfigGeneral::builtIn();
}

// The address doubles as the row's key, so openEntry needs no lookup table. The callers pass brand
// as true for the social networks, GitHub and the store pages, and false for Website, Privacy and
// Email.
QVariant linkEntry(const QString& title, const QString& glyph, const QString& url, bool brand) {
    MenuEntry entry;
    entry.key = url;
    entry.title = title;
    entry.icon = glyph;
    entry.brand = brand;
    return entry.toVariant();
}

} // namespace

// m_general is set once here: the properties read from it are declared CONSTANT, so QML would not
// notice a later change.
AboutScreenController::AboutScreenController(QObject* parent) : ScreenController(parent), m_general(currentGeneral()) {
    onInit();
}

// Runs inside the constructor, before anything outside can connect to the signal, so a binding
// gets the version from its first read.
void AboutScreenController::onInit() {
    m_appVersion = AppController::appVersion();
    emit packageInfoChanged();
}

// The %20 is a space already percent-encoded, because openUrl parses the result as a URL: "help"
// and "App" give "mailto:help?subject=App%20Support".
QString AboutScreenController::supportMail(const QString& address, const QString& name) {
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + name + QStringLiteral("%20Support");
}

QVariantList AboutScreenController::communityMenuItems() const {
    const ConfigGeneralApp& app = m_general.app;
    return {
        linkEntry(QStringLiteral("Discord"), Icons::discord(), app.links.discord, true),
        linkEntry(QStringLiteral("Telegram"), Icons::telegram(), app.links.telegram, true),
        linkEntry(QStringLiteral("Twitter"), Icons::twitter(), app.links.twitter, true),
        linkEntry(QStringLiteral("Facebook"), Icons::facebook(), app.links.facebook, true),
        linkEntry(QStringLiteral("Instagram"), Icons::instagram(), app.links.instagram, true),
        linkEntry(QStringLiteral("Email"), Icons::envelope(), supportMail(app.emails.support, app.name), false),
    };
}

// Same row format as the community menu, but the e-mail subject here carries the developer's name
// instead of the application's.
QVariantList AboutScreenController::developerMenuItems() const {
    const ConfigGeneralDeveloper& developer = m_general.developer;
    return {
        linkEntry(QStringLiteral("Website"), Icons::link(), developer.links.website, false),
        linkEntry(QStringLiteral("Twitter"), Icons::twitter(), developer.links.twitter, true),
        linkEntry(QStringLiteral("LinkedIn"), Icons::linkedin(), developer.links.linkedin, true),
        linkEntry(QStringLiteral("Facebook"), Icons::facebook(), developer.links.facebook, true),
        linkEntry(QStringLiteral("Instagram"), Icons::instagram(), developer.links.instagram, true),
        linkEntry(QStringLiteral("GitHub"), Icons::github(), developer.links.github, true),
        linkEntry(QStringLiteral("Privacy"), Icons::userShield(), developer.links.privacy, false),
        linkEntry(QStringLiteral("App Store Page"), Icons::appStore(), developer.links.store.apple, true),
        linkEntry(QStringLiteral("Google Play Page"), Icons::googlePlay(), developer.links.store.google, true),
        linkEntry(QStringLiteral("Email"), Icons::envelope(), supportMail(developer.emails.support, developer.name),
                  false),
    };
}

void AboutScreenController::openUrl(const QString& url) const {
    QDesktopServices::openUrl(QUrl(url));
}

// Names are matched exactly, case included; an unknown one yields an empty address, which is still
// handed to openUrl.
void AboutScreenController::openAppLink(const QString& name) const {
    const ConfigGeneralAppLinks& links = m_general.app.links;
    const QString url = name == QStringLiteral("website")   ? links.website
                        : name == QStringLiteral("roadmap") ? links.roadmap
                        : name == QStringLiteral("privacy") ? links.privacy
                        : name == QStringLiteral("terms")   ? links.terms
                                                            : QString();
    openUrl(url);
}

void AboutScreenController::openEntry(const QVariant& entry) const {
    openUrl(MenuEntry::from(entry).key.toString());
}

void AboutScreenController::inviteFriend() const {
    Utils::copyToClipboard(m_general.app.shareText);
}

// Only signals the request; showing the licence page is left to whoever handles it.
void AboutScreenController::showLicenses() {
    emit licensesRequested();
}
