/*
 * Turns an export or a database of another password manager into an ImportedSource. open() checks
 * a given format name against formats(), reads the file under a size limit, asks detect() when no
 * format was given, and passes the bytes to the reader for that format. A kdbx file goes through
 * openKdbx(), which opens it by path and hands the XML inside to the same reader as a plain
 * KeePass XML export. The format names are bare strings repeated in formats(), detect(),
 * needsPassword() and the chain in open(), so these have to be kept in step.
 */
#include "SourceOpen.h"

#include "KdbxReader.h"

#include "CsvReader.h"
#include "ImportSources.h"

#include <botan/mem_ops.h>

#include <QFile>
#include <QFileInfo>

namespace {

constexpr QByteArrayView kKdbxMagic("\x03\xD9\xA2\x9A", 4);
constexpr QByteArrayView kZipMagic("PK\x03\x04", 4);

// True when each of names is a column of header, whatever the order, the case or the spaces around
// it. Further columns do no harm, so one header can satisfy several lists and the order of the
// calls in detect() decides.
bool hasColumns(const QStringList& header, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names) {
        bool found = false;
        for (const QString& column : header) {
            found = found || column.trimmed().compare(QStringView(name), Qt::CaseInsensitive) == 0;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// The one door to the KeePass database reader.
Result<ImportedSource> openKdbx(const QString& path, const SourceOpen::Secrets& secrets,
                                const ImportProgressSink& progress) {
    KdbxCredentials credentials;
    QByteArray password = secrets.password.toUtf8();
    credentials.password.assign(password.cbegin(), password.cend());
    // The UTF-8 copy is wiped as soon as its bytes are in credentials; secrets.password belongs to
    // the caller and stays as it is.
    Botan::secure_scrub_memory(password.data(), size_t(password.size()));
    // An empty password is no part of the key, as KeePassXC makes it: the key file alone opens such a database.
    credentials.hasPassword = !secrets.password.isEmpty();
    credentials.keyFilePath = secrets.keyFile;
    auto document = KdbxReader::open(path, credentials);
    if (!document) {
        return document.failure();
    }
    return ImportSources::keepassXml(document.value().xml, document.value().unprotect, progress);
}

} // namespace

const QStringList& SourceOpen::formats() {
    static const QStringList names{
        QStringLiteral("kdbx"),           QStringLiteral("keepass-xml"),   QStringLiteral("keepassxc-csv"),
        QStringLiteral("bitwarden-json"), QStringLiteral("bitwarden-csv"), QStringLiteral("1pux"),
        QStringLiteral("1password-csv"),  QStringLiteral("chrome-csv"),    QStringLiteral("firefox-csv")};
    return names;
}

bool SourceOpen::needsPassword(const QString& format) {
    return format == u"kdbx";
}

Result<QString> SourceOpen::detect(QByteArrayView bytes) {
    if (bytes.startsWith(kKdbxMagic)) {
        return QStringLiteral("kdbx");
    }
    // The text checks see the first 4096 bytes at most. The minimum is needed because first() must
    // not be asked for more bytes than there are.
    QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 4096));
    // A byte order mark is not white space to trimmed(): left in place, it would hide the '<' or
    // '{' the next checks look for at the start.
    if (head.startsWith("\xEF\xBB\xBF")) {
        head = head.sliced(3);
    }
    const QByteArray trimmed = head.toByteArray().trimmed();
    if (trimmed.startsWith('<') && trimmed.contains("<KeePassFile")) {
        return QStringLiteral("keepass-xml");
    }
    if (trimmed.startsWith('{')) {
        return QStringLiteral("bitwarden-json");
    }
    // Tells a ZIP archive by its signature alone; what is inside is not looked at here.
    if (bytes.startsWith(kZipMagic)) {
        return QStringLiteral("1pux");
    }
    const QStringList header = CsvReader::header(bytes);
    if (hasColumns(header, {u"Group", u"Title", u"Username", u"Password", u"URL", u"Notes"})) {
        return QStringLiteral("keepassxc-csv");
    }
    if (hasColumns(header, {u"folder", u"favorite", u"type", u"name", u"login_uri", u"login_password"})) {
        return QStringLiteral("bitwarden-csv");
    }
    if (hasColumns(header, {u"url", u"username", u"password", u"httpRealm", u"guid"})) {
        return QStringLiteral("firefox-csv");
    }
    if (hasColumns(header, {u"Title", u"Url", u"Username", u"Password", u"OTPAuth"})) {
        return QStringLiteral("1password-csv");
    }
    // The shortest list comes last: its four common names would also fit a richer export that
    // happens to have a name column.
    if (hasColumns(header, {u"name", u"url", u"username", u"password"})) {
        return QStringLiteral("chrome-csv");
    }
    return Result<QString>::fail(QStringLiteral("the format of the file is not one of these: ") +
                                 formats().join(QStringLiteral(", ")));
}

