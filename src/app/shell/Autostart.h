#pragma once

#include "common/Result.h"

#include <QString>

// The desktop's autostart entry for the application ($XDG_CONFIG_HOME/autostart/io.orvi.Orvi.desktop): written when
// the user asks for a start at login, removed when they no longer do. An entry of that name that we did not write (the
// user's own, or a package's) is never replaced nor removed.
class Autostart {
public:
    Autostart() = delete;

    static inline const QString kFileName = QStringLiteral("io.orvi.Orvi.desktop");
    // The line that tells our entry from any other of the same name.
    static inline const QString kMarker = QStringLiteral("X-Orvi-Autostart=true");

    static QString entryPath();
    // Whether the entry there was written by us.
    static bool isOurs();
    // Writes (atomically) or removes our entry; program is the executable the entry starts.
    [[nodiscard]] static Result<void> apply(bool on, const QString& program);
    // The entry's text for that executable, quoted as desktop entries want it.
    static QByteArray entryText(const QString& program);
};
