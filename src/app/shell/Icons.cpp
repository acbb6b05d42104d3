/*
 * Supplies QML with a single Icons object and finds the glyph for a category name in a table
 * filled on the first lookup.
 */
#include "Icons.h"

#include <QHash>

Icons* Icons::create(QQmlEngine*, QJSEngine*) {
    static Icons* icons = new Icons();
    // Keeps the QML engine from deleting the static object, which a later create() call would hand
    // out again.
    QQmlEngine::setObjectOwnership(icons, QQmlEngine::CppOwnership);
    return icons;
}

QString Icons::category(const QString& name) {
    // Keys are compared exactly, including case: "login" gives desktop(), while "Login" is not
    // found.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("cryptoWallet"), wallet()},
        {QStringLiteral("login"), desktop()},
        {QStringLiteral("password"), fingerprint()},
        {QStringLiteral("identity"), idBadge()},
        {QStringLiteral("note"), stickyNote()},
        {QStringLiteral("cashCard"), creditCard()},
        {QStringLiteral("bankAccount"), landmark()},
        {QStringLiteral("medicalRecord"), notesMedical()},
        {QStringLiteral("passport"), passport()},
        {QStringLiteral("server"), server()},
        {QStringLiteral("softwareLicense"), laptopCode()},
        {QStringLiteral("apiCredential"), memory()},
        {QStringLiteral("database"), database()},
        {QStringLiteral("driversLicense"), car()},
        {QStringLiteral("email"), envelope()},
        {QStringLiteral("membership"), idCard()},
        {QStringLiteral("outdoorLicense"), running()},
        {QStringLiteral("rewardsProgram"), award()},
        {QStringLiteral("socialSecurity"), moneyBill()},
        {QStringLiteral("wirelessRouter"), wifi()},
        {QStringLiteral("encryption"), key()},
    };
    // A name without an entry, the empty one included, gets the error() glyph, so a category added
    // elsewhere shows that until it is listed above.
    return glyphs.value(name, error());
}
