// Walks the 21 shipped templates: each must parse, use only field types that have a form control, carry the
// fields the item list reads for its category, and give every field type what its control needs.
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/TemplateParser.h"
#include "records/HiveOrviItem.h"
#include "records/OrviEnums.h"

#include <QSet>
#include <QtTest>

namespace {

// The check below compares this as a whole list, so both names and order count. An object whose
// keys were sorted would yield "city" first and fail, so the parsed extra has to keep the order of
// the template.
const QStringList kAddressKeys = {"street1", "street2", "city", "state", "zip", "country"};

// The text is derived from the identifier so that a result also tells which field it was read
// from: "website" gives "sample website", which no other identifier produces.
QString sampleOf(const HiveOrviField& field) {
    return QStringLiteral("sample ") + field.identifier;
}

// The template filled in as a user would: every value-holding field typed into, the note as a rich document.
std::vector<HiveOrviField> filledIn(std::vector<HiveOrviField> fields) {
    // The vector was taken by value, so the caller's template keeps its empty values and can still
    // be used for a fresh item.
    for (HiveOrviField& field : fields) {
        const auto type = fieldTypeFromName(field.type);
        // A section's value is its heading, which belongs to the template, and an address keeps
        // its parts in extra, so neither is typed over. A type name that is not recognised
        // compares unequal to both and receives plain text like the rest.
        if (type == OrviFieldType::section || type == OrviFieldType::address) {
            continue;
        }
        // Rich text is held as a JSON list of inserts ending in a line break. Since the test
        // expects "sample note" back, the item has to flatten the list and drop that break. The
        // identifier is put in unescaped, so it must not hold quotes or backslashes.
        if (type == OrviFieldType::richText) {
            field.data.value = QStringLiteral(R"([{"insert":"%1"},{"insert":"\n"}])").arg(sampleOf(field));
        } else {
            field.data.value = sampleOf(field);
        }
    }
    return fields;
}

// Returns null when nothing matches and the first match otherwise. The pointer refers into the
// caller's vector and is valid only as long as that vector lives unchanged.
const HiveOrviField* findField(const std::vector<HiveOrviField>& fields, const QString& identifier) {
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [&](const HiveOrviField& field) { return field.identifier == identifier; });
    return it == fields.end() ? nullptr : &*it;
}

} // namespace

class tst_Templates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyCategory_data();
    void everyCategory();
    void fieldsCarryWhatTheirControlNeeds_data();
    void fieldsCarryWhatTheirControlNeeds();
};

void tst_Templates::initTestCase() {
    // Set before the service is constructed, because a value read during construction could not be
    // influenced later. The status must still be ok with a path that is meant to name no file.
    qputenv("ORVI_S3_CONFIG", "/nonexistent/orvi/s3.json");
    QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
    const auto& config = ServiceRegistry::global().put<ConfigService>(std::make_shared<ConfigService>());
    // QVERIFY2 may build its message even when the check passes, so error() is asked for only when
    // the status has one.
    QVERIFY2(config.status().ok(), qPrintable(config.status().ok() ? QString() : config.status().error()));
}

void tst_Templates::cleanupTestCase() {
    ServiceRegistry::global().clear();
}

void tst_Templates::everyCategory_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("subTitleField");
    QTest::addColumn<QString>("significantField");
    QTest::addColumn<QString>("significantLabel");

    // The fields the item list shows under the title and the item screen offers to copy, per category.
    // clang-format off
    QTest::addRow("cryptoWallet") << "cryptoWallet" << "address" << "address" << "Address";
    QTest::addRow("login") << "login" << "website" << "website" << "Website";
    QTest::addRow("password") << "password" << "website" << "website" << "Website";
    QTest::addRow("identity") << "identity" << "first_name" << "first_name" << "First Name";
    QTest::addRow("note") << "note" << "note" << "note" << "Note";
    // From here the two lookups can part ways: a cash card lists its holder_name under the title
    // but offers its note for copying.
    QTest::addRow("cashCard") << "cashCard" << "holder_name" << "note" << "Note";
    QTest::addRow("bankAccount") << "bankAccount" << "account_name" << "note" << "Note";
    QTest::addRow("medicalRecord") << "medicalRecord" << "healthcare_professional" << "note" << "Note";
    QTest::addRow("passport") << "passport" << "full_name" << "full_name" << "Full Name";
    QTest::addRow("server") << "server" << "url" << "url" << "Url";
    QTest::addRow("softwareLicense") << "softwareLicense" << "publisher" << "publisher" << "Publisher";
    QTest::addRow("apiCredential") << "apiCredential" << "host_name" << "note" << "Note";
    QTest::addRow("database") << "database" << "database" << "note" << "Note";
    QTest::addRow("driversLicense") << "driversLicense" << "full_name" << "note" << "Note";
    QTest::addRow("email") << "email" << "username" << "username" << "Username";
    QTest::addRow("membership") << "membership" << "website" << "group" << "Group";
    QTest::addRow("outdoorLicense") << "outdoorLicense" << "approved_wildlife" << "note" << "Note";
    QTest::addRow("rewardsProgram") << "rewardsProgram" << "company_name" << "note" << "Note";
    QTest::addRow("socialSecurity") << "socialSecurity" << "name" << "name" << "Name";
    QTest::addRow("wirelessRouter") << "wirelessRouter" << "base_station_name" << "note" << "Note";
    QTest::addRow("encryption") << "encryption" << "note" << "note" << "Note";
    // clang-format on
}

