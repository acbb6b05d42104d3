/*
 * Parses the route's JSON text once at construction and hands it to the tree model, with a status
 * that tells failure, emptiness and content apart.
 */
#include "JSONViewerScreenController.h"

#include "shell/Router.h"

JSONViewerScreenController::JSONViewerScreenController(QObject* parent) : ScreenController(parent) {
    load(Router::instance().parameter(kJsonParameter));
}

void JSONViewerScreenController::load(const QString& json) {
    const QByteArray utf8 = json.toUtf8();
    // No exceptions: a text that does not parse comes back discarded.
    const auto document = nlohmann::ordered_json::parse(utf8.begin(), utf8.end(), nullptr, false);
    // A lone value such as 42 parses but has no entries to show, so it is refused too.
    if (document.is_discarded() || !document.is_structured()) {
        m_tree.setDocument(nlohmann::ordered_json::object());
        setStatus(Status::Error, QStringLiteral("Not a JSON document"));
        return;
    }
    m_tree.setDocument(document);
    setStatus(document.empty() ? Status::Empty : Status::Success);
}
