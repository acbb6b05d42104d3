#pragma once

#include "config/ConfigGeneral.h"
#include "shell/ScreenController.h"

#include <QVariantList>

// The about screen: the application's and developer's names, images and links from the general configuration as it
// stood when the screen opened, the package's version, the contact menus, the invitation and the licence page.
class AboutScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY packageInfoChanged)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appImage READ appImage CONSTANT)
    Q_PROPERTY(QString shortDescription READ shortDescription CONSTANT)
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(QString developerName READ developerName CONSTANT)
    Q_PROPERTY(QString developerImage READ developerImage CONSTANT)
    Q_PROPERTY(QVariantList communityMenuItems READ communityMenuItems CONSTANT)
    Q_PROPERTY(QVariantList developerMenuItems READ developerMenuItems CONSTANT)

public:
    explicit AboutScreenController(QObject* parent = nullptr);

    // The package's version, "+" and its build number; empty until the package information has loaded.
    QString appVersion() const { return m_appVersion; }
    QString appName() const { return m_general.app.name; }
    QString appImage() const { return m_general.app.image; }
    QString shortDescription() const { return m_general.app.shortDescription; }
    QString websiteUrl() const { return m_general.app.links.website; }
    QString developerName() const { return m_general.developer.name; }
    QString developerImage() const { return m_general.developer.image; }

    // MenuEntry values whose key is the address the entry opens: Discord, Telegram, Twitter, Facebook, Instagram and
    // the support e-mail of the application.
    QVariantList communityMenuItems() const;
    // The developer's: Website, Twitter, LinkedIn, Facebook, Instagram, GitHub, Privacy, the two store pages, e-mail.
    QVariantList developerMenuItems() const;

    // Hands an address to the desktop's URL handler, as it is: an empty one included.
    Q_INVOKABLE void openUrl(const QString& url) const;
    // The application's own link rows: "website", "roadmap", "privacy" or "terms".
    Q_INVOKABLE void openAppLink(const QString& name) const;
    // A chosen entry of either menu.
    Q_INVOKABLE void openEntry(const QVariant& entry) const;
    // The desktop has no share sheet: the invitation goes to the clipboard, with the "Copied" notice.
    Q_INVOKABLE void inviteFriend() const;
    // The licence page opens inside the about screen, so it works the same in a window-wide page and in a dialog.
    Q_INVOKABLE void showLicenses();

    // "mailto:" + address + "?subject=" + name + "%20Support".
    static QString supportMail(const QString& address, const QString& name);

signals:
    void packageInfoChanged();
    void licensesRequested();

private:
    void onInit();

    ConfigGeneral m_general;
    QString m_appVersion;
};
