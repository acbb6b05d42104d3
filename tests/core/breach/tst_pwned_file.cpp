/*
 * Writes small HASH:COUNT files and checks that PwnedFile finds counts in them by binary search
 * and refuses files of another form. The test files come from line() and sortedCorpus(), go to
 * disk through write() and are opened from there. Order by hash is what the search rests on, so
 * the refusal rows break the order, the width of the hash or the count one at a time. The last
 * test runs the whole path: items become digests, digests are looked up in the file, and hits come
 * back as findings.
 */
#include "breach/BreachScan.h"
#include "breach/PwnedFile.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// An empty end gives a last line without a line break, as findsFirstAndLastLine() needs.
QByteArray line(const QByteArray& hex, quint64 count, const QByteArray& end = "\r\n") {
    return hex + ':' + QByteArray::number(count) + end;
}

// The passwords of the small corpus and their counts, as HASH:COUNT lines ordered by hash with the corpus's CR LF.
const QList<std::pair<QString, quint64>> kCorpus{
    {"password", 9'545'824}, {"123456", 37'359'195}, {"letmein", 285'166},  {"dragon", 1'109'781},
    {"monkey", 1'079'052},   {"hunter2", 27'688},    {"trustno1", 140'345}, {"iloveyou", 2'443'031},
};

// Gives 508 lines: the 8 known passwords and 500 fillers, where filler i has the count i + 1. With
// lowerCase set, just the 8 known hashes change case, so the file mixes both. The sort therefore
// compares in upper case: by plain bytes a hash starting "5b" would land after one starting "5F",
// and the file would no longer be in hash order.
QByteArray sortedCorpus(const QByteArray& end = "\r\n", bool lowerCase = false) {
    QList<std::pair<QByteArray, quint64>> lines;
    for (const auto& [password, count] : kCorpus) {
        const QByteArray hex = Sha1Digest::of(password).hex();
        lines.append({lowerCase ? hex.toLower() : hex, count});
    }
    // Fillers between them, so the search has steps to take.
    for (int i = 0; i < 500; ++i) {
        lines.append({Sha1Digest::of(QStringLiteral("filler %1").arg(i)).hex(), quint64(i + 1)});
    }
    std::sort(lines.begin(), lines.end(),
              [](const auto& a, const auto& b) { return a.first.toUpper() < b.first.toUpper(); });
    QByteArray text;
    for (const auto& [hex, count] : lines) {
        text += line(hex, count, end);
    }
    return text;
}

ItemPtr itemWith(const QString& title, const QString& password) {
    HiveOrviField field;
    field.identifier = QStringLiteral("password");
    field.type = QStringLiteral("password");
    field.data.label = QStringLiteral("Password");
    field.data.value = password;
    return std::make_shared<const HiveOrviItem>(HiveOrviItem::create(QStringLiteral("login"), title, {field}));
}

} // namespace

class TestPwnedFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void findsEveryLine_data();
    void findsEveryLine();
    void findsFirstAndLastLine();
    void refusesFilesNotOfTheForm_data();
    void refusesFilesNotOfTheForm();
    void damageMetWhileSearchingFails();
    void scanReportsBreachedFields();

private:
    QString write(const QByteArray& content);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPwnedFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Each call within a test writes to the same path, so be done with a PwnedFile opened on the
// earlier content before writing again.
QString TestPwnedFile::write(const QByteArray& content) {
    const QString path = m_dir->filePath(QStringLiteral("pwned.txt"));
    writeTestFile(path, content);
    return path;
}

void TestPwnedFile::findsEveryLine_data() {
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<bool>("lowerCase");

    QTest::addRow("CR LF, as downloaded") << QByteArray("\r\n") << false;
    QTest::addRow("LF") << QByteArray("\n") << false;
    QTest::addRow("lower-case hashes") << QByteArray("\n") << true;
}

