#pragma once

// The frames of the browser's native messaging and of the app's socket: a 4-byte length, then that many bytes of
// one JSON object. Plain C++ with no Qt, so the native messaging host can include this header alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace FrameCodec {

inline constexpr size_t headerSize = 4;
// The longest body in either direction, on either side.
inline constexpr uint32_t maxBody = 65536;

// The browser writes the length in its own byte order; the app's socket always little-endian.
enum class ByteOrder { native, little };

inline void putLength(uint32_t length, ByteOrder order, unsigned char* out) {
    if (order == ByteOrder::native) {
        std::memcpy(out, &length, headerSize);
        return;
    }
    for (size_t i = 0; i < headerSize; ++i) {
        out[i] = static_cast<unsigned char>(length >> (8 * i));
    }
}

inline uint32_t readLength(const unsigned char* in, ByteOrder order) {
    uint32_t length = 0;
    if (order == ByteOrder::native) {
        std::memcpy(&length, in, headerSize);
        return length;
    }
    for (size_t i = 0; i < headerSize; ++i) {
        length |= uint32_t(in[i]) << (8 * i);
    }
    return length;
}

// Header and body of one frame; none when the body is over the bound.
inline std::optional<std::string> encode(std::string_view body, ByteOrder order) {
    if (body.size() > maxBody) {
        return std::nullopt;
    }
    std::string frame(headerSize + body.size(), '\0');
    putLength(static_cast<uint32_t>(body.size()), order, reinterpret_cast<unsigned char*>(frame.data()));
    std::memcpy(frame.data() + headerSize, body.data(), body.size());
    return frame;
}

// Takes a byte stream in pieces and hands back whole frames. It asks for no more than the rest of the current frame
// (want()), so a reader that reads only that much never reads past a frame, and never a byte of the body of a frame
// whose announced length is over the bound: that length is refused the moment its header is whole.
class Assembler {
public:
    enum class State { needMore, frame, oversize };

    explicit Assembler(ByteOrder order) : m_order(order) {}

    // How many bytes the current frame still needs (at least 1 unless a frame is waiting or the stream is refused).
    size_t want() const {
        if (m_state != State::needMore) {
            return 0;
        }
        return m_haveHeader < headerSize ? headerSize - m_haveHeader : m_length - m_body.size();
    }

    // Takes up to want() bytes of data and returns how many it took; then state() says what it has.
    size_t feed(const char* data, size_t size) {
        size_t taken = 0;
        while (taken < size && m_state == State::needMore) {
            if (m_haveHeader < headerSize) {
                m_header[m_haveHeader++] = static_cast<unsigned char>(data[taken++]);
                if (m_haveHeader == headerSize) {
                    startBody();
                }
                continue;
            }
            const size_t part = std::min(size - taken, size_t(m_length) - m_body.size());
            m_body.append(data + taken, part);
            taken += part;
            finishIfWhole();
        }
        return taken;
    }

    State state() const { return m_state; }
    // The announced length of the frame being read (or refused), once its header is whole.
    uint32_t announcedLength() const { return m_length; }
    // Between frames: nothing of a next one has arrived.
    bool atBoundary() const { return m_state == State::needMore && m_haveHeader == 0; }

    // The whole frame's body, which readies the assembler for the next frame. Only in State::frame.
    std::string take() {
        std::string body;
        body.swap(m_body);
        m_haveHeader = 0;
        m_length = 0;
        m_state = State::needMore;
        return body;
    }

private:
    void startBody() {
        m_length = readLength(m_header, m_order);
        if (m_length > maxBody) {
            m_state = State::oversize;
            return;
        }
        m_body.reserve(m_length);
        finishIfWhole();
    }
    void finishIfWhole() {
        if (m_body.size() == m_length) {
            m_state = State::frame;
        }
    }

    ByteOrder m_order;
    unsigned char m_header[headerSize]{};
    size_t m_haveHeader = 0;
    uint32_t m_length = 0;
    std::string m_body;
    State m_state = State::needMore;
};

} // namespace FrameCodec
