#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>

#include <nlohmann/json.hpp>

#include <vector>

// A JSON document as the rows of a tree that a list draws: one row per shown key or array element, indented by its
// depth; objects and arrays open and close in place. Keys keep the document's order.
class JsonTreeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the JSON viewer's controller")

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        // A scalar's text (strings unquoted); for an object or array a summary of its size.
        ValueRole,
        // The keys from the top down to the row, joined by "." ("fields.0.data"): unique, so it names the row.
        PathRole,
        DepthRole,
        ExpandableRole,
        ExpandedRole,
        // "object", "array", "string", "number", "boolean" or "null".
        KindRole,
    };
    Q_ENUM(Role)

    explicit JsonTreeModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Replaces the tree with the document; every object and array starts closed.
    void setDocument(const nlohmann::ordered_json& document);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Opens a closed object or array at the row, closes an open one; scalars stay as they are.
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void setExpanded(int row, bool expanded);
    // The row that shows the path, or -1 while it is hidden inside a closed parent.
    Q_INVOKABLE int rowOf(const QString& path) const;

private:
    struct Node {
        QString key;
        QString value;
        QString path;
        QString kind;
        int depth = 0;
        bool expanded = false;
        std::vector<int> children;
    };

    void addChildren(int parent, const nlohmann::ordered_json& value);
    int addNode(const QString& key, const QString& parentPath, int depth, const nlohmann::ordered_json& value);
    // The rows an open node shows below itself: its children, and theirs where those are open too.
    void collectShown(int node, std::vector<int>& out) const;
    bool expandable(const Node& node) const { return !node.children.empty(); }

    std::vector<Node> m_nodes;
    std::vector<int> m_roots;
    std::vector<int> m_rows;
};
