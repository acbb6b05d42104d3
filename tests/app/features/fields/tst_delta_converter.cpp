/*
 * Loads rich-text JSON, a list of insert operations with optional attributes, into a
 * QTextDocument, writes it out again and compares the two as parsed JSON. The table tests at the
 * start do this with DeltaConverter alone; the later ones go through FormFieldRichText, whose
 * toggle() and setLink() edit the document and whose value() gives the JSON afterwards. What JSON
 * cannot show, such as list objects and font sizes, is read from the document itself. Positions
 * are cursor positions, and a line break takes up one of them.
 */
#include "features/item/fields/DeltaConverter.h"
#include "features/item/fields/FieldParser.h"
#include "features/item/fields/FormFieldRichText.h"
#include "records/DeltaDocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QtTest>

#include <memory>
#include <nlohmann/json.hpp>

// The rich-text document in both directions: every supported format survives a round trip, and what the editor
// does not support is carried along instead of being lost.
class TestDeltaConverter : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void unsupportedContentIsKept_data();
    void unsupportedContentIsKept();
    void normalisesEquivalentForms_data();
    void normalisesEquivalentForms();
    void refusesWhatIsNotADocument_data();
    void refusesWhatIsNotADocument();
    void documentShowsTheFormats();
    void richTextFieldStartsFromStoredValue_data();
    void richTextFieldStartsFromStoredValue();
    void toolbarFormatsTheSelection_data();
    void toolbarFormatsTheSelection();
    void linkCanBeSetAndRemoved();
    void lineAfterAHeadingTypesAtItsOwnSize();
};

namespace {

// Attribute order is not part of the format, so documents are compared as unordered JSON.
nlohmann::json parsed(const QString& text) {
    // Only object keys lose their order here; the operations are an array, so swapped inserts
    // still differ. Text that is not JSON throws, which is what happens to the "failed: ..."
    // result of throughDocument().
    return nlohmann::json::parse(text.toStdString());
}

// Loads into a new document and writes that out, so nothing but the document's content can carry
// information across. A load error comes back as text to keep its message visible.
QString throughDocument(const QString& delta) {
    QTextDocument document;
    const auto loaded = DeltaConverter::toDocument(delta, document);
    if (!loaded) {
        return QStringLiteral("failed: ") + loaded.error();
    }
    return DeltaConverter::fromDocument(document);
}

} // namespace

void TestDeltaConverter::roundTrip_data() {
    QTest::addColumn<QString>("delta");

    // The smallest document is one line break, which corresponds to the single empty block a new
    // QTextDocument has.
    QTest::addRow("empty document") << R"([{"insert":"\n"}])";
    // Three line breaks make three lines, "Hello", "world" and an empty one; the empty last line
    // must not be trimmed.
    QTest::addRow("plain lines") << R"([{"insert":"Hello\nworld\n\n"}])";
    QTest::addRow("bold") << R"([{"insert":"a "},{"insert":"bold","attributes":{"bold":true}},{"insert":" b\n"}])";
    QTest::addRow("italic") << R"([{"insert":"x","attributes":{"italic":true}},{"insert":"\n"}])";
    QTest::addRow("underline") << R"([{"insert":"x","attributes":{"underline":true}},{"insert":"\n"}])";
    QTest::addRow("strike") << R"([{"insert":"x","attributes":{"strike":true}},{"insert":"\n"}])";
    QTest::addRow("all inline formats together")
        << R"([{"insert":"x","attributes":{"bold":true,"italic":true,"underline":true,"strike":true}},{"insert":"\n"}])";
    QTest::addRow("link") << R"([{"insert":"site","attributes":{"link":"https://example.com"}},{"insert":"\n"}])";
    QTest::addRow("bold link")
        << R"([{"insert":"site","attributes":{"bold":true,"link":"https://example.com/a?b=c"}},{"insert":"\n"}])";
    // Line formats sit on the line break that ends the line, not on its text: "Title" has no
    // attributes, the break after it has header 1, and the following "x\n" has none again.
    QTest::addRow("heading 1") << R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"x\n"}])";
    // The bold belongs to the text and the heading to the line break, so the two have to be told
    // apart when the line is written.
    QTest::addRow("heading 2 with bold")
        << R"([{"insert":"Sub","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":2}}])";
    // Each item ends with its own marked line break. The plain "after" line checks that the list
    // stops where the marks stop.
    QTest::addRow("bullet list")
        << R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"two"},)"
           R"({"insert":"\n","attributes":{"list":"bullet"}},{"insert":"after\n"}])";
    QTest::addRow("ordered list")
        << R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"two"},)"
           R"({"insert":"\n","attributes":{"list":"ordered"}}])";
    // Neighbouring items of different kinds must not be joined into one list, or the second would
    // take over the first one's kind.
    QTest::addRow("bullet list then ordered list")
        << R"([{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"o"},)"
           R"({"insert":"\n","attributes":{"list":"ordered"}}])";
    // An item without text is only a marked line break; no empty insert may be written in front of
    // it.
    QTest::addRow("empty list item") << R"([{"insert":"\n","attributes":{"list":"bullet"}}])";
    // The emoji takes two UTF-16 units in a QString, so counting units as characters or cutting
    // between them would damage the text.
    QTest::addRow("unicode") << R"([{"insert":"Grüße 😀 ünïcode","attributes":{"italic":true}},{"insert":"\n"}])";
}

