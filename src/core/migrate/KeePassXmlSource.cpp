/*
 * Streams a KeePass XML document once, front to back, turning its entries into ImportedEntry
 * values and noting what they do not carry. keepassXml() checks the size and runs a Reader, whose
 * run() walks the top level, group() recurses through folders and entry() reads one item. They
 * share one stream position: each helper starts on a start element and, on success, leaves the
 * stream at the matching end element. Protected values are decoded by a callback that expects them
 * in document order, so unwanted elements are walked as well. The first failure ends the import
 * and drops the entries gathered so far.
 */
#include "ImportSources.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Seconds from 0001-01-01 to 1970-01-01: the epoch of a database's binary times.
constexpr qint64 kDotNetEpochOffset = 62135596800LL;
// Seconds from 0001-01-01 to the end of 9999, the last moment such a time can name.
constexpr qint64 kDotNetLastSecond = 315537897599LL;

// Tries ISO text first, then base64 of eight bytes holding a little-endian count of seconds since
// year 1. A count of 63839664000 less the epoch offset is 1704067200, which is 2024-01-01T00:00:00
// UTC. Text in neither form gives a null QDateTime, so a bad time does not fail the import.
QDateTime keepassTime(const QString& text) {
    QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
    if (iso.isValid()) {
        return iso.toUTC();
    }
    const QByteArray raw = QByteArray::fromBase64(text.toLatin1());
    // fromBase64() skips characters it does not know instead of failing, so the length has to tell
    // a time from other text; the memcpy below needs exactly eight bytes.
    if (raw.size() != 8) {
        return {};
    }
    qint64 seconds = 0;
    std::memcpy(&seconds, raw.constData(), 8);
    seconds = qFromLittleEndian(seconds);
    // Any other count is no time at all, and subtracting the epoch from it could overflow.
    if (seconds < 0 || seconds > kDotNetLastSecond) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(seconds - kDotNetEpochOffset, Qt::UTC);
}

// Good for one run() only: the stream is read forward and the result is moved out at the end. The
// callback and the progress sink are held by reference and must outlive the object, while the XML
// is copied into the stream.
class Reader {
public:
    Reader(QByteArrayView xml, const ImportSources::Unprotect& unprotect, const ImportProgressSink& progress)
        : m_xml(xml.toByteArray()), m_unprotect(unprotect), m_progress(progress), m_size(xml.size()) {}

    Result<ImportedSource> run() {
        m_source.format = QStringLiteral("keepass-xml");
        report(0);
        if (!m_xml.readNextStartElement() || m_xml.name() != u"KeePassFile") {
            return fail(QStringLiteral("the document is not a KeePass file (no KeePassFile element)"));
        }
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"Meta") {
                if (auto read = meta(); !read) {
                    return read.failure();
                }
            } else if (m_xml.name() == u"Root") {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"Group") {
                        if (auto read = group({}, 0); !read) {
                            return read.failure();
                        }
                    } else if (auto skipped = skip(); !skipped) {
                        return skipped.failure();
                    }
                }
            } else if (auto skipped = skip(); !skipped) {
                return skipped.failure();
            }
        }
        // readNextStartElement() returns false at an end element and on an error alike, so a
        // finished loop does not tell which it was. This check also catches an error that ended
        // the loop in meta() or the one over Root.
        if (m_xml.hasError()) {
            return fail(QStringLiteral("the XML is malformed: ") + m_xml.errorString());
        }
        report(m_size);
        return std::move(m_source);
    }

