#pragma once

#include <QObject>
#include <QQmlEngine>

// What the root view and every screen read about the application: its name and texts from the configuration,
// the theme mode from the "theme" setting and the translated texts.
class AppController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString shortDescription READ shortDescription CONSTANT)
    Q_PROPERTY(QString logoUrl READ logoUrl CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    // The "sync" setting: cloud sync on.
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY syncEnabledChanged)

public:
    static AppController& instance();
    static AppController* create(QQmlEngine*, QJSEngine*);

    QString name() const;
    QString shortDescription() const;
    QString logoUrl() const;
    // The package's version, "+" and its build number (1.2.0+42): what the welcome and about screens show.
    static QString appVersion();
    QString termsUrl() const;
    QString privacyUrl() const;
    // "system", "light" or "dark".
    QString theme() const;
    bool syncEnabled() const;

    // The translation of a key in the language in force.
    Q_INVOKABLE QString text(const QString& key) const;

    // Re-reads the settings after a (re)start of the services.
    void refresh();
    // Follows one changed setting.
    void onSettingChanged(const QString& key);

signals:
    void themeChanged();
    void syncEnabledChanged();

private:
    AppController() = default;
};
