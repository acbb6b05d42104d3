/*
 * Edits a rich text as a QTextDocument and converts it from and to Delta JSON through
 * DeltaConverter. The stored text is first loaded into the control's own document; attach() copies
 * that content into the text area's document, and from then on document() hands out the attached
 * one to everything that reads or formats. The toolbar calls pass plain character positions, which
 * selection() turns into a clamped cursor before character, block or list formats are changed
 * through it. A content change in a watched document raises the revision, which tells bindings to
 * ask for the format state again.
 */
#include "FormFieldRichText.h"

#include "DeltaConverter.h"
#include "shell/Theme.h"

#include <QFont>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

namespace {

// Weights above Bold count as bold too. Headings and lists are not character formats and give
// false here.
bool hasInline(const QTextCharFormat& format, FormFieldRichText::Format which) {
    switch (which) {
    case FormFieldRichText::Format::Bold:
        return format.fontWeight() >= QFont::Bold;
    case FormFieldRichText::Format::Italic:
        return format.fontItalic();
    case FormFieldRichText::Format::Underline:
        return format.fontUnderline();
    case FormFieldRichText::Format::Strike:
        return format.fontStrikeOut();
    default:
        return false;
    }
}

// Sets just the one property, so merging it leaves the other formats of the text alone. Off is
// written as an explicit value (Normal, false), because a merge cannot take a property away.
QTextCharFormat inlineChange(FormFieldRichText::Format which, bool on) {
    QTextCharFormat format;
    switch (which) {
    case FormFieldRichText::Format::Bold:
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case FormFieldRichText::Format::Italic:
        format.setFontItalic(on);
        break;
    case FormFieldRichText::Format::Underline:
        format.setFontUnderline(on);
        break;
    case FormFieldRichText::Format::Strike:
        format.setFontStrikeOut(on);
        break;
    default:
        break;
    }
    return format;
}

// A null list gives false, so a caller looking for a bullet list must test for null itself. Only
// the decimal style counts as ordered.
bool isOrdered(const QTextList* list) {
    return list && list->format().style() == QTextListFormat::ListDecimal;
}

// The format of the character after position (what the editor shows at the cursor).
QTextCharFormat formatAt(QTextDocument* document, int position) {
    QTextCursor cursor(document);
    // characterCount() includes the final paragraph separator, so the last cursor position is one
    // less: 0 in an empty document, whose count is 1.
    cursor.setPosition(qBound(0, position, document->characterCount() - 1));
    // charFormat() describes the character before the cursor, so one step forward reads the
    // character after position. In "ab" with a bold b, position 1 moves to 2 and gives bold. At a
    // block end there is no further character in the line, so the one before it decides.
    if (!cursor.atBlockEnd()) {
        cursor.movePosition(QTextCursor::NextCharacter);
    }
    return cursor.charFormat();
}

} // namespace

FormFieldRichText::FormFieldRichText(HiveOrviField* field, QObject* parent)
    : FormField(OrviFieldType::richText, field, parent) {
    const QString stored = storedValue();
    if (!stored.isEmpty()) {
        const auto loaded = DeltaConverter::toDocument(stored, m_ownDocument);
        if (!loaded) {
            m_console.error(QStringLiteral("json error: ") + loaded.error());
            // Drops whatever a failed conversion may have left behind, so editing starts from an
            // empty document.
            m_ownDocument.clear();
        }
    }
    // Connected after loading, so filling in the stored text does not count as a change.
    watch(&m_ownDocument);
}

// The QPointer turns null when the text area's document is destroyed, and the own document is used
// again. The const_cast is needed because cursors and callers take a non-const document.
QTextDocument* FormFieldRichText::document() const {
    return m_attached ? m_attached.data() : const_cast<QTextDocument*>(&m_ownDocument);
}

void FormFieldRichText::watch(QTextDocument* document) {
    connect(document, &QTextDocument::contentsChanged, this, [this] {
        ++m_revision;
        emit revisionChanged();
    });
}

void FormFieldRichText::attach(QQuickTextDocument* quickDocument) {
    // Attaching the same document again must do nothing: a second watch() would raise the revision
    // twice for each change.
    if (!quickDocument || quickDocument->textDocument() == m_attached) {
        return;
    }
    QTextDocument* target = quickDocument->textDocument();
    // The Delta form is the one lossless copy between two documents: it carries the hidden attributes and embeds.
    const auto copied = DeltaConverter::toDocument(DeltaConverter::fromDocument(*document()), *target);
    if (!copied) {
        m_console.error(QStringLiteral("rich text copy failed: ") + copied.error());
    }
    // Switched only after the copy, because document() has to give the old content as the source
    // until then.
    m_attached = target;
    watch(target);
    // The copy ran before target was watched, so the change is announced here once.
    ++m_revision;
    emit revisionChanged();
}

QVariant FormFieldRichText::value() const {
    return DeltaConverter::fromDocument(*document());
}

// Takes the two positions in either order and puts the anchor at the lower one. With five
// characters, start 7 and end 3 give last = 5, anchor 3 and position 5. The selection can stay
// empty even with wordWhenEmpty, when there is no word at the cursor.
QTextCursor FormFieldRichText::selection(int start, int end, bool wordWhenEmpty) const {
    QTextDocument* doc = document();
    const int last = doc->characterCount() - 1;
    QTextCursor cursor(doc);
    cursor.setPosition(qBound(0, qMin(start, end), last));
    cursor.setPosition(qBound(0, qMax(start, end), last), QTextCursor::KeepAnchor);
    if (wordWhenEmpty && !cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
    }
    return cursor;
}

