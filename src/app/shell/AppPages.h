#pragma once

#include <QString>

#include <vector>

// How a route's page arrives.
enum class RouteTransition { Slide, Fade };

// One named route: its screen component, its title (shown by screens still to come) and its transition.
struct AppPage {
    QString name;
    QString screenUrl;
    QString title;
    RouteTransition transition = RouteTransition::Slide;
    bool guarded = false;
};

// The route table, in the order the router consults it.
class AppPages {
public:
    AppPages() = delete;

    static inline const QString kMain = QStringLiteral("/");
    static inline const QString kUnknown = QStringLiteral("/unknown");

    static const std::vector<AppPage>& routes();
    // The route of that name, or null for a name not in the table.
    static const AppPage* find(const QString& name);
    // The page shown for any name not in the table.
    static const AppPage& unknown();
};
