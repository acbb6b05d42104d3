/*
 * Presents the state of BrowserIntegration to the view and passes the user's actions back to it.
 * The service stays the source of truth: its change signals are relayed or lead to reload(), which
 * rebuilds the rows that the view reads. The service pointer can be null, so the methods either
 * test it or rely on an empty extension folder, which is what its absence yields.
 */
#include "BrowserScreenController.h"

#include "common/RelativeTime.h"
#include "common/ServiceRegistry.h"
#include "shell/BrowserIntegration.h"
#include "shell/Icons.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace {

const QString kManifest = QStringLiteral("manifest.json");

// The time is converted to local before its date is taken: a pairing at 23:30 UTC on January 1
// reads "January 2" one hour east of UTC. The fixed locale keeps the month name in English, like
// the text around it.
QString paired(const QDateTime& time) {
    static const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Paired ") + kLocale.toString(time.toLocalTime().date(), QStringLiteral("MMMM d, yyyy"));
}

} // namespace

BrowserScreenController::BrowserScreenController(QObject* parent)
    : ScreenController(parent), m_service(ServiceRegistry::global().find<BrowserIntegration>()) {
    if (m_service) {
        connect(m_service, &BrowserIntegration::enabledChanged, this, &BrowserScreenController::enabledChanged);
        connect(m_service, &BrowserIntegration::pairedBrowsersChanged, this, &BrowserScreenController::reload);
    }
    // The signals report later changes only, so the first rows and the first status come from this
    // call.
    reload();
}

bool BrowserScreenController::enabled() const {
    return m_service && m_service->enabled();
}

QString BrowserScreenController::extensionFolder() const {
    return m_service ? m_service->extensionFolder() : QString();
}

QString BrowserScreenController::extensionManifest() const {
    const QString folder = extensionFolder();
    // An empty folder must stay empty here, because joining the file name to it would give a path
    // relative to the working directory.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kManifest);
}

// Reports the first problem found, the extension before the helper, so with both missing the user
// reads about the extension only.
QString BrowserScreenController::installProblem() const {
    const QString folder = extensionFolder();
    if (folder.isEmpty() || !QFileInfo(QDir(folder).filePath(kManifest)).isFile()) {
        return QStringLiteral("The extension is missing from %1. Reinstall Orvi to bring it back.")
            .arg(folder.isEmpty() ? QStringLiteral("this installation") : folder);
    }
    // The service can be used without a test here: a null one gives an empty folder, and that has
    // already returned above.
    const QString host = m_service->hostPath();
    const QFileInfo hostFile(host);
    // A helper that exists but lacks the execute permission is reported as missing too.
    if (host.isEmpty() || !hostFile.isFile() || !hostFile.isExecutable()) {
        return QStringLiteral("The browser's helper orvi-browser-host is missing from %1. Reinstall Orvi to bring it "
                              "back.")
            .arg(host.isEmpty() ? QStringLiteral("this installation") : hostFile.absolutePath());
    }
    return {};
}

void BrowserScreenController::setEnabled(bool on) {
    if (!m_service || on == m_service->enabled()) {
        return;
    }
    m_service->setEnabled(on);
    // The service may have refused (its manifests could not be written): the switch goes back to what it holds.
    emit enabledChanged();
}

void BrowserScreenController::revoke(const QString& pairId) {
    if (!m_service) {
        return;
    }
    // The row is looked up first because the notice needs the browser's name. An id that is not
    // among the rows is ignored, with no call to the service and no notice.
    const auto shown = std::find_if(m_browsers.cbegin(), m_browsers.cend(), [&](const QVariant& browser) {
        return browser.toMap().value(QStringLiteral("pairId")).toString() == pairId;
    });
    if (shown == m_browsers.cend()) {
        return;
    }
    // The name is copied before the service is called: if the service announces the change during
    // that call, reload() replaces m_browsers and the iterator is no longer valid.
    const QString name = shown->toMap().value(QStringLiteral("name")).toString();
    m_service->revoke(pairId);
    UIUtils::showSnackBar(QStringLiteral("Browser Revoked"),
                          name + QStringLiteral(" can no longer ask Orvi for logins. Pair it again to use it."),
                          Icons::unlink());
}

void BrowserScreenController::copyFolder() const {
    if (const QString folder = extensionFolder(); !folder.isEmpty()) {
        Utils::copyToClipboard(folder);
    }
}

void BrowserScreenController::openFolder() const {
    if (const QString folder = extensionFolder(); !folder.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

void BrowserScreenController::reload() {
    QVariantList rows;
    if (m_service) {
        for (const QVariant& browser : m_service->pairedBrowsers()) {
            rows.append(row(browser.toMap()));
        }
    }
    // The rows are replaced before the status and the signal, so whoever reacts to either reads
    // the new list. Without the service the list is empty and so is the status.
    m_browsers = rows;
    setStatus(m_browsers.isEmpty() ? Status::Empty : Status::Success);
    emit browsersChanged();
}

QVariantMap BrowserScreenController::row(const QVariantMap& browser) const {
    const QString name = browser.value(QStringLiteral("name")).toString();
    const QDateTime pairedAt = browser.value(QStringLiteral("pairedAt")).toDateTime();
    const QDateTime lastUsed = browser.value(QStringLiteral("lastUsed")).toDateTime();
    // The name is the browser's program as the host saw it ("chromium", "firefox-esr"): its logo where it has one.
    const QString program = name.toLower();
    const bool firefox = program.contains(QStringLiteral("firefox"));
    // The fragment "chrom" matches both "chromium" and "google-chrome". A name with neither
    // fragment, such as "epiphany", gets the globe and is not marked as a brand.
    const bool chromium = program.contains(QStringLiteral("chrom"));
    // A missing or unreadable time becomes an invalid QDateTime: the pairing text is then empty
    // and the last use reads "Not used yet".
    return {
        {QStringLiteral("pairId"), browser.value(QStringLiteral("pairId")).toString()},
        {QStringLiteral("name"), name},
        {QStringLiteral("glyph"), firefox    ? Icons::firefox()
                                  : chromium ? Icons::chrome()
                                             : Icons::globe()},
        {QStringLiteral("brand"), firefox || chromium},
        {QStringLiteral("paired"), pairedAt.isValid() ? paired(pairedAt) : QString()},
        {QStringLiteral("lastUsed"), lastUsed.isValid() ? QStringLiteral("Last used ") + RelativeTime::ago(lastUsed)
                                                        : QStringLiteral("Not used yet")},
    };
}
