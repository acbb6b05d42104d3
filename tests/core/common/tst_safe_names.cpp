/*
 * Checks the rules that turn object keys and typed text into names fit for the local disk and for
 * folders. Each function ending in _data fills a table, and its partner without the suffix runs
 * once per row. Cleaning a key falls back to a fixed name when nothing usable is left, while
 * claiming a path or validating a folder name reports the unsuitable name as an error. The claim
 * tests use real temporary directories, since what counts is which files exist afterwards and
 * whether older ones are untouched.
 */
#include "common/SafeNames.h"

#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class tst_SafeNames : public QObject {
    Q_OBJECT

private slots:
    void plainFileName_data();
    void plainFileName();
    void longNamesKeepWholeCharactersAndExtension_data();
    void longNamesKeepWholeCharactersAndExtension();
    void claimFreePathNeverReplacesAFile_data();
    void claimFreePathNeverReplacesAFile();
    void claimFreePathRefusesWhatIsNoPlainName_data();
    void claimFreePathRefusesWhatIsNoPlainName();
    void isPlainText_data();
    void isPlainText();
    void validateFolderName_data();
    void validateFolderName();
};

void tst_SafeNames::plainFileName_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");

    QTest::addRow("object in a folder") << "0xAb/Files/0/report.pdf"
                                        << "report.pdf";
    // The trailing slash leaves an empty last segment, so the name comes from the one before it.
    QTest::addRow("folder marker") << "0xAb/Files/0/docs/"
                                   << "docs";
    // Only "/" splits a key. The text ..\..\.bashrc is thus one segment, and each backslash
    // becomes an underscore so that it cannot act as a separator elsewhere.
    QTest::addRow("backslash is no separator here") << "0xAb/Files/0/..\\..\\.bashrc"
                                                    << ".._.._.bashrc";
    // Used as a file name, ".." would mean the parent folder, so the fallback name takes its
    // place.
    QTest::addRow("parent") << "0xAb/Files/.."
                            << "download";
    QTest::addRow("current") << "0xAb/Files/."
                             << "download";
    QTest::addRow("empty key") << ""
                               << "download";
    QTest::addRow("only slashes") << "///"
                                  << "download";
    QTest::addRow("only blanks") << "0xAb/   "
                                 << "download";
    QTest::addRow("line break") << QStringLiteral("a/line\nbreak.txt") << "line_break.txt";
    QTest::addRow("escape sequence") << QStringLiteral("a/\x1b[31mred.txt") << "_[31mred.txt";
    // U+202E makes the text after it display from right to left, so this name would look like
    // "invoiceexe.txt". With the character replaced, the real extension is visible.
    QTest::addRow("right-to-left override hides the extension")
        << QStringLiteral("a/invoice\u202Etxt.exe") << QStringLiteral("invoice_txt.exe");
    QTest::addRow("zero-width space") << QStringLiteral("a/pass\u200Bwords.txt") << "pass_words.txt";
    QTest::addRow("letters of any script stay")
        << QStringLiteral("a/Grüße 📄 文件.txt") << QStringLiteral("Grüße 📄 文件.txt");
}

void tst_SafeNames::plainFileName() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    QCOMPARE(SafeNames::plainFileName(key), name);
}

void tst_SafeNames::longNamesKeepWholeCharactersAndExtension_data() {
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("extension");

    // The limit counts bytes, not characters: 300 of these letters take 600 bytes in UTF-8, before
    // the extension.
    QTest::addRow("two-byte letters") << QString(300, QChar(u'é')) + QStringLiteral(".txt") << ".txt";
    // Each pictograph is four bytes in UTF-8 but two QChars in a QString, so a cut between any two
    // QChars could split one.
    QTest::addRow("four-byte pictographs") << QStringLiteral("📄").repeated(100) + QStringLiteral(".orvi") << ".orvi";
    // An extension of 400 letters cannot fit within the limit, so the name is cut as a whole and
    // no extension is expected at its end.
    QTest::addRow("extension too long to keep") << QStringLiteral("a.") + QString(400, QLatin1Char('x')) << "";
}

void tst_SafeNames::longNamesKeepWholeCharactersAndExtension() {
    QFETCH(QString, segment);
    QFETCH(QString, extension);
    const QString name = SafeNames::plainFileName(QStringLiteral("0xAb/Files/0/") + segment);
    const QByteArray utf8 = name.toUtf8();
    QVERIFY2(utf8.size() <= SafeNames::kMaxFileNameBytes, qPrintable(QString::number(utf8.size())));
    // A UTF-8 character has at most four bytes, so stopping before one that does not fit leaves at
    // most three bytes unused.
    QVERIFY(utf8.size() > SafeNames::kMaxFileNameBytes - 4); // cut no further than a whole character needs
    // Half of a surrogate pair has no valid UTF-8 form and would come back as a replacement
    // character, making the two strings differ.
    QCOMPARE(QString::fromUtf8(utf8), name);                 // no character split
    // What stands before the extension must be an unaltered beginning of the original, so
    // shortening may only drop characters from the end of the stem.
    QVERIFY(segment.startsWith(name.chopped(extension.size())));
    QVERIFY(name.endsWith(extension));
}

