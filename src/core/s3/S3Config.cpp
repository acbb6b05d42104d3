/*
 * Finds the region from the settings' text alone, without a request: the endpoint is parsed as a
 * URL, its host is split at the dots, and the label before the AWS domain counts only if it looks
 * like a region.
 */
#include "S3Config.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

QString S3Config::regionFor(const QString& endpoint, const QString& region) {
    const QString given = region.trimmed();
    if (!given.isEmpty()) {
        return given;
    }
    const QString defaultRegion = QStringLiteral("us-east-1");
    const QString text = endpoint.trimmed();
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text);
    QStringList labels = url.host().toLower().split(QLatin1Char('.'));
    // What comes before "amazonaws.com" (or "amazonaws.com.cn"): the region is the label nearest to it.
    const qsizetype aws = labels.lastIndexOf(QStringLiteral("amazonaws"));
    const QStringList domain = labels.mid(aws + 1);
    if (aws < 1 || (domain != QStringList{QStringLiteral("com")} &&
                    domain != QStringList{QStringLiteral("com"), QStringLiteral("cn")})) {
        return defaultRegion;
    }
    static const QRegularExpression regionName(QStringLiteral("^[a-z]{2}(-[a-z]+)+-\\d+$"));
    // "s3.amazonaws.com" gives "s3" here, which fails the pattern below and ends as the default.
    QString nearest = labels.at(aws - 1);
    // The older dash form: "s3-eu-west-2", "s3-fips-us-gov-west-1".
    for (const QString& prefix : {QStringLiteral("s3-fips-"), QStringLiteral("s3-")}) {
        // The longer prefix is tried first: taking only "s3-" off "s3-fips-us-gov-west-1" would
        // leave "fips-us-gov-west-1", which the pattern refuses.
        if (nearest.startsWith(prefix)) {
            nearest = nearest.mid(prefix.size());
            break;
        }
    }
    return regionName.match(nearest).hasMatch() ? nearest : defaultRegion;
}
