#include "ItemMerge.h"

#include <QHash>

#include <unordered_set>

namespace {

// Where an identifier first and last occurs in the line.
struct Span {
    size_t first = 0;
    size_t last = 0;
};

// The line holds each object once: the same object on both sides counts as one item, as in a set.
std::vector<const ItemPtr*> lineUp(const std::vector<ItemPtr>& server, const std::vector<ItemPtr>& local) {
    std::vector<const ItemPtr*> line;
    line.reserve(server.size() + local.size());
    std::unordered_set<const HiveOrviItem*> seen;
    seen.reserve(server.size() + local.size());
    for (const auto* side : {&server, &local}) {
        for (const ItemPtr& item : *side) {
            if (item && seen.insert(item.get()).second) {
                line.push_back(&item);
            }
        }
    }
    return line;
}

} // namespace

bool ItemMerge::isEarlier(const HiveOrviItem& a, const HiveOrviItem& b) {
    return a.metadata.updatedTime < b.metadata.updatedTime;
}

ItemMerge::Outcome ItemMerge::merge(const std::vector<ItemPtr>& server, const std::vector<ItemPtr>& local) {
    const std::vector<const ItemPtr*> line = lineUp(server, local);

    QHash<QString, Span> spans;
    spans.reserve(qsizetype(line.size()));
    for (size_t i = 0; i < line.size(); ++i) {
        auto it = spans.find((*line[i])->identifier);
        if (it == spans.end()) {
            spans.insert((*line[i])->identifier, Span{i, i});
        } else {
            it->last = i;
        }
    }

    // Whatever lies between the first and the last copy of an identifier is never compared and always stays.
    std::vector<bool> drop(line.size(), false);
    Outcome outcome;
    outcome.lined = qsizetype(line.size());
    for (const Span& span : std::as_const(spans)) {
        if (span.first == span.last) {
            continue;
        }
        const bool firstIsOlder = isEarlier(**line[span.first], **line[span.last]);
        drop[firstIsOlder ? span.first : span.last] = true;
        ++outcome.dropped;
    }

    outcome.items.reserve(line.size() - size_t(outcome.dropped));
    for (size_t i = 0; i < line.size(); ++i) {
        if (!drop[i]) {
            outcome.items.push_back(*line[i]);
        }
    }
    return outcome;
}
