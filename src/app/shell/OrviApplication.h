#pragma once

#include <QGuiApplication>

// The application object with the top-level error handler: an exception escaping any event handler is logged on
// the "Main" console and the application keeps running.
class OrviApplication : public QGuiApplication {
    Q_OBJECT

public:
    OrviApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
