#include "ItemMergeWriter.h"

#include <limits>
#include <map>
#include <set>

namespace {

constexpr quint64 kKeyLimit = quint64(std::numeric_limits<quint32>::max()) + 1;

bool sameItem(const ItemPtr& a, const ItemPtr& b) {
    return a == b || a->sameContent(*b);
}

bool hasIntegerKey(const ItemPtr& item) {
    return item->key && std::holds_alternative<quint32>(*item->key);
}

// How the head of the line is laid over the box: each item keeps the key of an equal box item, or takes the key
// of the box item in its place when both are copies of one item (put there). Integer keys only: a text key sorts
// after every integer key, so the new keys of the rest of the line could not follow it.
struct Head {
    std::vector<BoxKey> keys;
    std::vector<std::pair<BoxKey, HiveOrviItem>> replaced;
};

Head headOf(const std::vector<ItemPtr>& before, const std::vector<ItemPtr>& merged) {
    Head head;
    size_t next = 0;
    for (const ItemPtr& item : merged) {
        if (next < before.size() && hasIntegerKey(before[next]) && !sameItem(before[next], item) &&
            before[next]->identifier == item->identifier) {
            head.keys.push_back(*before[next]->key);
            head.replaced.emplace_back(*before[next]->key, *item);
            ++next;
            continue;
        }
        size_t found = next;
        while (found < before.size() && !sameItem(before[found], item)) {
            ++found;
        }
        if (found == before.size() || !hasIntegerKey(before[found])) {
            break;
        }
        head.keys.push_back(*before[found]->key);
        next = found + 1;
    }
    return head;
}

struct KeyRange {
    std::optional<quint32> lowest;
    std::optional<quint32> highest;
};

KeyRange integerKeyRange(const std::vector<BoxKey>& keys) {
    KeyRange range;
    for (const BoxKey& key : keys) {
        if (const auto* integer = std::get_if<quint32>(&key)) {
            range.lowest = range.lowest ? std::min(*range.lowest, *integer) : *integer;
            range.highest = range.highest ? std::max(*range.highest, *integer) : *integer;
        }
    }
    return range;
}

// The first of `count` free consecutive keys above every key in use.
std::optional<quint32> blockAbove(const KeyRange& range, size_t count) {
    const quint64 above = range.highest ? quint64(*range.highest) + 1 : 0;
    return above + count <= kKeyLimit ? std::optional<quint32>(quint32(above)) : std::nullopt;
}

} // namespace

Result<ItemMergeWriter::Plan> ItemMergeWriter::plan(const std::vector<BoxKey>& keys, const std::vector<ItemPtr>& before,
                                                    const std::vector<ItemPtr>& merged) {
    Head head = headOf(before, merged);
    if (head.keys.size() == merged.size() && head.keys.size() == keys.size() && head.replaced.empty()) {
        return Plan(); // the box already holds the line
    }
    const KeyRange range = integerKeyRange(keys);
    std::optional<quint32> start = blockAbove(range, merged.size() - head.keys.size());
    if (!start) {
        // At the top of the key range: everything is written anew from key 0 once the low keys are free.
        head = Head();
        if (range.lowest && quint64(*range.lowest) < merged.size()) {
            return Result<Plan>::fail(
                QStringLiteral("The item box has no free block of %1 integer keys.").arg(merged.size()));
        }
        start = 0;
    }
    Plan plan;
    const std::set<BoxKey> keep(head.keys.begin(), head.keys.end());
    for (const BoxKey& key : keys) {
        if (!keep.count(key)) {
            plan.deletions.push_back(key);
        }
    }
    // In-place replacements and the rest go in one write, before any deletion.
    plan.puts = std::move(head.replaced);
    plan.puts.reserve(merged.size());
    for (size_t i = head.keys.size(); i < merged.size(); ++i) {
        plan.puts.emplace_back(BoxKey(quint32(*start + (i - head.keys.size()))), *merged[i]);
    }
    return plan;
}

Result<void> ItemMergeWriter::apply(Box& box, Plan plan) {
    if (plan.empty()) {
        return Result<void>::success();
    }
    if (auto written = box.putMany(std::move(plan.puts)); !written) {
        return written;
    }
    return box.deleteMany(plan.deletions);
}

std::vector<std::pair<BoxKey, ItemPtr>> ItemMergeWriter::outcome(const std::vector<BoxKey>& keys,
                                                                 const std::vector<ItemPtr>& before, Plan plan) {
    std::map<BoxKey, ItemPtr> entries;
    for (size_t i = 0; i < keys.size() && i < before.size(); ++i) {
        entries.emplace_hint(entries.end(), keys[i], before[i]);
    }
    for (const BoxKey& key : plan.deletions) {
        entries.erase(key);
    }
    for (auto& [key, item] : plan.puts) {
        item.key = key;
        entries.insert_or_assign(key, std::make_shared<const HiveOrviItem>(std::move(item)));
    }
    return {std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())};
}

Result<void> ItemMergeWriter::write(Box& box, const std::vector<ItemPtr>& before, const std::vector<ItemPtr>& merged) {
    auto planned = plan(box.keys(), before, merged);
    if (!planned) {
        return planned.failure();
    }
    return apply(box, std::move(planned.value()));
}
