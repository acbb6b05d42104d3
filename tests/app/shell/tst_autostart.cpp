/*
 * Checks the desktop entry that starts the program at login, by calling Autostart against a fresh
 * configuration directory for each test. Turning the setting on writes the entry and turning it
 * off removes it, and both may be repeated. An existing entry without the marker line makes either
 * call fail and keeps its bytes. The remaining tests cover how a program path is escaped in the
 * Exec line and which path is refused.
 */
#include "shell/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// The autostart entry follows the setting, and an entry of the same name that is not ours is never touched.
class tst_Autostart : public QObject {
    Q_OBJECT

private slots:
    void init();
    void onThenOffLeavesNothing();
    void foreignEntryIsLeftAsItIs_data();
    void foreignEntryIsLeftAsItIs();
    void execQuotesThePath_data();
    void execQuotesThePath();
    void controlCharacterInThePathIsRefused();

private:
    static QByteArray read(const QString& path) {
        QFile file(path);
        // A file that can't be opened reads as empty, so callers compare with content that is not
        // empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_config;
};

void tst_Autostart::init() {
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    // Points the entry path into the temporary directory, which keeps the tests away from the
    // user's real autostart folder and from each other's entries.
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void tst_Autostart::onThenOffLeavesNothing() {
    const QString path = Autostart::entryPath();
    QCOMPARE(path, m_config->filePath(QStringLiteral("autostart/io.orvi.Orvi.desktop")));
    // The temporary directory starts out empty, so this call also has to create the autostart
    // folder.
    QVERIFY(Autostart::apply(true, QStringLiteral("/usr/bin/orvi")).ok());
    QVERIFY(Autostart::isOurs());
    const QByteArray text = read(path);
    QVERIFY2(text.startsWith("[Desktop Entry]\n"), text.constData());
    QVERIFY2(text.contains("\nExec=\"/usr/bin/orvi\"\n"), text.constData());
    // The result is empty only if neither the group nor others may write the entry.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    // Twice on is one entry, not an error; the temporary file of the write is gone.
    QVERIFY(Autostart::apply(true, QStringLiteral("/usr/bin/orvi")).ok());
    // Hidden files are listed too, so a leftover whose name starts with a dot would also fail the
    // comparison.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"io.orvi.Orvi.desktop"});
    QVERIFY(Autostart::apply(false, {}).ok());
    QVERIFY(!QFileInfo::exists(path));
    // Off with nothing there is nothing to do.
    QVERIFY(Autostart::apply(false, {}).ok());
}

void tst_Autostart::foreignEntryIsLeftAsItIs_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("on");
    const QByteArray user = "[Desktop Entry]\nType=Application\nExec=orvi --my-own-flag\n";
    QTest::addRow("user's entry, turned off") << user << false;
    QTest::addRow("user's entry, turned on") << user << true;
    // The marker far beyond what an entry of ours could hold is not believed.
    QTest::addRow("huge file with the marker") << QByteArray(64 * 1024, '#') + "\nX-Orvi-Autostart=true\n" << false;
    // The marker text is present but follows "Comment=", so a plain search for it would wrongly
    // claim the entry; it has to be a line of its own.
    QTest::addRow("marker only inside a line") << QByteArray("Comment=X-Orvi-Autostart=true\n") << false;
}

void tst_Autostart::foreignEntryIsLeftAsItIs() {
    QFETCH(QByteArray, content);
    QFETCH(bool, on);
    const QString path = Autostart::entryPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the content to disk, so that isOurs() and apply() read the whole entry.
    file.close();
    QVERIFY(!Autostart::isOurs());
    const auto applied = Autostart::apply(on, QStringLiteral("/usr/bin/orvi"));
    QVERIFY(!applied.ok());
    QVERIFY2(applied.error().contains(path), qPrintable(applied.error()));
    QCOMPARE(read(path), content);
}

void tst_Autostart::execQuotesThePath_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("exec");
    // Inside quotes ", `, $ and \ take a backslash; the file's own escapes then double every backslash.
    QTest::addRow("space") << "/opt/my apps/orvi" << QByteArray(R"(Exec="/opt/my apps/orvi")");
    QTest::addRow("dollar") << "/opt/$HOME/orvi" << QByteArray(R"(Exec="/opt/\\$HOME/orvi")");
    QTest::addRow("quote") << "/opt/a\"b/orvi" << QByteArray(R"(Exec="/opt/a\\"b/orvi")");
    // The path holds one backslash: quoting makes it two, and the file's own escaping makes it
    // four.
    QTest::addRow("backslash") << "/opt/a\\b/orvi" << QByteArray(R"(Exec="/opt/a\\\\b/orvi")");
    // A percent sign starts a field code in an Exec line, so a literal one is doubled instead of
    // taking a backslash.
    QTest::addRow("percent") << "/opt/100%/orvi" << QByteArray(R"(Exec="/opt/100%%/orvi")");
}

void tst_Autostart::execQuotesThePath() {
    QFETCH(QString, program);
    QFETCH(QByteArray, exec);
    // Splitting into lines makes the match exact: the expected text must be a whole line, not a
    // part of one.
    const QList<QByteArray> lines = Autostart::entryText(program).split('\n');
    QVERIFY2(lines.contains(exec), Autostart::entryText(program).constData());
}

void tst_Autostart::controlCharacterInThePathIsRefused() {
    // Written as it is, the line break would end the Exec line and begin a second one. The call
    // has to fail before an entry exists.
    QVERIFY(!Autostart::apply(true, QStringLiteral("/tmp/x\nExec=/bin/evil")).ok());
    QVERIFY(!QFileInfo::exists(Autostart::entryPath()));
}

QTEST_MAIN(tst_Autostart)
#include "tst_autostart.moc"
