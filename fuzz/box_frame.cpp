// The box file reader: a box file arrives from a backup, an archive, a bucket or another device, and is opened by
// walking its frames (FrameScan), taking each whole frame apart (BoxFrame::parse), decrypting its value and
// decoding the item, exactly as Box::load does.
//
// The first byte of the input chooses how the rest is taken. Bit 0 clear: as it stands, so the scan meets damaged
// lengths, torn tails and checksums that do not hold. Bit 0 set: as frames whose checksums the target puts right under
// the fuzzing key, walking the length fields, so the input reaches the frame parser and the cipher and not only the
// scan. Bit 1 set: the file is also opened as a real box in a fresh folder, with crash recovery, which repairs it on
// disk; the repaired file must then open cleanly, without recovery, to the same keys.
#include "box/BoxCipher.h"
#include "box/BoxFrame.h"
#include "box/BoxStore.h"
#include "box/FrameScan.h"
#include "box/TypeRegistry.h"
#include "box/ValueCodec.h"
#include "fuzz_support.h"

#include <array>
#include <vector>

namespace {

// Any fixed key: inputs are made under it.
constexpr std::array<uint8_t, BoxCipher::kKeySize> kKey{
    0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0,
    0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

// Rewrites the checksum of every frame the length fields lead to, as a writer holding the key would have.
void sealFrames(std::vector<uint8_t>& file, quint32 keyCrc) {
    size_t offset = 0;
    while (file.size() - offset >= BoxFrame::kMinLength) {
        const quint32 length = BoxFrame::readLength(file.data() + offset);
        if (length < BoxFrame::kMinLength || length > file.size() - offset) {
            return;
        }
        uint8_t* frame = file.data() + offset;
        const quint32 sum = BoxFrame::crc(keyCrc, frame, length - BoxFrame::kChecksumSize);
        BoxFrame::writeLe32(frame + length - BoxFrame::kChecksumSize, sum);
        offset += length;
    }
}

// Opens the file as the box "items" of a fresh folder, with crash recovery, then again without, once the box has
// repaired whatever it could.
void openAsBox(const std::vector<uint8_t>& file) {
    const FuzzSupport::Scratch scratch;
    if (!scratch.valid() || scratch.put(QStringLiteral("items.hive"), file.data(), file.size()).isEmpty()) {
        return;
    }
    std::vector<BoxKey> keys;
    {
        BoxStore store;
        (void)store.types().registerVaultRecords();
        auto box = store.openBox(QStringLiteral("items"), kKey, scratch.path(), true, BoxAccess::readWrite);
        if (!box) {
            return;
        }
        keys = box.value()->keys();
    }
    BoxStore store;
    (void)store.types().registerVaultRecords();
    auto again = store.openBox(QStringLiteral("items"), kKey, scratch.path(), false, BoxAccess::readWrite);
    if (!again || again.value()->keys() != keys || !again.value()->recovery().damaged.empty()) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    if (size == 0) {
        return 0;
    }
    static const TypeRegistry registry = [] {
        TypeRegistry types;
        (void)types.registerVaultRecords();
        return types;
    }();
    auto made = BoxCipher::create(kKey);
    if (!made) {
        __builtin_trap();
    }
    BoxCipher cipher = std::move(made).value();
    const ValueCodec codec(registry);

    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) {
        sealFrames(file, cipher.keyCrc());
    }
    const FrameScan scan = scanFrames(file.data(), file.size(), cipher.keyCrc());
    (void)scan.clean();
    (void)scan.damagedBytes();
    (void)scan.onlyTail(file.size());

    // Every frame found lies inside the file and is whole under the key; the spans cover the file without overlap.
    quint64 covered = 0;
    std::vector<uint8_t> plain;
    for (const FrameSpan& span : scan.frames) {
        if (span.offset > file.size() || span.length > file.size() - span.offset) {
            __builtin_trap();
        }
        if (!BoxFrame::checksumHolds(cipher.keyCrc(), file.data() + span.offset, span.length)) {
            __builtin_trap();
        }
        covered += span.length;
        auto parsed = BoxFrame::parse(file.data() + span.offset, span.length);
        if (!parsed || parsed.value().value.empty()) {
            continue;
        }
        if (!cipher.decrypt(parsed.value().value, plain)) {
            continue;
        }
        (void)codec.readItem(plain);
    }
    for (const DamagedRange& range : scan.damaged) {
        if (range.offset > file.size() || range.length > file.size() - range.offset) {
            __builtin_trap();
        }
        covered += range.length;
    }
    if (covered != file.size()) {
        __builtin_trap();
    }
    if (data[0] & 2) {
        openAsBox(file);
    }
    return 0;
}
