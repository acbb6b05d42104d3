/*
 * Signals only real changes, so setting the same value notifies nobody.
 */
#include "ObscuringController.h"

void ObscuringController::setObscured(bool obscured) {
    if (obscured == m_obscured) {
        return;
    }
    m_obscured = obscured;
    emit obscuredChanged();
}
