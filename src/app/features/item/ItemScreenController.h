#pragma once

#include "common/Result.h"
#include "records/BoxKey.h"
#include "records/HiveOrviItem.h"
#include "shell/ScreenController.h"

#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <optional>

class FormField;

// Creates a vault item of one category from its template, or edits a stored one: it owns the item being edited and
// its form controls, validates the form, and writes the item durably into the item box before closing the route.
// Nothing is written before a successful save.
class ItemScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mode READ mode CONSTANT)
    Q_PROPERTY(QString category READ category CONSTANT)
    Q_PROPERTY(bool updateMode READ updateMode CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString titleError READ titleError NOTIFY titleErrorChanged)
    Q_PROPERTY(QString iconUrl READ iconUrl WRITE setIconUrl NOTIFY iconUrlChanged)
    Q_PROPERTY(QUrl iconSource READ iconSource NOTIFY iconUrlChanged)
    Q_PROPERTY(QString categoryIcon READ categoryIcon CONSTANT)
    Q_PROPERTY(bool favorite READ favorite WRITE setFavorite NOTIFY favoriteChanged)
    Q_PROPERTY(bool isProtected READ isProtected WRITE setProtected NOTIFY protectedChanged)
    Q_PROPERTY(int groupIndex READ groupIndex WRITE setGroupIndex NOTIFY groupIndexChanged)
    Q_PROPERTY(QVariantList groups READ groups CONSTANT)
    Q_PROPERTY(QStringList tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(bool tagsFull READ tagsFull NOTIFY tagsChanged)
    Q_PROPERTY(QList<QObject*> formFields READ formFields NOTIFY formFieldsChanged)
    Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY itemLoaded)
    Q_PROPERTY(QVariantList menuItemsChangeIcon READ menuItemsChangeIcon NOTIFY iconUrlChanged)
    Q_PROPERTY(QString createdText READ createdText NOTIFY itemLoaded)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY itemLoaded)

public:
    static inline const QString kAddMode = QStringLiteral("add");
    static inline const QString kUpdateMode = QStringLiteral("update");
    static constexpr int kMaxTags = 5;

    // Menu actions, as carried by the key of a menu entry.
    static inline const QString kActionCopy = QStringLiteral("copy");
    static inline const QString kActionExportWallet = QStringLiteral("exportWallet");
    static inline const QString kActionQrCode = QStringLiteral("qrCode");
    static inline const QString kActionChangeIcon = QStringLiteral("changeIcon");
    static inline const QString kActionRemoveIcon = QStringLiteral("removeIcon");

    // Reads the route parameters "mode", "category" and "hiveKey"; the screen stays loading until onInit().
    explicit ItemScreenController(QObject* parent = nullptr);

    QString mode() const { return m_mode; }
    QString category() const { return m_category; }
    bool updateMode() const { return m_mode == kUpdateMode; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString titleError() const { return m_titleError; }
    QString iconUrl() const { return m_iconUrl; }
    void setIconUrl(const QString& url);
    // The icon URL as an image address; a typed address without a scheme ("example.com/a.png") is a web address.
    QUrl iconSource() const;
    QString categoryIcon() const;
    bool favorite() const { return m_favorite; }
    void setFavorite(bool favorite);
    bool isProtected() const { return m_protected; }
    void setProtected(bool isProtected);
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index);
    // One map {"index", "name"} per group of the persisted group list.
    QVariantList groups() const;
    QStringList tags() const { return m_tags; }
    void setTags(const QStringList& tags);
    bool tagsFull() const { return m_tags.size() >= kMaxTags; }
    QList<QObject*> formFields() const;
    const QList<FormField*>& controls() const { return m_controls; }
    // The item being added or edited; null until loaded.
    const HiveOrviItem* item() const { return m_item ? &*m_item : nullptr; }

    // Loads the template (add) or the stored item (update) and builds one control per field; on success the status
    // becomes Success. On failure the screen stays loading with the failure as its status message.
    Q_INVOKABLE void onInit();
    Result<void> load();

    // Adds a tag from the typed text (words capitalised); refused when empty, already present, or when the item
    // already has kMaxTags tags. Returns whether the tag was added.
    Q_INVOKABLE bool addTag(const QString& text);
    Q_INVOKABLE void removeTag(int index);
    // The query first, then every distinct non-empty tag of the box that contains it (letter case matters).
    Q_INVOKABLE QStringList querySuggestions(const QString& query) const;

    // MenuEntry values, keyed by their action, of the screen's menu (update mode) and of the icon button.
    QVariantList menuItems() const;
    QVariantList menuItemsChangeIcon() const;
    Q_INVOKABLE void runMenuAction(const QString& action);

    // "Invalid URL" for a non-empty text that is not a URL, else the empty text.
    Q_INVOKABLE static QString iconUrlError(const QString& text);
    // The "Icon URL" dialog's save: sets the icon URL when the text is valid (empty clears it).
    Q_INVOKABLE bool applyIconUrl(const QString& text);

    QString createdText() const;
    QString updatedText() const;

    // "Add field" → "One-time code": text is an otpauth:// URI or a bare base32 secret (spaces and lower case
    // allowed; it becomes a TOTP of 6 digits every 30 s labelled with the title). On success a password field holding
    // the URI ends the form, the edits so far kept, and the empty text is returned; otherwise the form is as it was
    // and the message names what is wrong. Nothing is stored until the form is saved.
    Q_INVOKABLE QString addOneTimeCode(const QString& text);
    // The one-time-code URI in the QR code of a picture file: {"text": the URI} or {"error": why not}.
    Q_INVOKABLE QVariantMap readQrImage(const QUrl& file) const;
    // Shows a counter-based code: the code of the field's counter, whose next counter is saved first when the item
    // is stored with that URI, and set in the field either way. Empty, with the reason shown, when it fails.
    Q_INVOKABLE QString takeCounterCode(QObject* control);

    // add() in add mode, edit() in update mode; a failed write is shown to the user, the screen stays open.
    Q_INVOKABLE void save();
    // Validates, stores a new item under a new key and closes the route.
    Result<void> add();
    // Validates, saves the edited item under its own key with refreshed metadata and closes the route.
    Result<void> edit();

signals:
    void titleChanged();
    void titleErrorChanged();
    void iconUrlChanged();
    void favoriteChanged();
    void protectedChanged();
    void groupIndexChanged();
    void tagsChanged();
    void formFieldsChanged();
    void itemLoaded();
    // The screen opens the "Icon URL" dialog.
    void pickIconRequested();

private:
    Result<void> loadTemplate();
    Result<void> populateItem();
    Result<void> buildControls();
    void pickIcon();
    // Runs every validator (the title's and each control's) so all messages show at once.
    bool validateForm();
    Result<void> storeNew();
    Result<void> storeEdited();
    // Adds the item under a new key when key is empty, else puts it under key.
    static Result<void> writeItem(const std::optional<BoxKey>& key, HiveOrviItem item);
    void copySignificant() const;
    static bool startsProtected(const QString& category);
    static QString capitalizeWords(const QString& text);

    QString m_mode;
    QString m_category;
    QString m_hiveKey;
    QString m_title;
    QString m_titleError;
    QString m_iconUrl;
    bool m_favorite = false;
    bool m_protected = false;
    int m_groupIndex = 0;
    QStringList m_tags;
    // The controls point at the fields of m_item; its field list is never resized while they live (a field added
    // replaces every control).
    std::optional<HiveOrviItem> m_item;
    std::optional<BoxKey> m_key;
    QList<FormField*> m_controls;
    // Set once a save has gone through, so a second press cannot store the item twice while the route closes.
    bool m_saved = false;
};