void TestPwnedFile::findsEveryLine() {
    QFETCH(QByteArray, end);
    QFETCH(bool, lowerCase);
    auto file = PwnedFile::open(write(sortedCorpus(end, lowerCase)));
    QVERIFY2(file, qPrintable(file ? QString() : file.error()));
    for (const auto& [password, count] : kCorpus) {
        QCOMPARE(file.value().count(Sha1Digest::of(password)).value(), count);
    }
    // Steps of 37 sample 14 fillers, from 0 to 481, spread over the hash order; filler 37, for
    // one, must give 38.
    for (int i = 0; i < 500; i += 37) {
        QCOMPARE(file.value().count(Sha1Digest::of(QStringLiteral("filler %1").arg(i))).value(), quint64(i + 1));
    }
    // A password that is not in the file is an answer of 0, not an error, and the empty password
    // is treated no differently.
    for (const char* absent : {"correct horse battery staple", "vK7#pQ2!mZ9$wR4&", ""}) {
        QCOMPARE(file.value().count(Sha1Digest::of(absent)).value(), quint64(0));
    }
}

void TestPwnedFile::findsFirstAndLastLine() {
    // The lowest and highest hashes there are, and the neighbours just inside them.
    const QByteArray lowest(40, '0');
    const QByteArray highest(40, 'F');
    const QByteArray second = QByteArray(39, '0') + '1';
    const QByteArray secondLast = QByteArray(39, 'F') + 'E';
    for (const QByteArray& lastEnd : {QByteArray("\r\n"), QByteArray()}) {
        const QString path = write(line(lowest, 11) + line(second, 12) + line(QByteArray(40, '8'), 13) +
                                   line(secondLast, 14) + line(highest, 15, lastEnd));
        auto file = PwnedFile::open(path);
        QVERIFY2(file, qPrintable(file ? QString() : file.error()));
        // The middle line, count 13, is there to separate the ends. The last two cases are absent
        // hashes that fall in the gaps beside it: one just above second, one just below
        // secondLast, so the search must narrow down to a neighbour and still answer 0.
        const QList<std::pair<QByteArray, quint64>> cases{{lowest, 11},
                                                          {second, 12},
                                                          {secondLast, 14},
                                                          {highest, 15},
                                                          {QByteArray(39, '0') + '2', 0},
                                                          {QByteArray(39, 'F') + 'D', 0}};
        for (const auto& [hex, count] : cases) {
            QCOMPARE(file.value().count(*Sha1Digest::fromHex(hex.constData(), 40)).value(), count);
        }
    }
    // A file of one line.
    auto single = PwnedFile::open(write(line(highest, 7)));
    QVERIFY(single);
    // With one line there is nothing to halve: the first lookup hits it, the second sorts before
    // it and must end with 0.
    QCOMPARE(single.value().count(*Sha1Digest::fromHex(highest.constData(), 40)).value(), quint64(7));
    QCOMPARE(single.value().count(*Sha1Digest::fromHex(lowest.constData(), 40)).value(), quint64(0));
}

void TestPwnedFile::refusesFilesNotOfTheForm_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QByteArray reversed;
    // Splitting at the line feed leaves the carriage return on each line, so adding the line feed
    // back restores CR LF. The text ends in a line feed, which makes the last piece empty; it is
    // skipped, or the reversed file would start with a blank line.
    const QList<QByteArray> lines = sortedCorpus().split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->isEmpty()) {
            reversed += *it + '\n';
        }
    }
    // Ordered by prevalence, as the other download is: the counts fall, the hashes do not rise.
    QByteArray byCount;
    for (int i = 0; i < 300; ++i) {
        byCount += line(Sha1Digest::of(QStringLiteral("p%1").arg(i)).hex(), quint64(100000 - i));
    }
    QByteArray ntlm;
    for (int i = 0; i < 300; ++i) {
        // These lines rise in order and have valid counts. The hash of 32 digits instead of 40 is
        // all that is wrong, so the refusal must come from the width.
        ntlm += line(QByteArray::number(0x10000000 + i, 16).rightJustified(32, '0').toUpper(), 5);
    }

    QTest::addRow("empty") << QByteArray() << "is empty";
    QTest::addRow("reversed") << reversed << "is not ordered by hash";
    QTest::addRow("ordered by prevalence") << byCount << "is not ordered by hash";
    QTest::addRow("NTLM hashes") << ntlm << "is not a Pwned Passwords file of SHA-1 hashes";
    QTest::addRow("text") << QByteArray("hello world\nthis is not it\n").repeated(50)
                          << "is not a Pwned Passwords file";
    // Turns the ending ":1" into ":x" and leaves the 40 digits intact, so the count alone is at
    // fault.
    QTest::addRow("count not a number") << line(QByteArray(40, 'A'), 1).replace("1\r", "x\r").repeated(1)
                                        << "is not a Pwned Passwords file";
    QTest::addRow("one endless line") << QByteArray(100000, 'A') << "is not a Pwned Passwords file";
    // The order has to be strict: equal neighbours are refused like falling ones.
    QTest::addRow("same hash twice") << line(QByteArray(40, 'A'), 1) + line(QByteArray(40, 'A'), 2)
                                     << "is not ordered by hash";
}