private:
    // The offset counts characters, never more than the document's bytes, so the end's report is never below it.
    void report(qint64 done) const {
        if (m_progress) {
            m_progress(ImportProgress{ImportProgress::Stage::reading, std::min(done, m_size), m_size});
        }
    }

    // Puts the stream's current line in front of the message. Callers hand a nested Failure up
    // unchanged, so the line is the one where reading stopped.
    Failure fail(const QString& what) const {
        return Failure{QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(what)};
    }

    // Skips an element, decoding any protected value inside so the inner stream stays in step.
    Result<void> skip() {
        while (m_xml.readNextStartElement()) {
            if (m_xml.attributes().value(QLatin1String("Protected")) == u"True") {
                // The decoded text is dropped; the call is made for its effect on the callback's
                // position. Without it the next protected value would be decoded with the wrong
                // part of the inner stream.
                if (auto v = value(); !v) {
                    return v.failure();
                }
            } else if (auto skipped = skip(); !skipped) {
                return skipped;
            }
        }
        return m_xml.hasError() ? Result<void>(fail(m_xml.errorString())) : Result<void>::success();
    }

    // The current element's text, decoded when protected.
    Result<QString> value() {
        // Read before readElementText(), which moves on to the end element, where these attributes
        // are gone.
        const bool isProtected = m_xml.attributes().value(QLatin1String("Protected")) == u"True";
        const QString text = m_xml.readElementText();
        if (m_xml.hasError()) {
            return fail(m_xml.errorString());
        }
        // Measures the text as it stands in the XML, so a protected value is counted in base64
        // characters, before decoding.
        if (text.size() > ImportLimits::kMaxValueBytes) {
            return fail(QStringLiteral("a value is longer than %1 characters").arg(ImportLimits::kMaxValueBytes));
        }
        // With no callback a protected value comes back as its raw text and is not an error.
        if (!isProtected || !m_unprotect) {
            return text;
        }
        const QByteArray base64 = text.toLatin1();
        auto clear = m_unprotect(QByteArrayView(base64));
        if (!clear) {
            return fail(QStringLiteral("a protected value cannot be decoded: ") + clear.error());
        }
        return QString::fromUtf8(clear.value().data(), qsizetype(clear.value().size()));
    }

    // Nothing from Meta is kept. An XML error between its children still returns success here, and
    // run() reports it once its own loop stops.
    Result<void> meta() {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"CustomIcons") {
                while (m_xml.readNextStartElement()) {
                    if (auto skipped = skip(); !skipped) {
                        return skipped;
                    }
                }
            } else if (auto skipped = skip(); !skipped) {
                return skipped;
            }
        }
        return Result<void>::success();
    }

    // Takes the path by value, so a name added here reaches this group's entries and subgroups but
    // not its siblings. With a root "Passwords" holding "Internet", which holds "Mail", entries in
    // the innermost group get "Internet/Mail". The path grows when Name is met, so it applies to
    // what follows that element.
    Result<void> group(QStringList path, int depth) {
        // The root is depth 0, so kMaxGroupDepth levels of subgroups pass. The limit bounds the
        // recursion of group().
        if (depth > ImportLimits::kMaxGroupDepth) {
            return fail(QStringLiteral("groups nest deeper than %1").arg(ImportLimits::kMaxGroupDepth));
        }
        bool named = false;
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == u"Name" && !named) {
                auto text = value();
                if (!text) {
                    return text.failure();
                }
                // The root group's name is the database's, not a folder of the user's.
                if (depth > 0) {
                    path.append(text.value());
                }
                named = true;
            } else if (name == u"Entry") {
                auto read = entry(path, false);
                if (!read) {
                    return read.failure();
                }
                // Tested before the push: entry number kMaxEntries is kept, and the next one fails
                // the whole import instead of cutting it short.
                if (qsizetype(m_source.entries.size()) >= ImportLimits::kMaxEntries) {
                    return fail(QStringLiteral("more than %1 entries").arg(ImportLimits::kMaxEntries));
                }
                m_source.entries.push_back(std::move(read).value());
                if (m_source.entries.size() % kImportProgressEvery == 0) {
                    report(m_xml.characterOffset());
                }
            } else if (name == u"Group") {
                if (auto read = group(path, depth + 1); !read) {
                    return read;
                }
            } else if (auto skipped = skip(); !skipped) {
                return skipped;
            }
        }
        return m_xml.hasError() ? Result<void>(fail(m_xml.errorString())) : Result<void>::success();
    }

    // Reads one Entry element, either a current item or, with inHistory set, one of its earlier
    // versions. Children may come in any order, so attachments, icon and versions are only noted
    // in the loop and reported after it, when the title is known. An earlier version adds nothing
    // to the losses, and a History inside it goes to skip(), so entry() nests one level at most.
    Result<ImportedEntry> entry(const QStringList& path, bool inHistory) {
        ImportedEntry e;
        if (!path.isEmpty()) {
            e.tags.append(path.join(QLatin1Char('/')));
        }
        int attachments = 0;
        int history = 0;
        bool customIcon = false;
        QString totpSeed, totpSettings;
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == u"String") {
                QString key, text;
                bool hidden = false;
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"Key") {
                        key = m_xml.readElementText();
                    } else if (m_xml.name() == u"Value") {
                        // Taken before value() moves the stream off this element. Either attribute
                        // marks the text as hidden, but value() looks at Protected alone when it
                        // decides on decoding.
                        hidden = m_xml.attributes().value(QLatin1String("Protected")) == u"True" ||
                                 m_xml.attributes().value(QLatin1String("ProtectInMemory")) == u"True";
                        auto v = value();
                        if (!v) {
                            return v.failure();
                        }
                        text = std::move(v).value();
                    } else if (auto skipped = skip(); !skipped) {
                        return skipped.failure();
                    }
                }
                // Key and Value may come in either order, so the key is acted on only after the
                // whole String element has been read.
                if (key == u"Title") {
                    e.title = text;
                } else if (key == u"UserName") {
                    e.username = text;
                } else if (key == u"Password") {
                    e.password = text;
                } else if (key == u"URL") {
                    if (!text.isEmpty()) {
                        e.urls.prepend(text);
                    }
                } else if (key == u"Notes") {
                    e.notes = text;
                } else if (key == u"otp") {
                    e.otp = text;
                } else if (key == u"TOTP Seed") {
                    totpSeed = text;
                } else if (key == u"TOTP Settings") {
                    totpSettings = text;
                } else if (key.startsWith(u"KP2A_URL") || key.startsWith(u"URL_")) {
                    // Further URLs stay extras under their own key, with the last flag set to mark
                    // them as URLs.
                    e.extras.push_back({key, text, false, true});
                } else {
                    e.extras.push_back({key, text, hidden});
                }
            } else if (name == u"Binary") {
                ++attachments;
                if (auto skipped = skip(); !skipped) {
                    return skipped.failure();
                }
            } else if (name == u"CustomIconUUID") {
                customIcon = !m_xml.readElementText().isEmpty();
            } else if (name == u"Tags") {
                // These follow the group path, which is the first tag if there is one. Both
                // separators count: "work; mail,bank" gives "work", "mail" and "bank".
                for (const QString& tag :
                     m_xml.readElementText().split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
                    e.tags.append(tag.trimmed());
                }
            } else if (name == u"Times") {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"CreationTime") {
                        e.created = keepassTime(m_xml.readElementText());
                    } else if (m_xml.name() == u"LastModificationTime") {
                        e.updated = keepassTime(m_xml.readElementText());
                    } else if (auto skipped = skip(); !skipped) {
                        return skipped.failure();
                    }
                }
            } else if (name == u"History" && !inHistory) {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"Entry") {
                        // Read in full: its protected values are in the inner stream's order.
                        if (auto old = entry({}, true); !old) {
                            return old.failure();
                        }
                        ++history;
                    } else if (auto skipped = skip(); !skipped) {
                        return skipped.failure();
                    }
                }
            } else if (auto skipped = skip(); !skipped) {
                return skipped.failure();
            }
        }
        if (m_xml.hasError()) {
            return fail(m_xml.errorString());
        }
        // Decided after the loop because "otp" may come later than the seed, and it wins over the
        // seed when both are there. The settings are not merged into the seed but kept beside it
        // as an extra.
        if (e.otp.isEmpty() && !totpSeed.isEmpty()) {
            e.otp = totpSeed;
            if (!totpSettings.isEmpty()) {
                e.extras.push_back({QStringLiteral("TOTP Settings"), totpSettings});
            }
        }
        if (!inHistory) {
            const QString who = QStringLiteral("entry \"%1\"").arg(e.title);
            if (attachments) {
                m_source.losses.attachments += attachments;
                m_source.losses.lines.append(
                    QStringLiteral("%1: %2 attachments are not carried").arg(who).arg(attachments));
            }
            if (customIcon) {
                m_source.losses.customIcons += 1;
                m_source.losses.lines.append(QStringLiteral("%1: its custom icon is not carried").arg(who));
            }
            if (history) {
                m_source.losses.history += history;
                m_source.losses.lines.append(
                    QStringLiteral("%1: %2 earlier versions are not carried").arg(who).arg(history));
            }
        }
        return e;
    }

    QXmlStreamReader m_xml;
    const ImportSources::Unprotect& m_unprotect;
    const ImportProgressSink& m_progress;
    const qint64 m_size;
    ImportedSource m_source;
};

} // namespace

Result<ImportedSource> ImportSources::keepassXml(QByteArrayView xml, const Unprotect& unprotect,
                                                 const ImportProgressSink& progress) {
    // Checked before the Reader copies the bytes; a document of exactly kMaxFileBytes still
    // passes.
    if (xml.size() > ImportLimits::kMaxFileBytes) {
        return Result<ImportedSource>::fail(
            QStringLiteral("the file is larger than %1 bytes").arg(ImportLimits::kMaxFileBytes));
    }
    return Reader(xml, unprotect, progress).run();
}
