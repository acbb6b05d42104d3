#pragma once

#include "ImportProgress.h"
#include "ImportedEntry.h"
#include "box/Box.h"

#include <map>
#include <optional>

// What an import will add to the vault, and the one write that adds it.
namespace ItemImport {

// An entry with the same title, username and URL as an item already in the vault, or as an earlier entry of the same
// source: skipped, or kept beside it.
enum class Duplicates { skip, keep };

struct Plan {
    QString format;
    std::vector<HiveOrviItem> items;
    QStringList duplicates; // titles of the entries that match a vault item
    QStringList repeated;   // titles of the entries that match an earlier entry of the source (and no vault item)
    int skipped = 0;        // of both kinds, when they are skipped
    std::map<QString, int> perCategory;
    ImportLosses losses;
};

// The items of the source, mapped, duplicates told against the vault's live items and the source's earlier entries
// (the first of a repeated entry is always kept). Fails naming the entry whose item cannot be made. Reports the
// mapping stage.
Result<Plan> plan(const ImportedSource& source, const std::vector<ItemPtr>& vault, Duplicates duplicates,
                  const ImportProgressSink& progress = {});

// The report a user reads before and after: counts per category, duplicates, what is not carried.
QString report(const Plan& plan, bool written);

// The moments of a write a crash may fall between, for the tests that stop a write there.
enum class Step { copyKept, boxPrepared, installed };

// Box copies an import keeps in the temp folder ("items.hive.before-import-*"): once one is installed, the newest this
// many stay, the one just made always among them.
inline constexpr int kKeptImportCopies = 5;

// Adds the plan's items to the box in one step: the box file as it was is first copied into the temp folder (its
// path returned), then the box's items and the new ones, under new integer keys after the box's own, are written to
// a new file that replaces the box file by rename under the box's lock, so a failure or a crash leaves every item
// or none, and no temporary file. Needs the box open for changes, and its key. Reports the writing stage.
Result<QString> write(Box& box, const TypeRegistry& types, std::span<const uint8_t> key, const Plan& plan,
                      const std::function<void(Step)>& afterStep = {}, const ImportProgressSink& progress = {});

// The same write in two halves, so the costly one runs off the box's thread: prepare (any thread) copies the box file
// aside and writes the new box from a snapshot of the box's items; install (the box's thread) makes it the box. A
// prepared write that is not installed (the box changed meanwhile, the screen went) is abandoned.
struct Prepared {
    QString keptCopy; // the box as it was, in the temp folder; empty when there was no box file
    std::optional<Box::Prepared> box;
};
Result<Prepared> prepare(const QString& boxFilePath, const std::vector<ItemPtr>& snapshot, const TypeRegistry& types,
                         std::span<const uint8_t> key, const Plan& plan,
                         const std::function<void(Step)>& afterStep = {}, const ImportProgressSink& progress = {});
// The kept copy's path once installed, the older copies beyond kKeptImportCopies deleted (under the box's lock, which
// its thread holds); on failure the box is as it was and the copy is gone.
Result<QString> install(Box& box, Prepared prepared, const std::function<void(Step)>& afterStep = {});
// Deletes what prepare made: the new box file and the copy, which would only mislead whoever found it.
void abandon(Prepared& prepared);

} // namespace ItemImport
