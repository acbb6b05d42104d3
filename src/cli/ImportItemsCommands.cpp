/*
 * Brings the items of a file in another format into the vault. The operands are parsed first, then
 * the templates are loaded, the box opened and the source read, and a plan is made against the
 * items already there. A dry run takes the same path up to the plan and stops before the write, so
 * it reports on the same plan a real import would use. One optional progress sink is passed
 * through reading, planning and writing.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "keys/Wallet.h"
#include "migrate/ItemImport.h"
#include "migrate/SourceOpen.h"

#include <QFile>

#include <iostream>
#include <optional>
#include <string>

#include <signal.h>
#include <unistd.h>

using CliSupport::fail;
using CliSupport::toStd;

namespace {

// The templates the items are made from; the CLI registers no configuration otherwise.
Result<void> loadTemplates() {
    auto& registry = ServiceRegistry::global();
    if (!registry.find<ConfigService>()) {
        registry.put<ConfigService>(std::make_shared<ConfigService>());
    }
    // Runs whether the service was just created or found, and its failure ends the import before
    // the box is opened.
    return registry.find<ConfigService>()->populate();
}

// ORVI_TEST_KILL_AFTER_IMPORT_STEP=N makes the process die by SIGKILL right after step N of the write, so a test can
// look at the folder a crash at that instant leaves.
std::function<void(ItemImport::Step)> stopAfterStepForTests() {
    // The flag stays false when the variable is unset or is not an integer, and the write then
    // gets an empty function.
    bool given = false;
    const int step = qEnvironmentVariableIntValue("ORVI_TEST_KILL_AFTER_IMPORT_STEP", &given);
    if (!given) {
        return {};
    }
    return [step](ItemImport::Step done) {
        // The step is compared by its numeric enum value. SIGKILL cannot be caught, so no
        // destructor or buffer flush runs, as in a real crash.
        if (int(done) == step) {
            ::kill(::getpid(), SIGKILL);
        }
    };
}

// One line on a terminal, drawn again in place when its percentage changes: a few hundred writes for the largest file.
class ProgressLine {
public:
    explicit ProgressLine(std::ostream& err) : m_err(err) {}
    // Erases the line on early returns as well, so the stream must outlive this object.
    ~ProgressLine() { clear(); }

    void operator()(const ImportProgress& progress) {
        // Multiplying before dividing keeps the integer result useful: 1 of 3 gives 100 / 3 = 33.
        // A total of zero counts as 0% and avoids a division by zero.
        const int percent = progress.total > 0 ? int(progress.done * 100 / progress.total) : 0;
        // The first call always draws, because the stage starts empty and the percentage at -1. A
        // new stage draws even at an unchanged percentage.
        if (progress.stage == m_stage && percent == m_percent) {
            return;
        }
        m_stage = progress.stage;
        m_percent = percent;
        // The carriage return goes back to the start of the line, and the trailing spaces cover
        // what a longer text left there, as when "reading 100%" gives way to "mapping 0%".
        m_err << "\rimport-items: " << stageName(progress.stage) << " " << percent << "%   " << std::flush;
        m_drawn = true;
    }

    // The report starts on a clean line.
    void clear() {
        if (m_drawn) {
            // The blanks must cover the longest line drawn, which at 100% is 29 characters with
            // its trailing spaces. A longer stage name has to stay within the 40.
            m_err << "\r" << std::string(40, ' ') << "\r" << std::flush;
            m_drawn = false;
        }
    }

private:
    static const char* stageName(ImportProgress::Stage stage) {
        switch (stage) {
        case ImportProgress::Stage::reading:
            return "reading";
        case ImportProgress::Stage::mapping:
            return "mapping";
        case ImportProgress::Stage::writing:
            return "writing";
        }
        return "";
    }

    std::ostream& m_err;
    std::optional<ImportProgress::Stage> m_stage;
    int m_percent = -1;
    bool m_drawn = false;
};

} // namespace

Result<void> CliCommands::importItems(const QStringList& operands) {
    QString format;
    QString keyFile;
    QString file;
    bool dryRun = false;
    auto duplicates = ItemImport::Duplicates::skip;
    // An option that takes a value consumes the next operand whatever it looks like, so "--format
    // --dry-run" makes "--dry-run" the format, which the check below refuses. An option with its
    // value missing at the end falls through to the usage error, as does a second file name. When
    // an option is repeated, the last one wins.
    for (int i = 0; i < operands.size(); ++i) {
        const QString& operand = operands[i];
        const bool hasValue = i + 1 < operands.size();
        if (operand == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (operand == QLatin1String("--format") && hasValue) {
            format = operands[++i];
        } else if (operand == QLatin1String("--key-file") && hasValue) {
            keyFile = operands[++i];
        } else if (operand == QLatin1String("--duplicates") && hasValue) {
            const QString choice = operands[++i];
            if (choice == QLatin1String("keep")) {
                duplicates = ItemImport::Duplicates::keep;
            } else if (choice != QLatin1String("skip")) {
                m_usageError = true;
                return fail(QStringLiteral("import-items --duplicates takes skip or keep, not \"%1\". See --help.")
                                .arg(choice));
            }
        } else if (file.isEmpty() && !operand.startsWith(QLatin1String("--"))) {
            file = operand;
        } else {
            m_usageError = true;
            return fail(QStringLiteral("import-items takes [--format F] [--dry-run] [--duplicates skip|keep] "
                                       "[--key-file K] FILE, not \"%1\". See --help.")
                            .arg(operand));
        }
    }
    if (file.isEmpty()) {
        m_usageError = true;
        return fail(QStringLiteral("import-items needs the FILE to import. See --help."));
    }
    if (!format.isEmpty() && !SourceOpen::formats().contains(format)) {
        m_usageError = true;
        return fail(QStringLiteral("import-items --format takes one of %1, not \"%2\". See --help.")
                        .arg(SourceOpen::formats().join(QStringLiteral(", ")), format));
    }
    if (auto loaded = loadTemplates(); !loaded) {
        return loaded;
    }
    // A dry run never asks for write access to the box.
    auto box = openVault(dryRun ? BoxAccess::readOnly : BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    SourceOpen::Secrets secrets;
    secrets.keyFile = keyFile;
    // The format decides whether the source has a password of its own, so it is known before the second line.
    QString effective = format;
    // Only the first 4096 bytes are read to detect the format. A file that cannot be opened or
    // recognised is not an error yet: the format stays empty here, and the open call below gets
    // the operand as the user gave it.
    if (effective.isEmpty()) {
        QFile peek(file);
        if (peek.open(QIODevice::ReadOnly)) {
            auto detected = SourceOpen::detect(peek.read(4096));
            if (detected) {
                effective = detected.value();
            }
        }
    }
    if (SourceOpen::needsPassword(effective)) {
        auto password = readSecretLine(QStringLiteral("the password of ") + file);
        if (!password) {
            return password.failure();
        }
        secrets.password = password.value();
    }
    // Declared before the sink, whose lambda holds a reference to it. Without a terminal the sink
    // stays empty, nothing is drawn and clear() does nothing.
    ProgressLine line(m_err);
    ImportProgressSink progress;
    if (m_showProgress) {
        progress = [&line](const ImportProgress& at) { line(at); };
    }
    auto source = SourceOpen::open(file, format, secrets, progress);
    if (!source) {
        line.clear();
        return fail(source.error() + QStringLiteral("; nothing was imported"));
    }
    // Planning reads the box's present items together with the choice for duplicates and comes
    // before the write, so a failure here can say that nothing was imported.
    auto plan = ItemImport::plan(source.value(), box.value()->values(), duplicates, progress);
    if (!plan) {
        line.clear();
        return fail(plan.error() + QStringLiteral("; nothing was imported"));
    }
    if (!dryRun) {
        auto written = ItemImport::write(*box.value(), HiveManager::store().types(), Globals::wallet->privateKey(),
                                         plan.value(), stopAfterStepForTests(), progress);
        // Cleared by hand because the destructor would run only after the report had been printed
        // behind the progress text.
        line.clear();
        // Unlike the earlier failures, this one is passed on without the words "nothing was
        // imported", since the write had already been started.
        if (!written) {
            return written.failure();
        }
        m_out << toStd(ItemImport::report(plan.value(), true)) << "\n";
        // An empty path means there is no kept copy to name.
        if (!written.value().isEmpty()) {
            m_out << "the box as it was is kept in " << toStd(written.value()) << "\n";
        }
        return Result<void>::success();
    }
    line.clear();
    m_out << toStd(ItemImport::report(plan.value(), false)) << "\n"
          << "dry run: nothing was written\n";
    return Result<void>::success();
}
