/*
 * Holds one status and its message for a screen; subclasses change both in one call, and a single
 * signal refreshes every property read from them.
 */
#pragma once

#include <QObject>
#include <QQmlEngine>

// The base of every screen's controller: the status that drives the busy indicator and error texts.
class ScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("base of the screen controllers")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)

public:
    enum class Status { Loading, Success, Empty, Error };
    Q_ENUM(Status)

    explicit ScreenController(QObject* parent = nullptr) : QObject(parent) {}

    Status status() const { return m_status; }
    QString statusMessage() const { return m_statusMessage; }
    bool busy() const { return m_status == Status::Loading; }

signals:
    void statusChanged();

protected:
    // Leaving the message out clears the previous one, so an old error text does not outlive its
    // status.
    void setStatus(Status status, const QString& message = {});

private:
    // busy() is therefore false until a subclass sets Loading.
    Status m_status = Status::Success;
    QString m_statusMessage;
};
