/*
 * Translates between Delta JSON and a QTextDocument, line by line. Reading takes two passes:
 * readLines checks the operations and cuts their text into lines, then writeLines makes one text
 * block of each, with formats from blockStyle and charFormat. Writing walks blocks and fragments,
 * rebuilds attributes from the formats and lets append merge neighbouring operations. What the
 * document cannot show travels as JSON text in user properties, so a format handled on the way in
 * needs its counterpart on the way out.
 */
#include "DeltaConverter.h"

#include "shell/Theme.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

constexpr QChar kObjectCharacter = QChar::ObjectReplacementCharacter;

// A stretch of text with one set of attributes and no "\n" in it. When embed is set, text is the
// single object character.
struct Run {
    QString text;
    Json attributes = Json::object();
    std::optional<Json> embed;
};

struct Line {
    std::vector<Run> runs;
    Json attributes = Json::object();
};

QString toQString(const Json& json) {
    return QString::fromStdString(json.dump());
}

// An unset property, broken JSON and JSON other than an object all give an empty object. The false
// argument makes parse return a discarded value instead of throwing.
Json parseStored(const QVariant& stored) {
    if (!stored.isValid()) {
        return Json::object();
    }
    Json json = Json::parse(stored.toString().toStdString(), nullptr, false);
    return json.is_object() ? json : Json::object();
}

// ---- reading Delta ----

Result<std::vector<Line>> readLines(const Json& document) {
    // Starts with one line, so the last element is the one being filled. For "a\nb\n" the parts
    // are "a", "b" and "": a and b each fill and end a line, and the third line, opened by the
    // last "\n", is removed at the end, which leaves two.
    std::vector<Line> lines(1);
    bool open = false; // the last line has content not yet ended by "\n"
    for (const Json& op : document) {
        if (!op.is_object() || !op.contains("insert")) {
            return Result<std::vector<Line>>::fail(QStringLiteral("Document can only contain insert operations"));
        }
        const Json attributes = op.contains("attributes") ? op.at("attributes") : Json::object();
        if (!attributes.is_object() && !attributes.is_null()) {
            return Result<std::vector<Line>>::fail(QStringLiteral("attributes must be an object"));
        }
        const Json attrs = attributes.is_null() ? Json::object() : attributes;
        const Json& insert = op.at("insert");
        if (insert.is_object()) {
            lines.back().runs.push_back(Run{QString(kObjectCharacter), attrs, insert});
            open = true;
            continue;
        }
        if (!insert.is_string()) {
            return Result<std::vector<Line>>::fail(QStringLiteral("an insert must be a text or an embed"));
        }
        const QStringList parts = QString::fromStdString(insert.get<std::string>()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!parts[i].isEmpty()) {
                lines.back().runs.push_back(Run{parts[i], attrs, std::nullopt});
                open = true;
            }
            // Each part but the last was followed by a "\n", which carries the line's formats. The
            // same attributes also go to the text runs of this operation.
            if (i + 1 < parts.size()) {
                lines.back().attributes = attrs;
                lines.emplace_back();
                open = false;
            }
        }
    }
    if (!open && lines.size() > 1) {
        lines.pop_back(); // the document's closing "\n" ends the last line; no further line follows it
    }
    return lines;
}

// A known key whose value has another kind, such as "bold": "yes", falls through to unknown and is
// kept as it came.
QTextCharFormat charFormat(const Json& attributes, int headingLevel) {
    QTextCharFormat format;
    Json unknown = Json::object();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const std::string& key = it.key();
        if (key == "bold" && it->is_boolean()) {
            format.setFontWeight(it->get<bool>() ? QFont::Bold : QFont::Normal);
        } else if (key == "italic" && it->is_boolean()) {
            format.setFontItalic(it->get<bool>());
        } else if (key == "underline" && it->is_boolean()) {
            format.setFontUnderline(it->get<bool>());
        } else if (key == "strike" && it->is_boolean()) {
            format.setFontStrikeOut(it->get<bool>());
        } else if (key == "link" && it->is_string()) {
            format.setAnchor(true);
            format.setAnchorHref(QString::fromStdString(it->get<std::string>()));
            format.setForeground(Theme::link());
        } else {
            unknown[key] = it.value();
        }
    }
    if (!unknown.empty()) {
        format.setProperty(DeltaConverter::kUnknownInlineProperty, toQString(unknown));
    }
    // A block's heading level does not enlarge its text, so the size is set on each run.
    // inlineAttributes leaves it out, since the header is written from the block.
    if (headingLevel > 0) {
        format.setProperty(QTextFormat::FontSizeAdjustment, DeltaConverter::headingSizeAdjustment(headingLevel));
    }
    return format;
}