void FormFieldRichText::toggle(Format format, int selectionStart, int selectionEnd) {
    QTextCursor cursor = selection(selectionStart, selectionEnd, true);
    switch (format) {
    case Format::Heading1:
        toggleHeading(1, cursor);
        return;
    case Format::Heading2:
        toggleHeading(2, cursor);
        return;
    case Format::BulletList:
        toggleList(false, cursor);
        return;
    case Format::OrderedList:
        toggleList(true, cursor);
        return;
    default:
        toggleInline(format, cursor);
    }
}

void FormFieldRichText::toggleInline(Format format, QTextCursor& cursor) {
    // The start of the selection decides for all of it: if its first character is bold, bold goes
    // off everywhere, otherwise it goes on everywhere, so a mixed selection becomes uniform.
    const bool on = !isActive(format, cursor.selectionStart(), cursor.selectionEnd());
    cursor.mergeCharFormat(inlineChange(format, on));
}

void FormFieldRichText::toggleHeading(int level, QTextCursor& cursor) {
    // The block at the cursor's position decides, which is the upper end of the selection. Level 0
    // is a normal paragraph: Heading1 on a level 1 line gives 0, Heading2 on it gives 2.
    const bool on = cursor.blockFormat().headingLevel() != level;
    const int newLevel = on ? level : 0;
    // Groups the block and character changes into a single undo step.
    cursor.beginEditBlock();
    QTextBlockFormat blockFormat;
    blockFormat.setHeadingLevel(newLevel);
    cursor.mergeBlockFormat(blockFormat);
    // A copy stretched to whole lines, as a heading's size applies to the full line even when one
    // word is selected. The original cursor keeps the selection that is still read below.
    QTextCursor lines(cursor);
    lines.setPosition(cursor.selectionStart());
    lines.movePosition(QTextCursor::StartOfBlock);
    lines.setPosition(cursor.selectionEnd(), QTextCursor::KeepAnchor);
    lines.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat size;
    // Written for level 0 as well, so that switching a heading off overwrites the earlier size.
    size.setProperty(QTextFormat::FontSizeAdjustment, DeltaConverter::headingSizeAdjustment(newLevel));
    lines.mergeCharFormat(size);
    // An empty line has no characters to carry the size: text typed into it takes the block's own character format.
    lines.mergeBlockCharFormat(size);
    cursor.endEditBlock();
}

void FormFieldRichText::toggleList(bool ordered, QTextCursor& cursor) {
    QTextList* current = cursor.currentList();
    const bool same = current && isOrdered(current) == ordered;
    cursor.beginEditBlock();
    QTextCursor lines(cursor);
    lines.setPosition(cursor.selectionStart());
    // Removing blocks from a list keeps them in the document, so this number stays valid during
    // the loop.
    const int endBlock = document()->findBlock(cursor.selectionEnd()).blockNumber();
    if (same) {
        for (QTextBlock block = lines.block(); block.isValid() && block.blockNumber() <= endBlock;
             block = block.next()) {
            // Lines in the range that belong to no list are passed over and keep their indent.
            if (QTextList* list = block.textList()) {
                list->remove(block);
                QTextCursor plain(block);
                // Read after remove(), which moves the list's indent onto the block.
                // setBlockFormat() replaces the whole format, so one read earlier would put the
                // block back into the list.
                QTextBlockFormat format = block.blockFormat();
                format.setIndent(0);
                plain.setBlockFormat(format);
            }
        }
    } else {
        QTextListFormat listFormat;
        listFormat.setStyle(ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        // Makes every selected line an item of one new list, which also converts lines from a list
        // of the other kind.
        cursor.createList(listFormat);
    }
    cursor.endEditBlock();
}

void FormFieldRichText::setLink(const QString& url, int selectionStart, int selectionEnd) {
    QTextCursor cursor = selection(selectionStart, selectionEnd, true);
    if (!cursor.hasSelection()) {
        return;
    }
    if (!url.isEmpty()) {
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(url);
        format.setForeground(Theme::link());
        cursor.mergeCharFormat(format);
        return;
    }
    // Merging cannot take properties away, so each character loses its link on its own.
    cursor.beginEditBlock();
    const int end = cursor.selectionEnd();
    for (int position = cursor.selectionStart(); position < end; ++position) {
        QTextCursor one(document());
        one.setPosition(position);
        // One character at a time, because setCharFormat() replaces the whole format: a single
        // format over the range would spread one character's bold or size to the rest. With
        // position 4 the cursor ends at 5, and charFormat() describes character 4.
        one.setPosition(position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format = one.charFormat();
        format.clearProperty(QTextFormat::IsAnchor);
        format.clearProperty(QTextFormat::AnchorHref);
        format.clearForeground();
        one.setCharFormat(format);
    }
    cursor.endEditBlock();
}

bool FormFieldRichText::isActive(Format format, int selectionStart, int selectionEnd) const {
    // Not widened to the word, so the state shown is that of the cursor's own place.
    const QTextCursor cursor = selection(selectionStart, selectionEnd, false);
    switch (format) {
    case Format::Heading1:
        return cursor.blockFormat().headingLevel() == 1;
    case Format::Heading2:
        return cursor.blockFormat().headingLevel() == 2;
    case Format::BulletList:
        return cursor.currentList() && !isOrdered(cursor.currentList());
    case Format::OrderedList:
        return isOrdered(cursor.currentList());
    default:
        return hasInline(formatAt(document(), cursor.selectionStart()), format);
    }
}

QString FormFieldRichText::linkAt(int selectionStart, int selectionEnd) const {
    // For a link on characters 0 to 3, position 4 gives no link when plain text follows, but still
    // gives it when the link ends the line.
    const QTextCharFormat format = formatAt(document(), qMin(selectionStart, selectionEnd));
    return format.isAnchor() ? format.anchorHref() : QString();
}
