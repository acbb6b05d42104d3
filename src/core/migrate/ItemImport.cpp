/*
 * Brings the entries of a source into the vault in stages. plan maps each entry to an item and
 * sorts out duplicates without touching the box, report puts that plan into words, and write runs
 * prepare and then install. prepare does the slow file work, copying the old box and writing a new
 * one from a snapshot, and install swaps it in. The Prepared value passed between them holds the
 * copy's path and the new box, and a failure once that path is set goes through abandon.
 */
#include "ItemImport.h"

#include "ItemMapping.h"
#include "archive/VaultUpkeep.h"
#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"
#include "common/OrviPaths.h"
#include "common/SafeNames.h"

#include <QFileInfo>

#include <limits>
#include <set>
#include <tuple>

namespace {

using Identity = std::tuple<QString, QString, QString>;

// Entries are compared after mapping, so they and the vault's items are read by the same rules.
// Case counts, and a missing username or URL compares as an empty string.
Identity identityOf(const HiveOrviItem& item) {
    return {item.title, ItemMapping::usernameOf(item), ItemMapping::urlOf(item)};
}

// The name of a box's copies before an import, without the time that ends each: "items.hive.before-import-".
QString copyPrefix(const QString& boxFilePath) {
    // prepare names the new copy with this and install finds the older ones by it plus a "*", so
    // the two must agree.
    return QFileInfo(boxFilePath).fileName() + QStringLiteral(".before-import-");
}

} // namespace

Result<ItemImport::Plan> ItemImport::plan(const ImportedSource& source, const std::vector<ItemPtr>& vault,
                                          Duplicates duplicates, const ImportProgressSink& progress) {
    std::set<Identity> present;
    for (const ItemPtr& item : vault) {
        // An item in the trash does not count: an entry equal to it is imported as new.
        if (!item->trashed) {
            present.insert(identityOf(*item));
        }
    }
    const auto report = [&progress, total = qint64(source.entries.size())](qint64 done) {
        if (progress) {
            progress(ImportProgress{ImportProgress::Stage::mapping, done, total});
        }
    };
    report(0);
    Plan plan;
    plan.format = source.format;
    plan.losses = source.losses;
    plan.items.reserve(source.entries.size());
    // The source's own entries seen so far, kept or skipped: a third copy is as much a repeat as the second.
    std::set<Identity> seen;
    int index = 0;
    for (const ImportedEntry& entry : source.entries) {
        ++index;
        // With 600 entries the reports are 0, 256, 512 and 600, the last from the call after the
        // loop.
        if (index % kImportProgressEvery == 0) {
            report(index);
        }
        auto item = ItemMapping::toItem(entry);
        if (!item) {
            return importFailure(QStringLiteral("entry %1 (\"%2\")").arg(index).arg(entry.title), item.error());
        }
        Identity identity = identityOf(item.value());
        QStringList* duplicateOf = nullptr;
        // The vault is asked first, and an entry that matches it does not enter seen. Its second
        // copy in the file is therefore listed as another vault duplicate, not as repeated. The
        // identity may be moved into the set because nothing reads it afterwards.
        if (present.count(identity)) {
            duplicateOf = &plan.duplicates;
        } else if (!seen.insert(std::move(identity)).second) {
            duplicateOf = &plan.repeated;
        }
        if (duplicateOf) {
            duplicateOf->append(entry.title);
            if (duplicates == Duplicates::skip) {
                ++plan.skipped;
                continue;
            }
        }
        // Has to come before the move below, which empties the item. Skipped entries do not get
        // here, so the counts add up to items.size().
        plan.perCategory[item.value().category] += 1;
        plan.items.push_back(std::move(item).value());
    }
    report(index);
    return plan;
}

// Works from the plan alone, so the text before and after a write differs only in "to import" and
// "imported". With 10 entries of which 3 were skipped, it says 7 items.
QString ItemImport::report(const Plan& plan, bool written) {
    QStringList lines;
    lines << QStringLiteral("format: %1").arg(plan.format);
    lines << QStringLiteral("%1: %2 items")
                 .arg(written ? QStringLiteral("imported") : QStringLiteral("to import"))
                 .arg(plan.items.size());
    for (const auto& [category, count] : plan.perCategory) {
        lines << QStringLiteral("  %1: %2").arg(category).arg(count);
    }
    // Either kind of duplicate is skipped by the one choice, so any skip says which it was.
    const bool duplicatesSkipped = plan.skipped > 0;
    if (!plan.duplicates.isEmpty()) {
        lines << QStringLiteral("duplicates of items in the vault (same title, username and URL): %1, %2")
                     .arg(plan.duplicates.size())
                     .arg(duplicatesSkipped ? QStringLiteral("skipped") : QStringLiteral("kept both"));
        for (const QString& title : plan.duplicates) {
            lines << QStringLiteral("  %1").arg(title);
        }
    }
    if (!plan.repeated.isEmpty()) {
        lines << QStringLiteral("entries repeated in the file (same title, username and URL as an earlier one): %1, %2")
                     .arg(plan.repeated.size())
                     .arg(duplicatesSkipped ? QStringLiteral("skipped") : QStringLiteral("kept"));
        for (const QString& title : plan.repeated) {
            lines << QStringLiteral("  %1").arg(title);
        }
    }
    const ImportLosses& l = plan.losses;
    lines << QStringLiteral("not carried: %1 attachments, %2 custom icons, %3 password history entries, %4 passkeys, "
                            "%5 other entries")
                 .arg(l.attachments)
                 .arg(l.customIcons)
                 .arg(l.history)
                 .arg(l.passkeys)
                 .arg(l.other);
    for (const QString& line : l.lines) {
        lines << QStringLiteral("  %1").arg(line);
    }
    return lines.join(QLatin1Char('\n'));
}