void TestDeltaConverter::roundTrip() {
    QFETCH(QString, delta);
    QCOMPARE(parsed(throughDocument(delta)), parsed(delta));
}

void TestDeltaConverter::unsupportedContentIsKept_data() {
    QTest::addColumn<QString>("delta");

    // Bold is editable while the two colours are not, and all three sit on one insert: handling
    // the known format must not drop its neighbours.
    QTest::addRow("unknown inline attributes")
        << R"([{"insert":"red","attributes":{"color":"#ff0000","background":"#00ff00","bold":true}},{"insert":"\n"}])";
    QTest::addRow("unknown block attributes")
        << R"([{"insert":"centre"},{"insert":"\n","attributes":{"align":"center","indent":1}}])";
    // The key is a known one but the value is not, so the converter has to look at the value too
    // and may not turn this line into a bullet or ordered item.
    QTest::addRow("unknown list kind") << R"([{"insert":"task"},{"insert":"\n","attributes":{"list":"checked"}}])";
    QTest::addRow("heading beyond toolbar") << R"([{"insert":"h"},{"insert":"\n","attributes":{"header":3}}])";
    // An embed is an insert whose value is an object instead of a string. It has no text of its
    // own but must keep its place between the two pieces of text.
    QTest::addRow("image embed") << R"([{"insert":"before "},{"insert":{"image":"https://example.com/a.png"}},)"
                                    R"({"insert":" after\n"}])";
    // Two adjacent embeds have to stay two operations, and the bold of the second must not spread
    // to the first.
    QTest::addRow("two embeds in a row with attributes")
        << R"([{"insert":{"video":"v"}},{"insert":{"formula":"e=mc^2"},"attributes":{"bold":true}},{"insert":"\n"}])";
    QTest::addRow("code block lines")
        << R"([{"insert":"int x;"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"y"},)"
           R"({"insert":"\n","attributes":{"code-block":true}}])";
}

void TestDeltaConverter::unsupportedContentIsKept() {
    QFETCH(QString, delta);
    const QString written = throughDocument(delta);
    QCOMPARE(parsed(written), parsed(delta));
    // What the vault browser shows as a subtitle is the same before and after.
    QCOMPARE(DeltaDocument::plainText(written).value(), DeltaDocument::plainText(delta).value());
}

