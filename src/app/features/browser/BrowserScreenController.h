#pragma once

#include "shell/ScreenController.h"

#include <QPointer>
#include <QString>
#include <QVariantList>

class BrowserIntegration;

// The browser integration screen: the on/off switch, the paired browsers (each revoked on request) and where the
// extension is loaded from. It shows what the application's BrowserIntegration service holds and follows its changes;
// without the service (a start that failed) the screen shows the integration off and changes nothing.
class BrowserScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    // One map per paired browser, in the service's order: pairId, name, glyph, brand (the glyph is a brand logo),
    // paired ("Paired January 2, 2025") and lastUsed ("Last used 5 minutes ago" or "Not used yet").
    Q_PROPERTY(QVariantList browsers READ browsers NOTIFY browsersChanged)
    Q_PROPERTY(int count READ count NOTIFY browsersChanged)
    // The unpacked extension's folder, and its manifest, which Firefox asks for instead of the folder.
    Q_PROPERTY(QString extensionFolder READ extensionFolder CONSTANT)
    Q_PROPERTY(QString extensionManifest READ extensionManifest CONSTANT)
    // What the browser cannot do without, missing from where this installation put it: "" when both are there.
    Q_PROPERTY(QString installProblem READ installProblem CONSTANT)

public:
    explicit BrowserScreenController(QObject* parent = nullptr);

    bool enabled() const;
    QVariantList browsers() const { return m_browsers; }
    int count() const { return int(m_browsers.size()); }
    QString extensionFolder() const;
    QString extensionManifest() const;
    QString installProblem() const;

    // Turns the integration on or off; the switch shows what the service then holds.
    Q_INVOKABLE void setEnabled(bool on);
    // Forgets that browser at once (the screen has asked first); the others keep their pairing.
    Q_INVOKABLE void revoke(const QString& pairId);
    // The folder's path to the clipboard, to paste into the browser's folder chooser. A path, not a secret.
    Q_INVOKABLE void copyFolder() const;
    // The folder in the desktop's file manager.
    Q_INVOKABLE void openFolder() const;

    // Builds the rows again from the service.
    void reload();

signals:
    void enabledChanged();
    void browsersChanged();

private:
    QVariantMap row(const QVariantMap& browser) const;

    QPointer<BrowserIntegration> m_service;
    QVariantList m_browsers;
};
