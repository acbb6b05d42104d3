#pragma once

#include "shell/ScreenController.h"

#include <QVariantList>

// The licence page: every third-party component the application ships or links, each with its licence text, and the
// application's own rights notice.
class LicensesScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList components READ components CONSTANT)
    Q_PROPERTY(QString rightsNotice READ rightsNotice CONSTANT)

public:
    explicit LicensesScreenController(QObject* parent = nullptr) : ScreenController(parent) {}

    // One map per component: "id", "name" and "license" (the licence's short name), in display order.
    static QVariantList components();
    // The application's name, the current year and the developer's name; the year is read from the clock, so the
    // notice never goes stale.
    static QString rightsNotice();
    // The licence text of a component by its id, as shipped in the resources; empty for an unknown id.
    Q_INVOKABLE static QString licenseText(const QString& id);
};