void TestPwnedFile::refusesFilesNotOfTheForm() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = write(content);
    auto file = PwnedFile::open(path);
    QVERIFY(!file);
    QVERIFY2(file.error().contains(message), qPrintable(file.error()));
    QVERIFY2(file.error().contains(path), qPrintable(file.error()));

    auto folder = PwnedFile::open(m_dir->path());
    QVERIFY(!folder);
    QVERIFY2(folder.error().contains(QStringLiteral("not a regular file")), qPrintable(folder.error()));
}

void TestPwnedFile::damageMetWhileSearchingFails() {
    // Between the sampled lines the check cannot see; the search meets the damage at its first step, in the middle.
    QByteArray content = sortedCorpus();
    content.replace(content.size() / 2 - 100, 200, QByteArray(200, 'z'));
    auto file = PwnedFile::open(write(content));
    // Both outcomes are right. If a line sampled by open() touches the 200 overwritten bytes, the
    // file is refused at once; otherwise open() succeeds and the lookup has to fail instead of
    // answering 0, which would read as a password not breached.
    if (!file) {
        QVERIFY2(file.error().contains(QStringLiteral("is not a Pwned Passwords file")), qPrintable(file.error()));
        return;
    }
    auto count = file.value().count(Sha1Digest::of(QStringLiteral("password")));
    QVERIFY(!count);
    QVERIFY2(count.error().contains(QStringLiteral("is not a Pwned Passwords file")), qPrintable(count.error()));
    const std::vector<PasswordDigest> one{{nullptr, QString(), Sha1Digest::of(QStringLiteral("password"))}};
    QVERIFY(!BreachScan::inFile(file.value(), one));
}

void TestPwnedFile::scanReportsBreachedFields() {
    auto file = PwnedFile::open(write(sortedCorpus()));
    QVERIFY(file);
    HiveOrviField otp;
    otp.type = QStringLiteral("password");
    otp.data.label = QStringLiteral("Code");
    otp.data.value = QStringLiteral("otpauth://totp/x?secret=GEZDGNBV");
    HiveOrviItem trashed = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Trashed"), {});
    // A breached password in a trashed item: it would show up in the findings if the scan did not
    // leave trashed items out.
    trashed.fields = itemWith(QString(), QStringLiteral("password"))->fields;
    trashed.trashed = true;
    const std::vector<ItemPtr> items{itemWith(QStringLiteral("Mail"), QStringLiteral("password")),
                                     itemWith(QStringLiteral("Bank"), QStringLiteral("vK7#pQ2!mZ9$wR4&")),
                                     itemWith(QStringLiteral("Forum"), QStringLiteral("password")),
                                     itemWith(QStringLiteral("Game"), QStringLiteral("hunter2")),
                                     std::make_shared<const HiveOrviItem>(std::move(trashed)),
                                     std::make_shared<const HiveOrviItem>(HiveOrviItem::create(
                                         QStringLiteral("login"), QStringLiteral("Codes"), {otp}))};
    auto report = BreachScan::inFile(file.value(), BreachScan::digests(items));
    QVERIFY(report);
    // Mail, Bank, Forum and Game count as passwords; the trashed item and the otpauth value,
    // though its field has the type password, do not. Mail and Forum share one password, which
    // leaves 3 lookups.
    QCOMPARE(report.value().passwords, 4);
    QCOMPARE(report.value().lookups, 3);
    QStringList found;
    for (const BreachFinding& finding : report.value().breached) {
        found.append(QStringLiteral("%1/%2/%3").arg(finding.item->title, finding.field).arg(finding.count));
    }
    // Findings follow the order of the items, not of the hashes, and name the field by its label.
    // Bank is missing since its count is 0.
    QCOMPARE(found, (QStringList{"Mail/Password/9545824", "Forum/Password/9545824", "Game/Password/27688"}));
}

QTEST_GUILESS_MAIN(TestPwnedFile)
#include "tst_pwned_file.moc"
