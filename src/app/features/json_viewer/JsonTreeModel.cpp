/*
 * Shows a JSON document as a flat list of rows that can be expanded and collapsed. setDocument()
 * turns the document into m_nodes, where nodes refer to their children by index, and m_rows lists
 * the indexes of the nodes now shown, from top to bottom. Expanding or collapsing changes only
 * m_rows and the node's flag; the nodes stay as they are until the next document.
 */
#include "JsonTreeModel.h"

using nlohmann::ordered_json;

namespace {

QString kindOf(const ordered_json& value) {
    switch (value.type()) {
    case ordered_json::value_t::object:
        return QStringLiteral("object");
    case ordered_json::value_t::array:
        return QStringLiteral("array");
    case ordered_json::value_t::string:
        return QStringLiteral("string");
    case ordered_json::value_t::boolean:
        return QStringLiteral("boolean");
    case ordered_json::value_t::null:
        return QStringLiteral("null");
    default:
        // Integers, unsigned integers and floating-point values all end up here.
        return QStringLiteral("number");
    }
}

// Containers show their number of entries: an object with three keys gives "{3}", an array of two
// "[2]". Strings appear without quotes; other values as JSON writes them.
QString textOf(const ordered_json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_object()) {
        return value.empty() ? QStringLiteral("{}") : QStringLiteral("{%1}").arg(value.size());
    }
    if (value.is_array()) {
        return value.empty() ? QStringLiteral("[]") : QStringLiteral("[%1]").arg(value.size());
    }
    return QString::fromStdString(value.dump());
}

} // namespace

void JsonTreeModel::setDocument(const ordered_json& document) {
    // The reset covers all three containers, since old rows would point into nodes that are gone.
    beginResetModel();
    m_nodes.clear();
    m_roots.clear();
    m_rows.clear();
    if (document.is_structured()) {
        int index = 0;
        for (auto it = document.begin(); it != document.end(); ++it, ++index) {
            const QString key = document.is_object() ? QString::fromStdString(it.key()) : QString::number(index);
            m_roots.push_back(addNode(key, QString(), 0, it.value()));
        }
    }
    // Only the top level is shown at first.
    m_rows = m_roots;
    endResetModel();
}

int JsonTreeModel::addNode(const QString& key, const QString& parentPath, int depth, const ordered_json& value) {
    Node node;
    node.key = key;
    node.value = textOf(value);
    // Array positions serve as keys, so b in {"a":[{"b":1}]} gets the path "a.0.b".
    node.path = parentPath.isEmpty() ? key : parentPath + QLatin1Char('.') + key;
    node.kind = kindOf(value);
    node.depth = depth;
    // The path has to be built before this line: parentPath may refer to a string inside m_nodes,
    // and push_back can move the elements.
    m_nodes.push_back(std::move(node));
    // The node is stored before its children, so its index is fixed and can be used as their
    // parent.
    const int index = int(m_nodes.size()) - 1;
    addChildren(index, value);
    return index;
}

void JsonTreeModel::addChildren(int parent, const ordered_json& value) {
    if (!value.is_structured()) {
        return;
    }
    int position = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++position) {
        const QString key = value.is_object() ? QString::fromStdString(it.key()) : QString::number(position);
        // addNode grows m_nodes: read the parent's path and depth by index, after each addition.
        const int child = addNode(key, m_nodes[parent].path, m_nodes[parent].depth + 1, it.value());
        m_nodes[parent].children.push_back(child);
    }
}

// The tree is drawn from depth, not from nested indexes, so no row has child rows.
int JsonTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant JsonTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Node& node = m_nodes[m_rows[index.row()]];
    switch (role) {
    case KeyRole:
        return node.key;
    case ValueRole:
        return node.value;
    case PathRole:
        return node.path;
    case DepthRole:
        return node.depth;
    case ExpandableRole:
        return expandable(node);
    case ExpandedRole:
        return node.expanded;
    case KindRole:
        return node.kind;
    default:
        return {};
    }
}

QHash<int, QByteArray> JsonTreeModel::roleNames() const {
    return {{KeyRole, "key"},     {ValueRole, "value"},           {PathRole, "path"},
            {DepthRole, "depth"}, {ExpandableRole, "expandable"}, {ExpandedRole, "expanded"},
            {KindRole, "kind"}};
}

// Collects depth first, so each child is followed directly by its own shown descendants. It looks
// only at the flags below node, not at node's own, which lets it serve both directions of
// setExpanded().
void JsonTreeModel::collectShown(int node, std::vector<int>& out) const {
    for (int child : m_nodes[node].children) {
        out.push_back(child);
        if (m_nodes[child].expanded) {
            collectShown(child, out);
        }
    }
}

void JsonTreeModel::toggle(int row) {
    if (row >= 0 && row < rowCount()) {
        setExpanded(row, !m_nodes[m_rows[row]].expanded);
    }
}

void JsonTreeModel::setExpanded(int row, bool expanded) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const int index = m_rows[row];
    // The reference stays valid because nothing below adds to m_nodes.
    Node& node = m_nodes[index];
    if (!expandable(node) || node.expanded == expanded) {
        return;
    }
    std::vector<int> shown;
    // A collapsed node's descendants keep their flags, so expanding it again brings back the same
    // rows.
    collectShown(index, shown);
    // With row 2 and three shown descendants, rows 3 to 5 are inserted or removed.
    const int first = row + 1;
    const int last = row + int(shown.size());
    if (expanded) {
        // Views must hear of the range before m_rows changes, and endInsertRows() must follow the
        // change.
        beginInsertRows({}, first, last);
        node.expanded = true;
        m_rows.insert(m_rows.begin() + first, shown.begin(), shown.end());
        endInsertRows();
    } else {
        beginRemoveRows({}, first, last);
        node.expanded = false;
        // erase() excludes its end, hence the + 1 to take out last as well.
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
    }
    // The row itself stays in place, and only its expanded state needs to be read again.
    const QModelIndex changed = this->index(row);
    emit dataChanged(changed, changed, {ExpandedRole});
}

// Searches shown rows only: a node under a collapsed parent gives -1, like an unknown path.
int JsonTreeModel::rowOf(const QString& path) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (m_nodes[m_rows[row]].path == path) {
            return row;
        }
    }
    return -1;
}
