#include "BoxRecovery.h"

namespace {

QString byteCount(quint64 bytes) {
    return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

QString BoxRecovery::whereDamaged(const std::vector<DamagedRange>& damaged) {
    quint64 total = 0;
    for (const DamagedRange& range : damaged) {
        total += range.length;
    }
    if (damaged.size() == 1) {
        return QStringLiteral("%1 at offset %2").arg(byteCount(total)).arg(damaged.front().offset);
    }
    return QStringLiteral("%1 in %2 places (the first at offset %3)")
        .arg(byteCount(total))
        .arg(damaged.size())
        .arg(damaged.front().offset);
}

QString BoxRecovery::message(const QString& filePath) const {
    const QString mended =
        mendedFrames == 1
            ? QStringLiteral("1 item whose frame length was damaged was read whole.")
            : QStringLiteral("%1 items whose frame lengths were damaged were read whole.").arg(mendedFrames);
    QString text;
    if (mayHaveLostItems()) {
        text = keptCopy.isEmpty()
                   ? QStringLiteral("The box file %1 is damaged: %2 hold no readable item, so items may be missing.")
                         .arg(filePath, whereDamaged(damaged))
                   : QStringLiteral("The box file %1 was damaged: %2 held no readable item, and any item stored there "
                                    "is missing from the vault now.")
                         .arg(filePath, whereDamaged(damaged));
    } else {
        text = QStringLiteral("The box file %1 %2 damaged, but no item was lost.")
                   .arg(filePath, keptCopy.isEmpty() ? QStringLiteral("is") : QStringLiteral("was"));
    }
    if (mendedFrames > 0) {
        text += QLatin1Char(' ') + mended;
    }
    if (keptCopy.isEmpty()) {
        text += QStringLiteral(" The file was left as it is; opening the vault to change it repairs the file and "
                               "keeps a copy of it as found.");
    } else {
        text += QStringLiteral(" The file as it was found is kept in %1.").arg(keptCopy);
    }
    return text;
}