void tst_Templates::everyCategory() {
    QFETCH(QString, category);
    QFETCH(QString, subTitleField);
    QFETCH(QString, significantField);
    QFETCH(QString, significantLabel);
    // The field list used below is a reference into this result, so the result has to stay alive
    // to the end of the test.
    const auto parsed = TemplateParser::parse(category);
    QVERIFY(parsed.ok());
    const std::vector<HiveOrviField>& fields = parsed.value();
    QVERIFY(!fields.empty());

    // A new item straight from the template: the lookups find their fields and values (empty, never absent).
    const HiveOrviItem fresh = HiveOrviItem::create(category, QStringLiteral("New"), fields);
    const auto freshSubTitle = fresh.subTitle();
    QVERIFY2(freshSubTitle.ok(), qPrintable(freshSubTitle.ok() ? QString() : freshSubTitle.error()));
    // An untouched field must read as an empty string and not as a failure, otherwise a newly made
    // item could not be listed.
    QCOMPARE(freshSubTitle.value(), QString());
    QVERIFY(fresh.significant().ok());

    // For login this fills website with "sample website", so subTitle() must return that text and
    // significant() the pair "Website" and "sample website".
    const HiveOrviItem item = HiveOrviItem::create(category, QStringLiteral("Sample"), filledIn(fields));
    const auto subTitle = item.subTitle();
    QVERIFY2(subTitle.ok(), qPrintable(subTitle.ok() ? QString() : subTitle.error()));
    QCOMPARE(subTitle.value(), QStringLiteral("sample ") + subTitleField);
    const auto significant = item.significant();
    QVERIFY2(significant.ok(), qPrintable(significant.ok() ? QString() : significant.error()));
    QCOMPARE(significant.value().first, significantLabel);
    QCOMPARE(significant.value().second, QStringLiteral("sample ") + significantField);

    // Only the secure note's note is rich text; every other note is a plain text area.
    const HiveOrviField* note = findField(fields, QStringLiteral("note"));
    // Every category needs a note field, even one such as passport whose row does not name it. The
    // macro leaves the test on failure, so the pointer is not followed when null.
    QVERIFY(note);
    QCOMPARE(note->type, category == QLatin1String("note") ? QStringLiteral("richText") : QStringLiteral("textArea"));
}

void tst_Templates::fieldsCarryWhatTheirControlNeeds_data() {
    QTest::addColumn<QString>("parameter");
    // The first four parameters are passed over and each later one becomes a row. The cut is by
    // position, so inserting or moving an entry in that list changes which parameters are tested
    // here.
    for (const QString& parameter : ConfigService::parameters().mid(4)) {
        // addRow takes a printf format, so the name is passed as an argument and a percent sign in
        // it would do no harm.
        QTest::addRow("%s", qPrintable(parameter)) << parameter;
    }
}

void tst_Templates::fieldsCarryWhatTheirControlNeeds() {
    QFETCH(QString, parameter);
    const auto& fields = ServiceRegistry::global().find<ConfigService>()->templateFor(parameter);
    QVERIFY(!fields.empty());

    QSet<QString> identifiers;
    for (const HiveOrviField& field : fields) {
        const QString where = parameter + QLatin1Char('/') + field.identifier;
        QVERIFY2(!field.identifier.isEmpty(), qPrintable(where));
        // Lookup by identifier stops at the first match, so a second field of the same name could
        // never be reached.
        QVERIFY2(!identifiers.contains(field.identifier), qPrintable(where + QStringLiteral(" twice")));
        identifiers.insert(field.identifier);

        const auto type = fieldTypeFromName(field.type);
        // Has to precede the dereferences below, which need a value to be present.
        QVERIFY2(type.has_value(), qPrintable(where + QStringLiteral(": unknown type ") + field.type));
        // A tags field has no form control: an item built with one could not be shown.
        QVERIFY2(*type != OrviFieldType::tags, qPrintable(where));

        switch (*type) {
        case OrviFieldType::section:
            // The heading is the only thing a section shows, and it sits in value where other
            // fields keep what the user types.
            QVERIFY2(field.data.value && !field.data.value->isEmpty(), qPrintable(where + QStringLiteral(": heading")));
            break;
        case OrviFieldType::address: {
            QVERIFY2(field.data.extra && field.data.extra->is_object(), qPrintable(where + QStringLiteral(": extra")));
            QStringList keys;
            for (const auto& [key, value] : field.data.extra->items()) {
                keys.append(QString::fromStdString(key));
                QVERIFY2(value.is_string(), qPrintable(where + QLatin1Char('/') + keys.last()));
            }
            QCOMPARE(keys, kAddressKeys);
            break;
        }
        case OrviFieldType::choices: {
            QVERIFY2(field.data.choices && field.data.choices->size() >= 2,
                     qPrintable(where + QStringLiteral(": choices")));
            QSet<QString> values;
            for (const HiveOrviFieldChoices& choice : *field.data.choices) {
                QVERIFY2(!choice.name.isEmpty() && !choice.value.isEmpty(), qPrintable(where));
                values.insert(choice.value);
            }
            // The set folds equal values together: two choices sharing one value leave a size of 1
            // against 2. A stored value could then not be traced back to a single choice.
            QCOMPARE(values.size(), qsizetype(field.data.choices->size()));
            QVERIFY2(field.data.label && !field.data.label->isEmpty(), qPrintable(where + QStringLiteral(": label")));
            break;
        }
        // These two hold no data, so a label is not required of them.
        case OrviFieldType::divider:
        case OrviFieldType::spacer:
            break;
        // A type added to the enum later lands here and must therefore carry a label unless it
        // gets a case of its own.
        default:
            QVERIFY2(field.data.label && !field.data.label->isEmpty(), qPrintable(where + QStringLiteral(": label")));
            break;
        }
    }
}

QTEST_GUILESS_MAIN(tst_Templates)
#include "tst_templates.moc"
