// What the browser extension sends the app: a stream of length-prefixed frames, each a plain frame or, inside a box,
// a request whose addresses then go through the origin rules. A local process that reaches the socket writes these
// bytes, paired or not.
#include "fuzz_support.h"
#include "webfill/BrowserMessage.h"
#include "webfill/BrowserRequest.h"
#include "webfill/FrameCodec.h"
#include "webfill/OriginMatch.h"

#include <variant>

namespace {

void request(const std::string& body) {
    const BrowserRequestRead read = BrowserRequests::read({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
    if (!read.request) {
        return;
    }
    const OriginMatch match(read.request->url, read.request->topUrl);
    (void)match.matches(read.request->item);
    (void)match.matches(read.request->title);
    (void)BrowserAnswer::error(read.id, BrowserAnswer::Error::noMatch);
}

void frame(const std::string& body, BrowserSession& session) {
    auto message = BrowserMessage::parse(QByteArray(body.data(), qsizetype(body.size())));
    if (message) {
        if (const auto* sealed = std::get_if<BrowserMessage::Sealed>(&message.value())) {
            const auto* box = reinterpret_cast<const uint8_t*>(sealed->box.constData());
            (void)session.open(sealed->seq, {box, size_t(sealed->box.size())});
        }
    }
    // The same bytes as the plaintext of a box: what a paired extension could send.
    request(body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    static const Botan::secure_vector<uint8_t> key(32, 0x4b);
    static const uint8_t nonce[16] = {};
    auto session = BrowserSession::derive(key, nonce, nonce, BrowserSide::app);
    if (!session) {
        return 0;
    }
    FrameCodec::Assembler assembler(FrameCodec::ByteOrder::little);
    const char* at = reinterpret_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const size_t taken = assembler.feed(at, left);
        at += taken;
        left -= taken;
        if (assembler.state() == FrameCodec::Assembler::State::oversize) {
            break;
        }
        if (assembler.state() == FrameCodec::Assembler::State::frame) {
            frame(assembler.take(), session.value());
        }
    }
    return 0;
}
