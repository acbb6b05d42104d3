/*
 * One fixed table drives both the component list and the text lookup: QML receives the ids from
 * components() and gives one back to licenseText(), which reads the matching resource file. The
 * rights notice is built separately from the configuration and the clock.
 */
#include "LicensesScreenController.h"

#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"

#include <QDate>
#include <QFile>

#include <algorithm>
#include <array>

namespace {

// The id is both the key QML hands back and the base name of the text file, so "zlib" needs a
// zlib.txt under assets/licenses/. The fields are read as Latin-1, so keep them to that character
// set.
struct Component {
    const char* id;
    const char* name;
    const char* license;
};

// The texts under assets/licenses/ come from the Debian packages' copyright files and the npm package's LICENSE.
constexpr std::array kComponents{
    Component{"qt6", "Qt 6", "LGPL-3.0-only / GPL-2.0-or-later / GPL-3.0-only"},
    Component{"botan2", "Botan 2", "BSD-2-Clause"},
    Component{"libsecp256k1", "libsecp256k1", "MIT"},
    Component{"libzip", "libzip", "BSD-3-Clause"},
    Component{"zlib", "zlib", "Zlib"},
    Component{"qcoro", "QCoro", "MIT"},
    Component{"nlohmann_json", "nlohmann_json", "MIT"},
    Component{"line_awesome", "Line Awesome (icon font)", "MIT or Good Boy License"},
};

} // namespace

QVariantList LicensesScreenController::components() {
    QVariantList list;
    for (const Component& component : kComponents) {
        list << QVariantMap{{QStringLiteral("id"), QString::fromLatin1(component.id)},
                            {QStringLiteral("name"), QString::fromLatin1(component.name)},
                            {QStringLiteral("license"), QString::fromLatin1(component.license)}};
    }
    return list;
}

QString LicensesScreenController::rightsNotice() {
    const ConfigService* config = ServiceRegistry::global().find<ConfigService>();
    const ConfigGeneral general = config ? config->general() : ConfigGeneral::builtIn();
    return QStringLiteral("%1 \u00a9 %2 %3. All rights reserved.")
        .arg(general.app.name)
        .arg(QDate::currentDate().year())
        .arg(general.developer.name);
}

QString LicensesScreenController::licenseText(const QString& id) {
    // The id comes from QML and becomes part of a path, so only ids in the table get that far;
    // "../zlib" returns empty without opening a file.
    const bool known = std::any_of(kComponents.begin(), kComponents.end(),
                                   [&](const Component& component) { return id == QLatin1String(component.id); });
    if (!known) {
        return {};
    }
    QFile file(QStringLiteral(":/assets/licenses/") + id + QStringLiteral(".txt"));
    // A listed component whose text file cannot be opened also gives an empty string, just like an
    // unknown id.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}
