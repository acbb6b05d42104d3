#pragma once

#include "FormField.h"
#include "common/Console.h"

#include <QPointer>
#include <QQuickTextDocument>
#include <QTextDocument>

class QTextCursor;

// The rich-text control: edits the field's Delta JSON document in a text area and a formatting toolbar. A stored
// value that is not a document is logged and edited as an empty document.
class FormFieldRichText : public FormField {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FieldParser")
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum class Format { Bold, Italic, Underline, Strike, Heading1, Heading2, BulletList, OrderedList };
    Q_ENUM(Format)

    FormFieldRichText(HiveOrviField* field, QObject* parent);

    // Takes over the text area's document: the content edited so far is moved into it, and the value is read from it
    // from now on.
    Q_INVOKABLE void attach(QQuickTextDocument* document);

    // Switches a format on or off over the selection (the word at the cursor when nothing is selected; the lines
    // touched for headings and lists).
    Q_INVOKABLE void toggle(Format format, int selectionStart, int selectionEnd);
    // Makes the selection (or the word at the cursor) a link to url; an empty url removes the link.
    Q_INVOKABLE void setLink(const QString& url, int selectionStart, int selectionEnd);
    // Whether a format is on at the start of the selection, for the toolbar's checked buttons.
    Q_INVOKABLE bool isActive(Format format, int selectionStart, int selectionEnd) const;
    // The link at the start of the selection; empty when there is none.
    Q_INVOKABLE QString linkAt(int selectionStart, int selectionEnd) const;

    // Grows with every change of the document, so bindings on isActive() re-evaluate.
    int revision() const { return m_revision; }

    // The document as Delta JSON text.
    QVariant value() const override;
    QTextDocument* document() const;

signals:
    void revisionChanged();

private:
    QTextCursor selection(int start, int end, bool wordWhenEmpty) const;
    void toggleInline(Format format, QTextCursor& cursor);
    void toggleHeading(int level, QTextCursor& cursor);
    void toggleList(bool ordered, QTextCursor& cursor);
    void watch(QTextDocument* document);

    Console m_console{QStringLiteral("RichTextFormField")};
    QTextDocument m_ownDocument;
    QPointer<QTextDocument> m_attached;
    int m_revision = 0;
};
