#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <span>

// What every fuzz target shares. A target sees millions of inputs: it must stay silent, leave nothing on disk
// and keep nothing from one input to the next that could hide a fault of the next.
namespace FuzzSupport {

// The engine logs in development builds; at millions of inputs the log costs more than the work and buries the
// fuzzer's own report.
inline void quiet() {
    static const bool done = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)done;
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline std::span<const uint8_t> span(const uint8_t* data, size_t size) {
    return {data, size};
}

// A fresh folder for one input, removed with everything in it when the input is done; readers that take paths
// get their file here, so a hostile name or a half-written extraction can only ever land inside it.
class Scratch {
public:
    Scratch() : m_dir(QDir::tempPath() + QStringLiteral("/orvi-fuzz-XXXXXX")) {}

    bool valid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Writes the input to a file of this name inside the folder and returns its path, or an empty text.
    QString put(const QString& name, const uint8_t* data, size_t size) const {
        const QString path = file(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
            return {};
        }
        return path;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace FuzzSupport
