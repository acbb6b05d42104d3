/*
 * Checks the vault's passwords in two commands that open the box read-only. One prints a JSON
 * object per finding and then a summary; the other compares password digests with a local file or
 * an online range service and prints tab-separated hits. Results go to the output stream, while
 * the breach scan's notes go to the error stream, so a script can read the results alone.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "box/Box.h"
#include "breach/BreachScan.h"
#include "breach/PwnedRangeClient.h"
#include "health/HealthCheck.h"
#include "settings/PersistenceService.h"

#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

using CliSupport::fail;
using CliSupport::runToCompletion;
using CliSupport::toStd;

namespace {

// A title or label on one tab-separated line: its own tabs and line breaks would split it.
std::string cell(const QString& text) {
    // Works on a copy and swaps each such character for one space, so "a\r\nb" becomes "a" and "b"
    // with two spaces between them.
    QString flat = text;
    for (QChar& c : flat) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return toStd(flat);
}

// The ordered JSON type keeps the keys in the order they are set. Each finding has the first four
// keys; the rest depend on its kind, so a reader must look at "finding" first.
nlohmann::ordered_json findingJson(const HealthFinding& finding) {
    nlohmann::ordered_json line;
    line["finding"] = toStd(HealthFinding::kindName(finding.kind));
    line["identifier"] = toStd(finding.item->identifier);
    line["title"] = toStd(finding.item->title);
    line["field"] = toStd(finding.field);
    switch (finding.kind) {
    case HealthFinding::Kind::weak:
        line["strength"] = toStd(PasswordStrength::name(finding.strength.band));
        // Rounded to one decimal: 41.27 becomes 412.7, then 413, then 41.3.
        line["bits"] = std::round(finding.strength.bits * 10) / 10;
        break;
    case HealthFinding::Kind::reused:
        line["group"] = finding.group;
        line["items"] = finding.sharedBy;
        break;
    case HealthFinding::Kind::old:
        line["changed"] = toStd(VaultPasswords::changedTime(*finding.item).toString(Qt::ISODate));
        line["days"] = finding.ageDays;
        break;
    }
    return line;
}

} // namespace

// Findings do not make the command fail: a vault full of weak passwords still returns success.
Result<void> CliCommands::health(const QStringList&) {
    auto box = openVault(BoxAccess::readOnly);
    if (!box) {
        return box.failure();
    }
    const HealthReport report = HealthCheck::run(box.value()->values(), QDateTime::currentDateTimeUtc());
    for (const auto kind : {HealthFinding::Kind::weak, HealthFinding::Kind::reused, HealthFinding::Kind::old}) {
        for (const HealthFinding& finding : report.findings(kind)) {
            m_out << findingJson(finding).dump() << "\n";
        }
    }
    // The summary is the last line and is printed even without findings. It has no "finding" key,
    // which sets it apart from the lines before it.
    nlohmann::ordered_json summary;
    summary["score"] = report.score;
    summary["passwords"] = report.passwords;
    summary["items"] = report.items;
    summary["weak"] = report.weak.size();
    summary["reused"] = report.reused.size();
    summary["old"] = report.old.size();
    m_out << summary.dump() << "\n";
    return Result<void>::success();
}

Result<void> CliCommands::breach(const QStringList& operands) {
    QStringList rest = operands;
    const bool online = takeFlag(rest, QStringLiteral("--online"));
    const bool file = takeFlag(rest, QStringLiteral("--file"));
    // The flags are equal when both or neither are given, and both cases are refused. After they
    // are taken out, --file must leave exactly one operand, the path, and --online none.
    if (online == file || rest.size() != (file ? 1 : 0)) {
        m_usageError = true;
        return fail(QStringLiteral("breach takes either --file FILE or --online. See --help."));
    }
    // A file that cannot be searched is refused before the password is asked for.
    std::optional<PwnedFile> corpus;
    if (file) {
        auto opened = PwnedFile::open(rest.first());
        if (!opened) {
            return opened.failure();
        }
        corpus.emplace(std::move(opened).value());
    }
    auto box = openVault(BoxAccess::readOnly);
    if (!box) {
        return box.failure();
    }
    const std::vector<PasswordDigest> passwords = BreachScan::digests(box.value()->values());
    // A placeholder that both branches below overwrite.
    Result<BreachReport> report = Result<BreachReport>::fail(QString());
    QString base;
    if (corpus) {
        report = BreachScan::inFile(*corpus, passwords);
    } else {
        const PersistenceService settings; // read without the start-up step, which would write
        // The network manager and client must live until the scan has run to its end, and both go
        // with this block. The base address is therefore copied out for the note printed later.
        QNetworkAccessManager network;
        PwnedRangeClient client(&network, settings.breachRangeUrl.get());
        base = client.base();
        report = runToCompletion(BreachScan::online(client, passwords));
    }
    if (!report) {
        return report.failure();
    }
    for (const BreachFinding& finding : report.value().breached) {
        m_out << cell(finding.item->title) << '\t' << cell(finding.field) << '\t' << finding.count << "\n";
    }
    if (!corpus) {
        m_err << "orvi-cli: sent the first 5 hex digits of the SHA-1 of the vault's passwords to " << toStd(base)
              << ", " << report.value().lookups << " range(s); nothing else.\n";
    }
    m_err << "orvi-cli: " << report.value().breached.size() << " of " << report.value().passwords
          << " password(s) found in breaches.\n";
    // A hit is no failure: the command returns success and this flag carries the result to the
    // exit status. A scan that fails returns earlier and leaves it unset.
    m_breachFound = !report.value().breached.empty();
    return Result<void>::success();
}
