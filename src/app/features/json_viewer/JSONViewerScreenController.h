#pragma once

#include "JsonTreeModel.h"
#include "shell/ScreenController.h"

// The JSON viewer: the route's "json" parameter (a JSON object's text) as a read-only tree.
class JSONViewerScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(JsonTreeModel* tree READ tree CONSTANT)

public:
    static inline const QString kJsonParameter = QStringLiteral("json");

    explicit JSONViewerScreenController(QObject* parent = nullptr);

    JsonTreeModel* tree() { return &m_tree; }

    // Shows a document's text; a text that is not a JSON object or array shows an empty tree and an error status.
    void load(const QString& json);

private:
    JsonTreeModel m_tree;
};
