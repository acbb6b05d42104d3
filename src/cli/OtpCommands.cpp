/*
 * Prints the vault's one-time codes, one line each with title, code and seconds left, or their
 * URIs with --uri. All operands are parsed before the vault is opened, so a mistyped call fails
 * without touching it. An entry that yields no code is reported on the error stream, the rest
 * still print, and the command fails at the end.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "box/HiveManager.h"
#include "otp/OtpCode.h"
#include "otp/OtpFields.h"

#include <QDateTime>

#include <iostream>

using CliSupport::fail;
using CliSupport::toStd;

namespace {

struct OtpOptions {
    bool uris = false;
    // Unset means the clock's present time; a value of 0 is a real time, so it cannot stand for
    // "not given".
    std::optional<qint64> at;
    QString query;
};

// A title is printed between tabs, one code a line: a tab or a line break in it would shift the columns.
QString oneCell(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

} // namespace

Result<void> CliCommands::otp(const QStringList& operands) {
    OtpOptions options;
    bool haveQuery = false;
    for (int i = 0; i < operands.size(); ++i) {
        const QString& operand = operands[i];
        if (operand == QLatin1String("--uri")) {
            options.uris = true;
        } else if (operand == QLatin1String("--at")) {
            bool ok = false;
            // With --at as the last operand there is nothing to convert: ok stays false, and the 0
            // is refused rather than used.
            const qint64 at = i + 1 < operands.size() ? operands[i + 1].toLongLong(&ok) : 0;
            if (!ok || at < 0) {
                m_usageError = true;
                return fail(QStringLiteral("otp --at needs a time in seconds since 1970 (UTC). See --help."));
            }
            options.at = at;
            // Steps over the time just read: in "--at 59 mail", 59 would otherwise become the
            // query and mail be refused.
            ++i;
        } else if (!haveQuery && !operand.startsWith(QLatin1String("--"))) {
            options.query = operand;
            haveQuery = true;
        } else {
            m_usageError = true;
            return fail(QStringLiteral("otp takes --uri, --at UNIX_TIME and at most one QUERY, not \"%1\". See --help.")
                            .arg(operand));
        }
    }
    auto box = openVault(BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    // Read once, so every code and its seconds left refer to the same moment, however long the
    // loop takes.
    const qint64 now = options.at.value_or(QDateTime::currentSecsSinceEpoch());
    int refused = 0;
    for (const OtpFields::Entry& entry : OtpFields::find(box.value()->values())) {
        if (!OtpFields::matches(entry, options.query)) {
            continue;
        }
        const QString title = oneCell(entry.item->title);
        if (options.uris) {
            m_out << toStd(oneCell(entry.uri().trimmed())) << "\n";
            continue;
        }
        auto code = OtpFields::take(*box.value(), entry, now);
        if (!code) {
            m_err << "orvi-cli: " << toStd(title) << ": " << toStd(code.error()) << "\n";
            ++refused;
            continue;
        }
        // An HOTP code follows a counter, not the clock, so its third column is "-".
        const bool counted = entry.otp->kind == OtpUri::Kind::hotp;
        m_out << toStd(title) << "\t" << toStd(code.value()) << "\t"
              << (counted ? std::string("-") : std::to_string(OtpCode::secondsLeft(*entry.otp, now))) << "\n";
    }
    if (refused > 0) {
        return fail(QStringLiteral("%1 one-time code(s) could not be given; the others are printed.").arg(refused));
    }
    return Result<void>::success();
}