struct BlockStyle {
    QTextBlockFormat format;
    std::optional<QTextListFormat::Style> list;
};

// A header outside 1 to 6 or a list of another kind, such as "checked", stays in unknown, so that
// lineAttributes can write it back.
BlockStyle blockStyle(const Json& attributes) {
    BlockStyle style;
    Json unknown = Json::object();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const std::string& key = it.key();
        if (key == "header" && it->is_number_integer() && it->get<int>() >= 1 && it->get<int>() <= 6) {
            style.format.setHeadingLevel(it->get<int>());
        } else if (key == "list" && *it == "bullet") {
            style.list = QTextListFormat::ListDisc;
        } else if (key == "list" && *it == "ordered") {
            style.list = QTextListFormat::ListDecimal;
        } else {
            unknown[key] = it.value();
        }
    }
    if (!unknown.empty()) {
        style.format.setProperty(DeltaConverter::kUnknownBlockProperty, toQString(unknown));
    }
    return style;
}

void writeLines(const std::vector<Line>& lines, QTextDocument& document) {
    QTextCursor cursor(&document);
    QTextList* list = nullptr;
    std::optional<QTextListFormat::Style> listStyle;
    for (size_t i = 0; i < lines.size(); ++i) {
        const BlockStyle style = blockStyle(lines[i].attributes);
        // A cleared document already has one block, so the first line formats that one; inserting
        // here would leave an empty block ahead of the text.
        if (i == 0) {
            cursor.setBlockFormat(style.format);
        } else {
            cursor.insertBlock(style.format, QTextCharFormat());
        }
        // Neighbouring lines of one style share a QTextList, so their numbering runs on, and a
        // line outside a list ends it. Two ordered lines, a plain one and another ordered one are
        // numbered 1, 2, none, 1.
        if (style.list && list && listStyle == style.list) {
            list->add(cursor.block());
        } else if (style.list) {
            QTextListFormat listFormat;
            listFormat.setStyle(*style.list);
            list = cursor.createList(listFormat);
        } else {
            list = nullptr;
        }
        listStyle = style.list;
        const int heading = style.format.headingLevel();
        for (const Run& run : lines[i].runs) {
            QTextCharFormat format = charFormat(run.attributes, heading);
            if (run.embed) {
                format.setProperty(DeltaConverter::kEmbedProperty, toQString(*run.embed));
            }
            cursor.insertText(run.text, format);
        }
    }
}

// ---- writing Delta ----

Json inlineAttributes(const QTextCharFormat& format) {
    Json attributes = parseStored(format.property(DeltaConverter::kUnknownInlineProperty));
    Json known = Json::object();
    if (format.fontWeight() >= QFont::Bold) {
        known["bold"] = true;
    }
    if (format.fontItalic()) {
        known["italic"] = true;
    }
    if (format.fontUnderline()) {
        known["underline"] = true;
    }
    if (format.fontStrikeOut()) {
        known["strike"] = true;
    }
    if (format.isAnchor() && !format.anchorHref().isEmpty()) {
        known["link"] = format.anchorHref().toStdString();
    }
    // Stored keys go last and win over a known key of the same name. The fixed order of the known
    // ones matters too, because append compares ordered JSON, where another key order counts as
    // unequal.
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        known[it.key()] = it.value();
    }
    return known;
}

