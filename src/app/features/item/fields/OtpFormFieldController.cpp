#include "OtpFormFieldController.h"

#include "OtpQrCode.h"
#include "features/item/ItemScreenController.h"
#include "otp/OtpCode.h"

#include <QDateTime>

OtpFormFieldController::OtpFormFieldController(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentSecsSinceEpoch(); }) {
    // Re-armed from the time of day after each tick, so the code changes on the second it changes.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        tick();
        m_timer.start(int(1000 - QDateTime::currentMSecsSinceEpoch() % 1000) + 5);
    });
    m_timer.start(int(1000 - QDateTime::currentMSecsSinceEpoch() % 1000) + 5);
}

void OtpFormFieldController::setUri(const QString& uri) {
    if (uri == m_uri && (m_otp || !m_problem.isEmpty())) {
        return;
    }
    const bool wasCounted = counted();
    const quint64 oldCounter = m_otp ? m_otp->counter : 0;
    m_uri = uri;
    auto otp = OtpUri::parse(uri);
    m_otp = otp ? std::optional<OtpUri>(std::move(otp).value()) : std::nullopt;
    m_problem = otp ? QString() : otp.error();
    // A counted code shown stays on screen while only its counter moves on (the item screen advanced it).
    if (!counted() || !wasCounted || (m_otp && m_otp->counter != oldCounter + 1)) {
        m_code.clear();
    }
    emit uriChanged();
    tick();
}

void OtpFormFieldController::showNextCountedCode(QObject* formField) {
    // The form's controls are children of their item screen's controller, which owns the item and its box.
    auto* screen = formField ? qobject_cast<ItemScreenController*>(formField->parent()) : nullptr;
    if (!screen) {
        return;
    }
    const QString code = screen->takeCounterCode(formField);
    if (code.isEmpty()) {
        return;
    }
    m_code = code;
    emit codeChanged();
}

QString OtpFormFieldController::qrDataUrl() const {
    return m_otp ? OtpQrCode::dataUrl(m_uri.trimmed()) : QString();
}

void OtpFormFieldController::setClock(std::function<qint64()> clock) {
    m_clock = std::move(clock);
    tick();
}

void OtpFormFieldController::tick() {
    if (!m_otp || counted()) {
        m_nextCode.clear();
        m_secondsLeft = 0;
        if (!m_otp) {
            m_code.clear();
        }
        emit codeChanged();
        return;
    }
    const qint64 now = m_clock();
    auto code = OtpCode::at(*m_otp, now);
    auto next = OtpCode::at(*m_otp, now + m_otp->period);
    m_code = code ? code.value() : QString();
    m_nextCode = next ? next.value() : QString();
    m_secondsLeft = OtpCode::secondsLeft(*m_otp, now);
    emit codeChanged();
}