void TestDeltaConverter::normalisesEquivalentForms_data() {
    QTest::addColumn<QString>("delta");
    QTest::addColumn<QString>("normalised");

    // Neighbouring inserts with equal attributes are written as one, so "a" followed by "b\n"
    // becomes "ab\n".
    QTest::addRow("split plain inserts merge") << R"([{"insert":"a"},{"insert":"b\n"}])"
                                               << R"([{"insert":"ab\n"}])";
    // Empty, null and false attributes all mean no format and are written by leaving the
    // attributes out. With nothing left to tell them apart, "a" and "\n" then merge into "a\n".
    QTest::addRow("empty attributes dropped") << R"([{"insert":"a","attributes":{}},{"insert":"\n"}])"
                                              << R"([{"insert":"a\n"}])";
    QTest::addRow("null attributes dropped") << R"([{"insert":"a\n","attributes":null}])"
                                             << R"([{"insert":"a\n"}])";
    QTest::addRow("false formats dropped") << R"([{"insert":"a","attributes":{"bold":false}},{"insert":"\n"}])"
                                           << R"([{"insert":"a\n"}])";
    // A document's last block is always written with its closing line break, so "a" loads as one
    // block and comes back as "a\n".
    QTest::addRow("missing final line break") << R"([{"insert":"a"}])"
                                              << R"([{"insert":"a\n"}])";
}

void TestDeltaConverter::normalisesEquivalentForms() {
    QFETCH(QString, delta);
    QFETCH(QString, normalised);
    QCOMPARE(parsed(throughDocument(delta)), parsed(normalised));
}

void TestDeltaConverter::refusesWhatIsNotADocument_data() {
    QTest::addColumn<QString>("text");

    QTest::addRow("not JSON") << "{oops";
    QTest::addRow("object") << R"({"insert":"a"})";
    // Valid JSON, but not even an empty document, which needs its one line break.
    QTest::addRow("empty list") << "[]";
    // A retain describes a change to an existing text, not content, so it cannot be loaded as a
    // document.
    QTest::addRow("retain operation") << R"([{"retain":3}])";
    QTest::addRow("number insert") << R"([{"insert":5}])";
    QTest::addRow("attributes not an object") << R"([{"insert":"a","attributes":[1]}])";
}

void TestDeltaConverter::refusesWhatIsNotADocument() {
    QFETCH(QString, text);
    QTextDocument document;
    // Gives the document some content first; without it, the check for emptiness below would also
    // pass if a refused load left the document untouched.
    document.setPlainText(QStringLiteral("old"));
    QVERIFY(!DeltaConverter::toDocument(text, document).ok());
    QVERIFY(document.isEmpty());
}

