/*
 * Turns object keys and typed text into names for a single file or folder. plainFileName cleans a
 * key's last segment and passes it through fitted, which shortens it but tries to keep the
 * extension. claimFreePath reserves a name on disk by creating an empty file there, moving on to
 * numbered variants while names are taken. validateFolderName alters nothing and returns a message
 * for a name it refuses. Both the cleaning and the refusing rest on isHidden, so a change there
 * affects files and folders alike.
 */
#include "SafeNames.h"

#include "FileSystem.h"

#include <QList>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>

namespace {

// The longest suffix, " (999)", adds 6 bytes, so a name of 240 bytes grows to 246 at most.
constexpr int kMaxNumberedCopies = 999;
const QString kInvalidFolderName = QStringLiteral("Invalid Folder Name");

// Goes by Unicode category, so invisible joiners count as well: an emoji sequence held together by
// U+200D gets a "_" at each joint in plainFileName.
bool isHidden(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Only the two names with a meaning in paths; "..." is an ordinary name and passes.
bool isDots(const QString& name) {
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// "a.tar" and ".gz" for "a.tar.gz"; a leading dot starts a name, not an extension (".bashrc").
std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // -1 means no dot and 0 a leading one; either way the whole name is the stem.
    if (dot <= 0) {
        return {name, QString()};
    }
    return {name.left(dot), name.mid(dot)};
}

// Whole code points are kept from the start of the stem while they fit; an extension too long to keep with any stem
// is cut like the rest.
QString fitted(const QString& name) {
    if (name.toUtf8().size() <= SafeNames::kMaxFileNameBytes) {
        return name;
    }
    auto [stem, extension] = splitExtension(name);
    // From 120 bytes on, the part after the dot is treated as ordinary text. With a 1-byte stem
    // and a 299-byte extension, room would be 240 - 299 = -59: the stem would vanish and the
    // result would still be too long.
    if (extension.toUtf8().size() >= SafeNames::kMaxFileNameBytes / 2) {
        stem = name;
        extension.clear();
    }
    // ".pdf" leaves 236 bytes for the stem: 236 ASCII letters, or 78 three-byte characters (234
    // bytes), as a 79th would need 237.
    const qsizetype room = SafeNames::kMaxFileNameBytes - extension.toUtf8().size();
    QString kept;
    qsizetype bytes = 0;
    for (const uint c : stem.toUcs4()) {
        const auto point = static_cast<char32_t>(c);
        const QString one = QString::fromUcs4(&point, 1);
        bytes += one.toUtf8().size();
        if (bytes > room) {
            break;
        }
        kept += one;
    }
    return kept + extension;
}

} // namespace

QString SafeNames::plainFileName(const QString& objectKey) {
    // Empty parts are skipped, so "docs/a.txt/" still gives "a.txt", while "///" leaves no segment
    // at all.
    const QStringList segments = objectKey.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString segment = segments.isEmpty() ? QString() : segments.last();
    QString name;
    name.reserve(segment.size());
    for (const uint c : segment.toUcs4()) {
        const auto point = static_cast<char32_t>(c);
        if (point == U'\\' || isHidden(point)) {
            name += QLatin1Char('_');
        } else {
            name += QString::fromUcs4(&point, 1);
        }
    }
    // Tested after the replacement, so a segment of one control character has become "_" by now
    // and is kept.
    if (name.trimmed().isEmpty() || isDots(name)) {
        return kFallbackFileName;
    }
    return fitted(name);
}

Result<QString> SafeNames::claimFreePath(const QString& folder, const QString& name) {
    // A NUL is refused because the system call would take it as the end of the path and create a
    // shorter name.
    if (name.isEmpty() || isDots(name) || name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0'))) {
        return Result<QString>::fail(QStringLiteral("\"%1\" is not a plain file name.").arg(name));
    }
    const auto [stem, extension] = splitExtension(name);
    for (int n = 0; n <= kMaxNumberedCopies; ++n) {
        const QString candidate = n == 0 ? name : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        const QString path = folder + QLatin1Char('/') + candidate;
        // O_EXCL: the name is ours only if this call made the file.
        const FileSystem::Fd made = FileSystem::open(path, O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (made.valid()) {
            return path;
        }
        // errno is copied before another call can overwrite it. Only EEXIST is worth another
        // number; a missing folder or a denied permission would fail the same way for each
        // candidate.
        if (const int err = errno; err != EEXIST) {
            return FileSystem::failure(QStringLiteral("Could not create"), path, err);
        }
    }
    return Result<QString>::fail(QStringLiteral("%1 already holds \"%2\" and %3 numbered copies of it.")
                                     .arg(folder, name)
                                     .arg(kMaxNumberedCopies));
}

// Tabs and newlines are control characters too, so text of several lines fails; empty text passes.
bool SafeNames::isPlainText(const QString& text) {
    const QList<uint> points = text.toUcs4();
    return std::none_of(points.cbegin(), points.cend(), [](uint c) { return isHidden(static_cast<char32_t>(c)); });
}

// The first check that fails picks the message: a name with both a slash and a control character
// is reported for the slash.
std::optional<QString> SafeNames::validateFolderName(const QString& name) {
    if (name.trimmed().isEmpty() || isDots(name)) {
        return kInvalidFolderName;
    }
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return QStringLiteral("A folder name cannot contain \"/\" or \"\\\".");
    }
    if (!isPlainText(name)) {
        return QStringLiteral("A folder name cannot contain control characters.");
    }
    return std::nullopt;
}
