/*
 * Stores a screen's status and message together, signalling only when either differs.
 */
#include "ScreenController.h"

void ScreenController::setStatus(Status status, const QString& message) {
    if (status == m_status && message == m_statusMessage) {
        return;
    }
    m_status = status;
    m_statusMessage = message;
    emit statusChanged();
}