Result<QString> ItemImport::write(Box& box, const TypeRegistry& types, std::span<const uint8_t> key, const Plan& plan,
                                  const std::function<void(Step)>& afterStep, const ImportProgressSink& progress) {
    using R = Result<QString>;
    // Nothing to add is a success with an empty path: no copy is made, no step is announced and
    // the box need not be open.
    if (plan.items.empty()) {
        return QString();
    }
    if (!box.isOpen() || box.access() != BoxAccess::readWrite) {
        return R::fail(QStringLiteral("The vault's item box is not open for changes; nothing was imported."));
    }
    auto prepared = prepare(box.filePath(), box.values(), types, key, plan, afterStep, progress);
    if (!prepared) {
        return prepared.failure();
    }
    return install(box, std::move(prepared).value(), afterStep);
}

Result<ItemImport::Prepared> ItemImport::prepare(const QString& boxFilePath, const std::vector<ItemPtr>& snapshot,
                                                 const TypeRegistry& types, std::span<const uint8_t> key,
                                                 const Plan& plan, const std::function<void(Step)>& afterStep,
                                                 const ImportProgressSink& progress) {
    using R = Result<Prepared>;
    const auto step = [&afterStep](Step done) {
        if (afterStep) {
            afterStep(done);
        }
    };
    Prepared made;
    if (QFileInfo::exists(boxFilePath)) {
        auto claimed = SafeNames::claimFreePath(OrviPaths::temp(), copyPrefix(boxFilePath) + FileSystem::utcStamp());
        if (!claimed) {
            return claimed.failure();
        }
        // Set before the copying starts, so that abandon also removes a copy that failed halfway.
        made.keptCopy = claimed.value();
        if (auto copied = FileSystem::copyFilePrivately(boxFilePath, made.keptCopy); !copied) {
            abandon(made);
            return R::fail(QStringLiteral("Could not keep a copy of the vault's box, so nothing was changed: ") +
                           copied.error());
        }
    }
    // Announced also when there was no box file and so no copy.
    step(Step::copyKept);
    // The box's own items keep their keys, so nothing that names one by its key loses it.
    std::vector<std::pair<BoxKey, ItemPtr>> entries;
    entries.reserve(snapshot.size() + plan.items.size());
    quint32 next = 0;
    for (const ItemPtr& item : snapshot) {
        if (!item || !item->key) {
            continue;
        }
        if (const quint32* number = std::get_if<quint32>(&*item->key)) {
            // New numbers start after the highest integer key: with 0, 1 and 7 present the first
            // new item gets 8, and gaps are not filled. Keys of another kind are carried over
            // without affecting the count.
            next = std::max(next, *number + 1);
        }
        entries.emplace_back(*item->key, item);
    }
    // Summed in 64 bits because 32 could wrap. With next at 4294967290, five items pass and take
    // keys up to 4294967294, while six are refused. Past this check the ++next below cannot
    // overflow.
    if (quint64(next) + plan.items.size() > quint64(std::numeric_limits<quint32>::max())) {
        abandon(made);
        return R::fail(QStringLiteral("The vault's keys would run out; nothing was imported."));
    }
    // The plan stays untouched, so each item is copied before it gets a key. The key inside the
    // item and the one it is stored under must be the same.
    for (const HiveOrviItem& item : plan.items) {
        HiveOrviItem stored = item;
        stored.key = BoxKey(next);
        entries.emplace_back(BoxKey(next), std::make_shared<const HiveOrviItem>(std::move(stored)));
        ++next;
    }
    const qint64 total = qint64(entries.size());
    const auto report = [&progress, total](qint64 done) {
        if (progress) {
            progress(ImportProgress{ImportProgress::Stage::writing, done, total});
        }
    };
    report(0);
    auto box = Box::prepare(boxFilePath, types, key, std::move(entries),
                            [&report](size_t done, size_t) { report(qint64(done)); });
    if (!box) {
        abandon(made);
        return R::fail(QStringLiteral("The vault was left as it was: ") + box.error());
    }
    // The end only once the new file is durable: a bar at its end promises the write is done.
    report(total);
    made.box.emplace(std::move(box).value());
    step(Step::boxPrepared);
    return made;
}

Result<QString> ItemImport::install(Box& box, Prepared prepared, const std::function<void(Step)>& afterStep) {
    using R = Result<QString>;
    // abandon empties the optional, so a value abandoned earlier is turned away here.
    if (!prepared.box) {
        abandon(prepared);
        return R::fail(QStringLiteral("The vault was left as it was: nothing was prepared to import."));
    }
    if (auto installed = box.install(std::move(*prepared.box)); !installed) {
        prepared.box.reset();
        abandon(prepared);
        return R::fail(QStringLiteral("The vault was left as it was: ") + installed.error());
    }
    // Announced before the older copies are trimmed, so a write stopped at this step can leave
    // more than five.
    if (afterStep) {
        afterStep(Step::installed);
    }
    // The import has succeeded by now, so a failure to delete older copies is ignored. The new
    // copy's path is passed along as the one to spare.
    if (!prepared.keptCopy.isEmpty()) {
        (void)VaultUpkeep::boundBoxCopies(copyPrefix(box.filePath()) + QLatin1Char('*'), kKeptImportCopies,
                                          prepared.keptCopy);
    }
    return prepared.keptCopy;
}

// Clearing the path makes a second call do nothing. The result of the delete is ignored, as the
// callers here already have a failure of their own to return.
void ItemImport::abandon(Prepared& prepared) {
    prepared.box.reset();
    if (!prepared.keptCopy.isEmpty()) {
        (void)FileSystem::deleteFile(prepared.keptCopy);
        prepared.keptCopy.clear();
    }
}
