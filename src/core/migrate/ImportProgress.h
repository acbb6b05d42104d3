#pragma once

#include <QtGlobal>

#include <functional>

// How far an import has come, for a progress bar: its stage, and how much of that stage is done. A stage's reports
// never go back, and its last one has done == total.
struct ImportProgress {
    enum class Stage { reading, mapping, writing };
    Stage stage = Stage::reading;
    // reading: bytes of the document read (its entries are only known once it is read); mapping: entries of the
    // source; writing: entries of the new box, the vault's own among them.
    qint64 done = 0;
    qint64 total = 0;
};

// Called on the thread doing the work, every kImportProgressEvery entries and at each stage's end, never per byte:
// cheap enough to ignore, and it must not throw.
using ImportProgressSink = std::function<void(const ImportProgress&)>;
inline constexpr int kImportProgressEvery = 256;
