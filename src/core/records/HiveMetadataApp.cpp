/*
 * Describes the running application from what QCoreApplication holds and converts that description
 * to and from JSON. get() fills an empty application name first, because the package name is
 * derived from it. Name, organization domain and version have to be set on QCoreApplication before
 * get() runs, or the fallbacks end up in the record.
 */
#include "HiveMetadataApp.h"

#include "common/JsonFields.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

const QString kDefaultAppName = QStringLiteral("Orvi");
const QString kDefaultBuildNumber = QStringLiteral("1");

// Reverse-domain form, as package names are on the mobile platforms: "orvi.example.com" + "Orvi" gives
// "com.example.orvi.orvi"; without a domain the lower-case application name alone.
QString packageNameFor(const QString& domain, const QString& appName) {
    // Characters other than letters, digits and underscores are dropped, so "My App-2" contributes
    // "myapp2".
    QString name;
    for (const QChar c : appName.toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            name += c;
        }
    }
    // Empty parts are skipped, so an empty domain leaves no parts and the join adds no leading
    // dot.
    QStringList parts = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    std::reverse(parts.begin(), parts.end());
    parts.append(name);
    return parts.join(QLatin1Char('.'));
}

} // namespace

HiveMetadataApp HiveMetadataApp::get() {
    HiveMetadataApp app;
    app.appName = QCoreApplication::applicationName();
    if (app.appName.isEmpty()) {
        app.appName = kDefaultAppName;
    }
    app.packageName = packageNameFor(QCoreApplication::organizationDomain(), app.appName);

    // A version may carry its build number the way package versions do: "1.2.3+45".
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) {
        version = QStringLiteral(ORVI_VERSION);
    }
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    app.version = plus < 0 ? version : version.left(plus);
    // "1.2.3+45" splits into "1.2.3" and "45"; "1.2.3" and "1.2.3+" both leave this empty and get
    // the default below.
    app.buildNumber = plus < 0 ? QString() : version.mid(plus + 1);
    if (app.buildNumber.isEmpty()) {
        app.buildNumber = kDefaultBuildNumber;
    }
    return app;
}

nlohmann::ordered_json HiveMetadataApp::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["appName"] = JsonFields::toUtf8(appName);
    json["packageName"] = JsonFields::toUtf8(packageName);
    json["version"] = JsonFields::toUtf8(version);
    json["buildNumber"] = JsonFields::toUtf8(buildNumber);
    return json;
}

Result<HiveMetadataApp> HiveMetadataApp::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "app");
    HiveMetadataApp app;
    app.appName = fields.text("appName");
    app.packageName = fields.text("packageName");
    app.version = fields.text("version");
    app.buildNumber = fields.text("buildNumber");
    // One check covers the reads above, since JsonFields keeps the first error and returns empty
    // texts after it.
    if (fields.failed()) {
        return Result<HiveMetadataApp>::fail(fields.error());
    }
    return app;
}
