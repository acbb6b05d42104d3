#pragma once

#include <QString>
#include <QStringList>

// Forwards uncaught errors to the crash-report service where the platform has one; on this desktop build the
// service is not supported, so reports are only logged and nothing leaves the device.
class CrashlyticsService {
public:
    // Reports whose summary holds one of these are harmless and never sent.
    static const QStringList& filteredPhrases();
    // False on Linux and Windows.
    static bool isSupported();

    void onInit();
    void record(const QString& summary) const { recordStatic(summary); }
    // Does nothing where the service is not supported; filters, then sends elsewhere. Returns whether it sent.
    static bool recordStatic(const QString& summary);

private:
    void init();
};
