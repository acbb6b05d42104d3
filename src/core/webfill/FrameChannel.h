#pragma once

#include "common/Result.h"
#include "webfill/FrameCodec.h"

#include <QByteArray>
#include <QIODevice>

#include <optional>

// Frames over a QIODevice (the app's end of the socket): bounded reading as data arrives, and writing.
class FrameChannel {
public:
    explicit FrameChannel(FrameCodec::ByteOrder order = FrameCodec::ByteOrder::little) : m_assembler(order) {}

    // Reads what the device has, never past the current frame, and returns one whole frame's body, or none while
    // the frame is incomplete (call again on readyRead and after each frame: more may be waiting). A frame announced
    // over 65,536 bytes fails before any of its body is read; the channel then stays failed and the connection is
    // to be closed. The failure's message names the length, never content.
    Result<std::optional<QByteArray>> read(QIODevice& device);

    // Writes one frame; fails, writing nothing, for a body over the bound.
    static Result<void> write(QIODevice& device, const QByteArray& body,
                              FrameCodec::ByteOrder order = FrameCodec::ByteOrder::little);
    // The bytes of one frame; fails for a body over the bound.
    static Result<QByteArray> encode(const QByteArray& body,
                                     FrameCodec::ByteOrder order = FrameCodec::ByteOrder::little);

private:
    FrameCodec::Assembler m_assembler;
};