Result<ImportedSource> SourceOpen::open(const QString& path, QString format, const Secrets& secrets,
                                        const ImportProgressSink& progress) {
    using R = Result<ImportedSource>;
    // Refused before the file is touched. As detect() too gives only names from formats(), the
    // last else of the chain below can stand for firefox-csv without a test.
    if (!format.isEmpty() && !formats().contains(format)) {
        return R::fail(QStringLiteral("unknown format \"%1\"; the formats are: %2")
                           .arg(format, formats().join(QStringLiteral(", "))));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return R::fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    if (file.size() > ImportLimits::kMaxFileBytes) {
        return R::fail(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(ImportLimits::kMaxFileBytes));
    }
    // One byte more than the limit is asked for, so a file that grew after the size() check, or
    // whose size is not known beforehand, still shows as too large instead of being cut off
    // unnoticed.
    const QByteArray bytes = file.read(ImportLimits::kMaxFileBytes + 1);
    if (bytes.size() > ImportLimits::kMaxFileBytes) {
        return R::fail(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(ImportLimits::kMaxFileBytes));
    }
    if (format.isEmpty()) {
        auto detected = detect(bytes);
        if (!detected) {
            return detected.failure();
        }
        format = detected.value();
    }
    // The readers of whole files in memory take a fraction of a database's key derivation: their start and end say
    // enough.
    const bool keepass = format == u"kdbx" || format == u"keepass-xml";
    // Called with 0 and with the full size, so a listener sees two reports. The sink may be empty,
    // as it is by default, and is then skipped.
    const auto whole = [&progress, size = qint64(bytes.size())](qint64 done) {
        if (progress) {
            progress(ImportProgress{ImportProgress::Stage::reading, done, size});
        }
    };
    if (!keepass) {
        whole(0);
    }
    Result<ImportedSource> read = R::fail(QString());
    // The reader gets the path, not the bytes: for a database these have served the size check and
    // the detection only.
    if (format == u"kdbx") {
        read = openKdbx(path, secrets, progress);
    } else if (format == u"keepass-xml") {
        read = ImportSources::keepassXml(bytes, {}, progress);
    } else if (format == u"keepassxc-csv") {
        read = ImportSources::keepassCsv(bytes);
    } else if (format == u"bitwarden-json") {
        read = ImportSources::bitwardenJson(bytes);
    } else if (format == u"bitwarden-csv") {
        read = ImportSources::bitwardenCsv(bytes);
    } else if (format == u"1pux") {
        read = ImportSources::onePasswordPux(bytes);
    } else if (format == u"1password-csv") {
        read = ImportSources::onePasswordCsv(bytes);
    } else if (format == u"chrome-csv") {
        read = ImportSources::chromeCsv(bytes);
    } else {
        read = ImportSources::firefoxCsv(bytes);
    }
    // The format is named because it may have been detected rather than chosen, and the user
    // should see which reader refused the file.
    if (!read) {
        return R::fail(QStringLiteral("%1 (read as %2): %3").arg(QFileInfo(path).fileName(), format, read.error()));
    }
    if (qsizetype(read.value().entries.size()) > ImportLimits::kMaxEntries) {
        return R::fail(QStringLiteral("%1 holds more than %2 entries").arg(path).arg(ImportLimits::kMaxEntries));
    }
    // Set here for all readers alike, so a database is marked kdbx although its entries came
    // through keepassXml().
    read.value().format = format;
    // Reached only when the read succeeded and the entry limit held; after a failure the last
    // report stays at 0.
    if (!keepass) {
        whole(bytes.size());
    }
    return read;
}