void tst_SafeNames::claimFreePathNeverReplacesAFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected"); // the paths three claims get, in order

    QTest::addRow("name with extension") << "notes.txt" << QStringList{"notes.txt", "notes (1).txt", "notes (2).txt"};
    QTest::addRow("name without extension") << "README" << QStringList{"README", "README (1)", "README (2)"};
    // The dot at the start does not begin an extension, so the number goes to the end and not in
    // front of ".bashrc".
    QTest::addRow("leading dot starts the name") << ".bashrc" << QStringList{".bashrc", ".bashrc (1)", ".bashrc (2)"};
    QTest::addRow("last extension only") << "vault.tar.gz"
                                         << QStringList{"vault.tar.gz", "vault.tar (1).gz", "vault.tar (2).gz"};
}

void tst_SafeNames::claimFreePathNeverReplacesAFile() {
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // The second name is taken beforehand. For "notes.txt" the three claims must then give
    // "notes.txt", "notes (2).txt" and "notes (3).txt".
    const QString existing = dir.filePath(expected[1]);
    QVERIFY(writeFile(existing, "the user's own file"));

    QStringList got;
    for (int i = 0; i < 3; ++i) {
        auto claimed = SafeNames::claimFreePath(dir.path(), name);
        QVERIFY2(claimed.ok(), qPrintable(claimed.ok() ? QString() : claimed.error()));
        // The loop creates no files itself: the claim has to leave an empty file with mode 0600,
        // and that file is what makes the next claim move on to another number.
        QVERIFY(QFileInfo(claimed.value()).size() == 0);
        QCOMPARE(modeOf(claimed.value()), 0600);
        got << QFileInfo(claimed.value()).fileName();
    }
    // The taken name is skipped, not claimed again.
    QCOMPARE(got, (QStringList{expected[0], expected[2],
                               QString(expected[2]).replace(QStringLiteral("(2)"), QStringLiteral("(3)"))}));
    QCOMPARE(readAll(existing), QByteArray("the user's own file"));
}

void tst_SafeNames::claimFreePathRefusesWhatIsNoPlainName_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("empty") << "";
    QTest::addRow("current folder") << ".";
    QTest::addRow("parent folder") << "..";
    QTest::addRow("path") << "sub/notes.txt";
    QTest::addRow("climbing path") << "../notes.txt";
}

void tst_SafeNames::claimFreePathRefusesWhatIsNoPlainName() {
    QFETCH(QString, name);
    // The claim works one level below the temporary directory, so a file made through
    // "../notes.txt" would land in parent, where the listing below would show it.
    QTemporaryDir parent;
    const QString dir = parent.filePath(QStringLiteral("inner"));
    // The folder sub exists so that "sub/notes.txt" can only fail because of its name, not because
    // its folder is absent.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
    auto claimed = SafeNames::claimFreePath(dir, name);
    QVERIFY(!claimed.ok());
    QVERIFY2(claimed.error().contains(QStringLiteral("not a plain file name")), qPrintable(claimed.error()));
    // Hidden is included so that a file with a leading dot would show up too; the folder inner is
    // not listed, as only files are asked for.
    QCOMPARE(QDir(parent.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(dir + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_SafeNames::isPlainText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::addRow("key") << QStringLiteral("0xAb/History/2024 Grüße 📄.orvi") << true;
    QTest::addRow("tab") << QStringLiteral("a\tb") << false;
    QTest::addRow("line break") << QStringLiteral("a\nb") << false;
    // Delete is 0x7f, above the printable ASCII characters, so a check for codes below the space
    // would miss it.
    QTest::addRow("delete") << QStringLiteral("a\x7f") << false;
    QTest::addRow("right-to-left override") << QStringLiteral("a\u202Eb") << false;
    // U+2028 is classed by Unicode as a separator, not as a control character, so a test for
    // controls alone would let it through.
    QTest::addRow("line separator") << QStringLiteral("a\u2028b") << false;
}

void tst_SafeNames::isPlainText() {
    QFETCH(QString, text);
    QFETCH(bool, plain);
    QCOMPARE(SafeNames::isPlainText(text), plain);
}

void tst_SafeNames::validateFolderName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // empty when the name is fine

    QTest::addRow("plain") << "photos"
                           << "";
    QTest::addRow("blanks and letters of any script") << QStringLiteral("Fotos 2025 ü 写真") << "";
    // Only the exact names "." and ".." are refused; dots as part of a longer name are allowed.
    QTest::addRow("dots inside a name") << "..archive"
                                        << "";
    QTest::addRow("empty") << ""
                           << "Invalid Folder Name";
    QTest::addRow("only blanks") << "   "
                                 << "Invalid Folder Name";
    QTest::addRow("current folder") << "."
                                    << "Invalid Folder Name";
    QTest::addRow("parent folder") << ".."
                                   << "Invalid Folder Name";
    QTest::addRow("slash adds a segment") << "a/b"
                                          << R"(A folder name cannot contain "/" or "\".)";
    // A trailing slash is an error here, whereas plainFileName drops it: typed names are refused,
    // not repaired.
    QTest::addRow("trailing slash") << "a/"
                                    << R"(A folder name cannot contain "/" or "\".)";
    QTest::addRow("backslash") << "a\\b"
                               << R"(A folder name cannot contain "/" or "\".)";
    QTest::addRow("line break") << "a\nb"
                                << "A folder name cannot contain control characters.";
    // The mark is invisible, so two folders could look alike and still have different names; it is
    // reported with the same message as a control character.
    QTest::addRow("left-to-right mark") << QStringLiteral("\u200Ephotos")
                                        << "A folder name cannot contain control characters.";
}

void tst_SafeNames::validateFolderName() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    const std::optional<QString> problem = SafeNames::validateFolderName(name);
    QCOMPARE(problem.value_or(QString()), error);
}

QTEST_GUILESS_MAIN(tst_SafeNames)
#include "tst_safe_names.moc"