// Checks the QTextDocument side, which a round trip cannot: a format that was merely carried along
// would come back correctly without ever being visible in the editor.
void TestDeltaConverter::documentShowsTheFormats() {
    const QString delta =
        R"([{"insert":"T"},{"insert":"\n","attributes":{"header":1}},{"insert":"b","attributes":{"bold":true}},)"
        R"({"insert":"\n","attributes":{"list":"bullet"}},{"insert":"o"},{"insert":"\n","attributes":{"list":"ordered"}}])";
    QTextDocument document;
    const bool loaded = DeltaConverter::toDocument(delta, document).ok();
    QVERIFY(loaded);
    // One block for each line break in the JSON: the heading "T", the bullet "b" and the numbered
    // "o".
    QCOMPARE(document.blockCount(), 3);
    QTextBlock heading = document.begin();
    QCOMPARE(heading.blockFormat().headingLevel(), 1);
    // The heading level alone does not enlarge text in a QTextDocument; the size adjustment on the
    // characters does.
    QVERIFY(heading.begin().fragment().charFormat().property(QTextFormat::FontSizeAdjustment).toInt() > 0);
    QTextBlock bullet = heading.next();
    QVERIFY(bullet.textList());
    QCOMPARE(bullet.textList()->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(bullet.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    QTextBlock ordered = bullet.next();
    QVERIFY(ordered.textList());
    // A QTextList has one style for all its items, so two kinds need two list objects.
    QVERIFY(ordered.textList() != bullet.textList());
    QCOMPARE(ordered.textList()->format().style(), QTextListFormat::ListDecimal);
}

void TestDeltaConverter::richTextFieldStartsFromStoredValue_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("value");

    const QString empty = R"([{"insert":"\n"}])";
    const QString note = R"([{"insert":"note","attributes":{"bold":true}},{"insert":"\n"}])";
    QTest::addRow("document") << QVariant(note) << note;
    QTest::addRow("absent") << QVariant() << empty;
    QTest::addRow("empty text") << QVariant(QString()) << empty;
    // Text that cannot be loaded does not make the field fail: it starts as an empty document, and
    // the words are not taken over as content.
    QTest::addRow("not a document") << QVariant(QStringLiteral("plain words")) << empty;
}

void TestDeltaConverter::richTextFieldStartsFromStoredValue() {
    QFETCH(QVariant, stored);
    QFETCH(QString, value);

    HiveOrviField field;
    field.identifier = QStringLiteral("note");
    field.type = QStringLiteral("richText");
    // An invalid QVariant stands for a field with no value at all, while a valid one holding an
    // empty string stands for a value that is present but empty.
    field.data.value = stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt;
    auto control = FieldParser::parse(&field, nullptr);
    QVERIFY(control.ok());
    // Parsed without a parent, so nothing else would delete the control.
    std::unique_ptr<FormField> owner(control.value());
    QCOMPARE(parsed(owner->value().toString()), parsed(value));
}

void TestDeltaConverter::toolbarFormatsTheSelection_data() {
    QTest::addColumn<FormFieldRichText::Format>("format");
    // "hello" spans 0 to 5, "world" 6 to 11 and "second" 12 to 18, with the line break between 11
    // and 12. Equal start and end mean a cursor without a selection.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("expected");

    using F = FormFieldRichText::Format;
    // The document is "hello world\nsecond\n".
    QTest::addRow("bold selection")
        << F::Bold << 0 << 5 << R"([{"insert":"hello","attributes":{"bold":true}},{"insert":" world\nsecond\n"}])";
    // Without a selection an inline format applies to the word around the cursor: position 8 lies
    // in "world", so 6 to 11 turns italic.
    QTest::addRow("italic word at cursor")
        << F::Italic << 8 << 8
        << R"([{"insert":"hello "},{"insert":"world","attributes":{"italic":true}},{"insert":"\nsecond\n"}])";
    QTest::addRow("underline")
        << F::Underline << 6 << 11
        << R"([{"insert":"hello "},{"insert":"world","attributes":{"underline":true}},{"insert":"\nsecond\n"}])";
    QTest::addRow("strike") << F::Strike << 0 << 5
                            << R"([{"insert":"hello","attributes":{"strike":true}},{"insert":" world\nsecond\n"}])";
    // A line format covers the whole line the cursor is in, however little of it is selected.
    QTest::addRow("heading 1 on the cursor's line")
        << F::Heading1 << 2 << 2
        << R"([{"insert":"hello world"},{"insert":"\n","attributes":{"header":1}},{"insert":"second\n"}])";
    // Position 14 is in the second line. The first line stays unformatted, so its line break
    // merges with the text around it into one insert.
    QTest::addRow("heading 2") << F::Heading2 << 14 << 14
                               << R"([{"insert":"hello world\nsecond"},{"insert":"\n","attributes":{"header":2}}])";
    // 3 lies in the first line and 15 in the second; both become items although neither is fully
    // selected.
    QTest::addRow("bullet list over both lines")
        << F::BulletList << 3 << 15
        << R"([{"insert":"hello world"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"second"},{"insert":"\n","attributes":{"list":"bullet"}}])";
    QTest::addRow("ordered list")
        << F::OrderedList << 0 << 0
        << R"([{"insert":"hello world"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"second\n"}])";
}

void TestDeltaConverter::toolbarFormatsTheSelection() {
    QFETCH(FormFieldRichText::Format, format);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, expected);

    // Declared before the control, which keeps a pointer to it, so that it is destroyed after the
    // control.
    HiveOrviField field;
    field.type = QStringLiteral("richText");
    field.data.value = QString::fromUtf8(R"([{"insert":"hello world\nsecond\n"}])");
    FormFieldRichText control(&field, nullptr);
    // Taken from the control and not from the literal above, so the last comparison is between two
    // outputs of the same writer.
    const QString original = control.value().toString();

    // toggle() switches by the current state, so the format has to be off for the first press to
    // add it.
    QVERIFY(!control.isActive(format, start, end));
    control.toggle(format, start, end);
    QCOMPARE(parsed(control.value().toString()), parsed(expected));
    // The same positions still fit because formatting adds no characters, and the state must read
    // as on for the next press to remove it.
    QVERIFY(control.isActive(format, start, end));
    control.toggle(format, start, end);
    QCOMPARE(parsed(control.value().toString()), parsed(original)); // a second press takes the format off again
}