// Starts from the stored attributes, so here the document's heading and list win: a stored
// "header": 9 gives way once the block becomes a level 2 heading.
Json lineAttributes(const QTextBlock& block) {
    Json attributes = parseStored(block.blockFormat().property(DeltaConverter::kUnknownBlockProperty));
    const int heading = block.blockFormat().headingLevel();
    if (heading >= 1 && heading <= 6) {
        attributes["header"] = heading;
    }
    if (const QTextList* list = block.textList()) {
        const auto style = list->format().style();
        const bool ordered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
                             style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman ||
                             style == QTextListFormat::ListUpperRoman;
        attributes["list"] = ordered ? "ordered" : "bullet";
    }
    return attributes;
}

// Joins text to the previous operation when both are text with equal attributes: plain lines "Hi"
// and "there" end as one insert, "Hi\nthere\n". An embed is not joined to anything. Empty
// attributes are left out of the operation, so a missing key is compared as an empty object.
void append(Json& ops, Json insert, const Json& attributes) {
    if (insert.is_string() && !ops.empty()) {
        Json& last = ops.back();
        const Json lastAttributes = last.contains("attributes") ? last["attributes"] : Json::object();
        if (last["insert"].is_string() && lastAttributes == attributes) {
            last["insert"] = last["insert"].get<std::string>() + insert.get<std::string>();
            return;
        }
    }
    Json op = Json::object();
    op["insert"] = std::move(insert);
    if (!attributes.empty()) {
        op["attributes"] = attributes;
    }
    ops.push_back(std::move(op));
}

// Goes character by character, because neighbouring embeds with equal formats can share one
// fragment, and text beside an embed can carry its format. Only an object character gives out the
// embed, and the text before it is flushed first to keep the order.
void appendFragment(Json& ops, const QTextFragment& fragment) {
    const QTextCharFormat format = fragment.charFormat();
    const Json attributes = inlineAttributes(format);
    const std::optional<Json> embed = [&]() -> std::optional<Json> {
        const QVariant stored = format.property(DeltaConverter::kEmbedProperty);
        if (!stored.isValid()) {
            return std::nullopt;
        }
        Json json = Json::parse(stored.toString().toStdString(), nullptr, false);
        return json.is_object() ? std::optional<Json>(json) : std::nullopt;
    }();
    QString text;
    for (const QChar c : fragment.text()) {
        if (c != kObjectCharacter) {
            text += c;
            continue;
        }
        if (!text.isEmpty()) {
            append(ops, text.toStdString(), attributes);
            text.clear();
        }
        if (embed) {
            append(ops, *embed, attributes); // an object character without an embed (a pasted image) has no Delta form
        }
    }
    if (!text.isEmpty()) {
        append(ops, text.toStdString(), attributes);
    }
}

} // namespace

// Levels 4 to 6 get 0, so they show at body size while the block still keeps its level.
int DeltaConverter::headingSizeAdjustment(int level) {
    switch (level) {
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 1;
    default:
        return 0;
    }
}

Result<void> DeltaConverter::toDocument(const QString& deltaJson, QTextDocument& document) {
    // Cleared before any check, which is what leaves the document empty on failure. readLines also
    // finishes before the first write, so a bad operation late in the list leaves no partial text.
    document.clear();
    const Json parsed = Json::parse(deltaJson.toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        return Result<void>::fail(QStringLiteral("FormatException: not valid JSON"));
    }
    if (!parsed.is_array()) {
        return Result<void>::fail(QStringLiteral("a document must be a list of operations"));
    }
    if (parsed.empty()) {
        return Result<void>::fail(QStringLiteral("Document Delta cannot be empty."));
    }
    auto lines = readLines(parsed);
    if (!lines) {
        return lines.failure();
    }
    writeLines(lines.value(), document);
    return Result<void>::success();
}

QString DeltaConverter::fromDocument(const QTextDocument& document) {
    Json ops = Json::array();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().isValid()) {
                appendFragment(ops, it.fragment());
            }
        }
        // Each block gets its own "\n", the last included, so "abc" read without a closing "\n" is
        // written as "abc\n".
        append(ops, "\n", lineAttributes(block));
    }
    return QString::fromStdString(ops.dump());
}
