#pragma once

#include "shell/ScreenController.h"

// The welcome screen: the application's texts and version, and the two ways into a vault.
class WelcomeScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

public:
    explicit WelcomeScreenController(QObject* parent = nullptr) : ScreenController(parent) {}

    // The package's version, "+" and its build number.
    QString appVersion() const;

    Q_INVOKABLE void createVault();
    Q_INVOKABLE void importVault();
    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void openPrivacy();
};
