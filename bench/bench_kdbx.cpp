// Opening a 10,000-entry KDBX 4 database whose key derivation is set to about 100 ms, side by side with
// `keepassxc-cli export -f xml` of the same file. Target: Orvi's open is at most 1.5x the tool's export.
// BM_OrviOpen decrypts, inflates and walks the document, decoding every protected value, as an import must.
// The database is made once by keepassxc-cli (`import -t 100`); one entry's custom data makes the tool write KDBX 4.
#include "migrate/KdbxReader.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// Compares opening an encrypted KeePass database in-process with a command-line tool exporting the
// same file. The first benchmark to run writes the entries as XML and has the tool import them
// into a database, which both then share from a temporary folder removed at exit. The in-process
// side walks the XML it gets back, while the other starts a new process for each iteration. The
// tool must be on the PATH even when only the in-process benchmark is selected.
constexpr int kEntries = 10000;
const QByteArray kPassword = "bench password";

QString cli() {
    return QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
}

// Feeds input to the tool and returns its standard output. Closing the write channel signals end
// of input, so the tool cannot wait for more, and the wait itself has no time limit. A non-zero
// exit code ends the whole program.
QByteArray run(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(cli(), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "keepassxc-cli failed: %s\n", process.readAllStandardError().constData());
        std::exit(1);
    }
    return process.readAllStandardOutput();
}

const QString& database() {
    static QTemporaryDir dir;
    static const QString path = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><Generator>bench</Generator>"
                         "</Meta><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Root</Name>";
        for (int i = 0; i < kEntries; ++i) {
            QByteArray uuid(16, '\0');
            std::memcpy(uuid.data(), &i, sizeof i);
            // The index fills the first four bytes and tells the entries apart; this byte keeps
            // entry 0 from having an all-zero id.
            uuid[15] = 1;
            xml += "<Entry><UUID>" + uuid.toBase64() + "</UUID>";
            if (i == 0)
                xml += "<CustomData><Item><Key>k</Key><Value>v</Value></Item></CustomData>";
            xml += "<String><Key>Title</Key><Value>Site " + QByteArray::number(i) + "</Value></String>";
            xml += "<String><Key>UserName</Key><Value>user" + QByteArray::number(i) + "@example.org</Value></String>";
            xml += "<String><Key>Password</Key><Value>pw-" + QByteArray::number(i * 7919) + "-Zq!x</Value></String>";
            xml += "<String><Key>URL</Key><Value>https://site" + QByteArray::number(i) + ".example/</Value></String>";
            xml += "<String><Key>Notes</Key><Value>Notes of entry " + QByteArray::number(i) + "</Value></String>";
            xml += "</Entry>";
        }
        xml += "</Group></Root></KeePassFile>\n";
        const QString xmlPath = dir.filePath(QStringLiteral("source.xml"));
        QFile file(xmlPath);
        file.open(QIODevice::WriteOnly);
        file.write(xml);
        // Flushes the text to disk before the tool reads it.
        file.close();
        const QString db = dir.filePath(QStringLiteral("bench.kdbx"));
        // The password goes in twice because the tool asks for a new one and then for its
        // repetition; the export needs it once.
        run({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
             QStringLiteral("100"), xmlPath, db},
            kPassword + "\n" + kPassword + "\n");
        return db;
    }();
    return path;
}

void BM_OrviOpen(benchmark::State& state) {
    const QString& db = database();
    KdbxCredentials credentials;
    credentials.password.assign(kPassword.cbegin(), kPassword.cend());
    for (auto _ : state) {
        auto document = KdbxReader::open(db, credentials);
        if (!document) {
            state.SkipWithError(document.error().toUtf8().constData());
            return;
        }
        QXmlStreamReader reader(document.value().xml);
        int values = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("Value")) {
                // Attributes belong to the start element, so they are read before readElementText
                // moves on. Values are unprotected in document order because KDBX runs a single
                // key stream over them all: skipping one would garble those after it.
                const bool isProtected = reader.attributes().value(QLatin1String("Protected")) == QLatin1String("True");
                const QString text = reader.readElementText();
                if (isProtected && !document.value().unprotect(text.toLatin1()))
                    state.SkipWithError("a protected value did not decode");
                ++values;
            }
        }
        // Five strings for each of 10,000 entries make at least 50,000 values. The first entry's
        // custom data can add one more, hence no exact match.
        if (document.value().version != 4 || values < kEntries * 5)
            state.SkipWithError("not the database the benchmark made");
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_OrviOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_KeepassxcExport(benchmark::State& state) {
    const QString& db = database();
    for (auto _ : state) {
        const QByteArray xml =
            run({QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("xml"), db},
                kPassword + "\n");
        benchmark::DoNotOptimize(xml.size());
    }
}
// Real time includes the child process, whose work the calling thread's CPU time leaves out;
// starting the tool is part of the figure.
BENCHMARK(BM_KeepassxcExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
