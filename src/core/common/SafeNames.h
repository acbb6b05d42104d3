#pragma once

#include "Result.h"

#include <QString>

#include <optional>

// Names from outside, object keys from the bucket and what the user types, made fit to name exactly one file or
// folder: never a path elsewhere, never a file that is already there.
class SafeNames {
public:
    SafeNames() = delete;

    // The most a file name made here takes in UTF-8: the 255 bytes file systems allow, less room for " (999)".
    static constexpr qsizetype kMaxFileNameBytes = 240;
    // What an object whose key yields no usable name is saved as.
    static inline const QString kFallbackFileName = QStringLiteral("download");

    // The file name a download of the object gets: the key's last non-empty segment, each "\", control or format
    // character (which can hide or reorder what a person reads) replaced by "_", cut to kMaxFileNameBytes in its stem
    // so the extension stays. "", ".", ".." and names of only blanks become kFallbackFileName.
    static QString plainFileName(const QString& objectKey);

    // Creates an empty file (0600) at folder + "/" + name, or at "stem (1).ext", "stem (2).ext", ... up to 999 when
    // the name is taken, and returns its path. The caller then moves its own file over it: a file that was there is
    // never replaced, and two callers never get the same path. Fails for a name that is not a plain file name.
    static Result<QString> claimFreePath(const QString& folder, const QString& name);

    // Whether the text holds no control, format or line separator character: nothing that could break a line of
    // output apart or make it read as something else (a right-to-left override, say).
    static bool isPlainText(const QString& text);

    // Why the name cannot be a folder name, or nothing when it can. A folder name becomes one segment of an object
    // key, so nothing in it may add a segment, climb out of the parent or hide from the reader.
    static std::optional<QString> validateFolderName(const QString& name);
};
