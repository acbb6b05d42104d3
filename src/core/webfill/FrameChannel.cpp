/*
 * Moves length-prefixed frames over a QIODevice. Reading feeds the assembler piece by piece, and
 * it keeps a partial frame between calls, so one channel must serve one stream; writing builds the
 * whole frame first and keeps no state.
 */
#include "FrameChannel.h"

#include <QString>

#include <array>

Result<std::optional<QByteArray>> FrameChannel::read(QIODevice& device) {
    using Read = Result<std::optional<QByteArray>>;
    std::array<char, 16384> chunk{};
    // A 20,000-byte body takes three reads after its 4-byte header is whole: one of up to 16,384
    // bytes, then the remaining 3,616 if the device has them, with more turns when it delivers
    // less. An oversize state is never reset here, so later calls skip the loop and fail again.
    while (m_assembler.state() == FrameCodec::Assembler::State::needMore) {
        // Never more than the current frame still needs: the next frame's bytes stay in the device, and nothing of
        // a refused frame's body is ever read.
        const qint64 wanted = qint64(std::min(m_assembler.want(), chunk.size()));
        const qint64 got = device.read(chunk.data(), wanted);
        if (got < 0) {
            return Read::fail(QStringLiteral("The connection could not be read"));
        }
        // Nothing more is available now, which is not an error: the bytes already fed stay in the
        // assembler and the next call goes on from there.
        if (got == 0) {
            return std::optional<QByteArray>();
        }
        m_assembler.feed(chunk.data(), size_t(got));
    }
    if (m_assembler.state() == FrameCodec::Assembler::State::oversize) {
        return Read::fail(QStringLiteral("A frame of %1 bytes is over the bound of %2 bytes")
                              .arg(m_assembler.announcedLength())
                              .arg(FrameCodec::maxBody));
    }
    // Taking the body also resets the assembler to expect a header. A frame of length 0 comes back
    // as an empty array, which differs from the empty optional of an incomplete frame.
    std::string body = m_assembler.take();
    return std::optional<QByteArray>(QByteArray(body.data(), qsizetype(body.size())));
}

Result<QByteArray> FrameChannel::encode(const QByteArray& body, FrameCodec::ByteOrder order) {
    // Checked while the size is still 64-bit wide, so the cast to uint32_t below cannot cut it.
    if (body.size() > qsizetype(FrameCodec::maxBody)) {
        return Result<QByteArray>::fail(QStringLiteral("A frame of %1 bytes is over the bound of %2 bytes")
                                            .arg(body.size())
                                            .arg(FrameCodec::maxBody));
    }
    QByteArray frame(qsizetype(FrameCodec::headerSize), '\0');
    FrameCodec::putLength(uint32_t(body.size()), order, reinterpret_cast<unsigned char*>(frame.data()));
    frame.append(body);
    return frame;
}

Result<void> FrameChannel::write(QIODevice& device, const QByteArray& body, FrameCodec::ByteOrder order) {
    auto frame = encode(body, order);
    if (!frame) {
        return frame.failure();
    }
    // A short count is a failure too, since a partly written frame would leave the peer counting
    // later bytes into its body. Success means the device accepted the bytes, not that the peer
    // has them.
    if (device.write(frame.value()) != frame.value().size()) {
        return Result<void>::fail(QStringLiteral("The connection could not be written"));
    }
    return {};
}
