#pragma once

#include <QString>

#include <optional>

// What the object a write replaces must be for the write to happen: anything, nothing (If-None-Match: *), or the
// version with this entity tag (If-Match). A server that evaluates the condition answers 412 when it does not hold.
struct S3WriteCondition {
    enum class Kind { any, absent, matches };

    Kind kind = Kind::any;
    // Without the surrounding quotes; only for matches.
    QString etag;

    static S3WriteCondition absent() { return {Kind::absent, {}}; }
    static S3WriteCondition matching(const QString& etag) { return {Kind::matches, etag}; }

    // Whether the object as found (its entity tag, none when there is no object) is what the condition asks: what
    // a server that evaluates the condition decides, for one that does not.
    bool heldBy(const std::optional<QString>& currentEtag) const {
        switch (kind) {
        case Kind::any:
            return true;
        case Kind::absent:
            return !currentEtag;
        case Kind::matches:
            return currentEtag && *currentEtag == etag;
        }
        return false;
    }
};