void TestDeltaConverter::linkCanBeSetAndRemoved() {
    const QString plain = R"([{"insert":"see docs\n"}])";
    const QString linked =
        R"([{"insert":"see "},{"insert":"docs","attributes":{"link":"https://example.com"}},{"insert":"\n"}])";
    HiveOrviField field;
    field.type = QStringLiteral("richText");
    field.data.value = plain;
    FormFieldRichText control(&field, nullptr);
    // "see " takes positions 0 to 4, so 4 to 8 is exactly "docs".
    control.setLink(QStringLiteral("https://example.com"), 4, 8);
    QCOMPARE(parsed(control.value().toString()), parsed(linked));
    // A cursor inside the link is enough to find its address; nothing has to be selected.
    QCOMPARE(control.linkAt(5, 5), QStringLiteral("https://example.com"));
    // An empty address removes the link, after which the three inserts merge back into one.
    control.setLink(QString(), 4, 8);
    QCOMPARE(parsed(control.value().toString()), parsed(plain));
    QCOMPARE(control.linkAt(5, 5), QString());
}

void TestDeltaConverter::lineAfterAHeadingTypesAtItsOwnSize() {
    // Return at the end of a heading starts a line that is still a heading (the block format is copied); taking the
    // heading off that empty line must also take away its size, or the body text typed next comes out heading-sized.
    HiveOrviField field;
    field.type = QStringLiteral("richText");
    field.data.value = QString::fromUtf8(R"([{"insert":"Agenda"},{"insert":"\n","attributes":{"header":1}}])");
    FormFieldRichText control(&field, nullptr);
    QTextDocument* document = control.document();
    QTextCursor typing(document);
    // Position 6 is the end of "Agenda"; the new block then begins at 7, the position used for the
    // toggle.
    typing.setPosition(6);
    typing.insertBlock();
    // Confirms the starting point: the new line is still a heading, so the toggle below takes it
    // off instead of putting it on.
    QVERIFY(control.isActive(FormFieldRichText::Format::Heading1, 7, 7));
    control.toggle(FormFieldRichText::Format::Heading1, 7, 7);
    // Uses the cursor that was there before the toggle, which must not go on typing with the
    // heading's size.
    typing.insertText(QStringLiteral("urgent"));
    QCOMPARE(parsed(control.value().toString()),
             parsed(R"([{"insert":"Agenda"},{"insert":"\n","attributes":{"header":1}},{"insert":"urgent\n"}])"));
    QTextCursor typed(document);
    // "urgent" spans 7 to 13, so 10 is inside it. The size is not part of the JSON, which is why
    // it is read from the characters.
    typed.setPosition(10);
    QCOMPARE(typed.charFormat().intProperty(QTextFormat::FontSizeAdjustment), 0);

    // And the other way: a heading switched on over an empty line types heading-sized text.
    typing.insertBlock();
    // "urgent" ends at 13, so the line just added starts at 14.
    control.toggle(FormFieldRichText::Format::Heading2, 14, 14);
    typing.insertText(QStringLiteral("Later"));
    // "Later" starts at 14, which puts 16 inside the newly typed text.
    typed.setPosition(16);
    QCOMPARE(typed.charFormat().intProperty(QTextFormat::FontSizeAdjustment), DeltaConverter::headingSizeAdjustment(2));
}

QTEST_MAIN(TestDeltaConverter)
#include "tst_delta_converter.moc"
