#pragma once

#include "common/Result.h"

#include <QByteArrayView>
#include <QStringList>

#include <vector>

// A CSV file as the exporters write it (RFC 4180: comma-separated, double quotes around a field that holds a comma,
// a quote or a line break, a quote doubled inside). Strict: a stray quote, an unterminated quoted field, a row of
// another width than the header, or bytes that are not UTF-8 are refused, naming the line. A leading byte-order mark
// and CRLF line ends are accepted.
struct CsvTable {
    QStringList header;
    struct Row {
        int line = 0; // the line of the file the row starts on, from 1
        QStringList fields;
    };
    std::vector<Row> rows;

    // The column of a header name, compared without case; -1 when absent.
    int column(QStringView name) const;
    // The row's value of a column, empty when the column is absent.
    QString value(const Row& row, int column) const {
        return column >= 0 && column < row.fields.size() ? row.fields[column] : QString();
    }
};

namespace CsvReader {
constexpr qsizetype kMaxRows = 100000;
constexpr qsizetype kMaxColumns = 256;
constexpr qsizetype kMaxFieldBytes = qsizetype(1) << 20;

Result<CsvTable> read(QByteArrayView bytes);
// read, refused naming the first of the required columns the header lacks, as a dialect's header must have them.
Result<CsvTable> readWithColumns(QByteArrayView bytes, const QStringList& required, const QString& dialect);
// The first line of bytes (after a byte-order mark) split as a header, for detecting the dialect; empty when it
// cannot be read.
QStringList header(QByteArrayView bytes);
} // namespace CsvReader
