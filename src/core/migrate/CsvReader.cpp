/*
 * Turns the bytes of a CSV file into a header and rows, or into an error that names a line. read
 * walks the bytes once as a small state machine: endField decodes and stores the current field,
 * endRecord closes the row, and both share the flags and counters declared before the loop. After
 * the walk the first record becomes the header and sets the width of the others. header and
 * readWithColumns both go through read, so one set of rules applies.
 */
#include "CsvReader.h"

#include <QStringDecoder>

namespace {

constexpr QByteArrayView kBom("\xEF\xBB\xBF", 3);

QString lineError(int line, const QString& what) {
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

// Checked per field, so the line named is that of the row holding the bad bytes.
Result<QString> decodeField(QByteArrayView bytes, int line) {
    // Stateless makes a sequence cut off at the field's end an error instead of something kept for
    // a next call. decode is lazy in Qt and runs on conversion to QString, so hasError has to be
    // asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return Result<QString>::fail(lineError(line, QStringLiteral("the bytes are not UTF-8 text")));
    }
    return text;
}

} // namespace

int CsvTable::column(QStringView name) const {
    for (qsizetype i = 0; i < header.size(); ++i) {
        // The header name is trimmed but the name asked for is not, so "URL " matches "url". When
        // a name occurs twice, the leftmost column wins.
        if (header[i].trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

Result<CsvTable> CsvReader::read(QByteArrayView bytes) {
    using R = Result<CsvTable>;
    // Left in place, the mark would start an unquoted field, and a file that opens with a quoted
    // name would be refused at its first quote.
    if (bytes.startsWith(kBom)) {
        bytes = bytes.sliced(kBom.size());
    }
    std::vector<CsvTable::Row> records;
    QStringList fields;
    QByteArray field;
    int line = 1;
    int recordLine = 1;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the current field was quoted and has closed
    bool fieldStarted = false;
    const auto endField = [&]() -> Result<void> {
        if (field.size() > kMaxFieldBytes) {
            return Result<void>::fail(
                lineError(recordLine, QStringLiteral("a field is longer than %1 bytes").arg(kMaxFieldBytes)));
        }
        if (fields.size() >= kMaxColumns) {
            return Result<void>::fail(lineError(recordLine, QStringLiteral("more than %1 fields").arg(kMaxColumns)));
        }
        auto text = decodeField(field, recordLine);
        if (!text) {
            return text.failure();
        }
        fields.append(std::move(text).value());
        field.clear();
        wasQuoted = false;
        fieldStarted = false;
        return Result<void>::success();
    };
    const auto endRecord = [&]() -> Result<void> {
        if (auto ended = endField(); !ended) {
            return ended;
        }
        // A blank line between records carries nothing.
        if (!(fields.size() == 1 && fields.front().isEmpty())) {
            // The header is among the records here, hence the one extra: a header and 100000 rows
            // pass.
            if (qsizetype(records.size()) >= kMaxRows + 1) {
                return Result<void>::fail(lineError(recordLine, QStringLiteral("more than %1 rows").arg(kMaxRows)));
            }
            records.push_back({recordLine, std::move(fields)});
        }
        // A moved-from list has no promised content, and a blank line leaves its one empty field
        // behind; clearing covers both.
        fields.clear();
        recordLine = line;
        return Result<void>::success();
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"') {
                // Two quotes in a row stand for one and are taken together: "a""b" yields a"b. A
                // single one closes the field.
                if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                    field.append('"');
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                if (c == '\n') {
                    ++line;
                }
                field.append(c);
                // Checked as each byte arrives, so an unclosed quote cannot pull the rest of a
                // large file into one field.
                if (field.size() > kMaxFieldBytes) {
                    return R::fail(
                        lineError(recordLine, QStringLiteral("a field is longer than %1 bytes").arg(kMaxFieldBytes)));
                }
            }
            continue;
        }
        if (c == ',') {
            if (auto ended = endField(); !ended) {
                return ended.failure();
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
            ++line;
            if (auto ended = endRecord(); !ended) {
                return ended.failure();
            }
            continue;
        }
        // After the closing quote only a comma or a line break may follow, both handled above;
        // even a space is refused.
        if (wasQuoted) {
            return R::fail(lineError(line, QStringLiteral("text after a quoted field's closing quote")));
        }
        if (c == '"') {
            if (fieldStarted) {
                return R::fail(lineError(line, QStringLiteral("a quote inside an unquoted field")));
            }
            quoted = true;
            fieldStarted = true;
            continue;
        }
        fieldStarted = true;
        field.append(c);
        if (field.size() > kMaxFieldBytes) {
            return R::fail(
                lineError(recordLine, QStringLiteral("a field is longer than %1 bytes").arg(kMaxFieldBytes)));
        }
    }
    if (quoted) {
        // line has run on to the end of the input by now, so the row's first line is named.
        return R::fail(lineError(recordLine, QStringLiteral("a quoted field is never closed")));
    }
    // Picks up a last record with no line break after it. For "a," the second field is empty and
    // unstarted, but fields already holds "a", so it still counts. After a closing line break all
    // three are clear and no extra record is made.
    if (fieldStarted || wasQuoted || !fields.isEmpty()) {
        if (auto ended = endRecord(); !ended) {
            return ended.failure();
        }
    }
    if (records.empty()) {
        return R::fail(QStringLiteral("line 1: there is no header"));
    }
    CsvTable table;
    table.header = std::move(records.front().fields);
    for (size_t r = 1; r < records.size(); ++r) {
        if (records[r].fields.size() != table.header.size()) {
            return R::fail(lineError(records[r].line, QStringLiteral("%1 fields where the header has %2")
                                                          .arg(records[r].fields.size())
                                                          .arg(table.header.size())));
        }
        table.rows.push_back(std::move(records[r]));
    }
    return table;
}

QStringList CsvReader::header(QByteArrayView bytes) {
    if (bytes.startsWith(kBom)) {
        bytes = bytes.sliced(kBom.size());
    }
    // Cutting at the first line feed spares parsing the rows just to learn the header. With no
    // line feed, everything goes to read.
    qsizetype end = bytes.indexOf('\n');
    QByteArrayView first = end < 0 ? bytes : bytes.first(end);
    if (first.endsWith('\r')) {
        first.chop(1);
    }
    auto table = read(first);
    return table ? table.value().header : QStringList();
}

Result<CsvTable> CsvReader::readWithColumns(QByteArrayView bytes, const QStringList& required, const QString& dialect) {
    auto table = read(bytes);
    if (!table) {
        return table;
    }
    for (const QString& name : required) {
        if (table.value().column(name) < 0) {
            return Result<CsvTable>::fail(
                QStringLiteral("line 1: a %1 header has a \"%2\" column, this one has none").arg(dialect, name));
        }
    }
    return table;
}
