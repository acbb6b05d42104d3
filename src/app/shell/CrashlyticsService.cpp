#include "CrashlyticsService.h"

#include "common/Console.h"

namespace {
const Console console(QStringLiteral("CrashlyticsService"));
}

const QStringList& CrashlyticsService::filteredPhrases() {
    static const QStringList phrases{QStringLiteral("Box may be corrupted")};
    return phrases;
}

bool CrashlyticsService::isSupported() {
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
    return false;
#else
    return true;
#endif
}

void CrashlyticsService::onInit() {
    init();
    console.info(QStringLiteral("onInit"));
}

void CrashlyticsService::init() {
    if (!isSupported()) {
        console.warning(QStringLiteral("Not Supported"));
        return;
    }
    // Platforms with a crash-report service would switch collection on here; this build ships none.
}

bool CrashlyticsService::recordStatic(const QString& summary) {
    if (!isSupported()) {
        return false;
    }
    for (const QString& phrase : filteredPhrases()) {
        if (summary.contains(phrase)) {
            console.error(QStringLiteral("FILTERED: ") + summary);
            return false;
        }
    }
    // No crash-report service is linked into this build, so there is nothing to send to.
    return false;
}
