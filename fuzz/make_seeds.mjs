// Writes the binary and generated seeds of fuzz/corpus from files the project and its test peers made, so the seeds
// are real: the box frames and item encodings of the independent fixture vault (tests/fixtures/independent, written
// without the engine), keystores written by npm ethers, and the fixture vault archive. Text seeds (XML, JSON) are
// committed as written by hand. Run from the repository root after npm install:
//
//     node fuzz/make_seeds.mjs
//
// Keystores carry fresh salts and IVs, so a second run writes other bytes of the same kind.
import { createCipheriv, createDecipheriv, createHash, randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { crc32 } from "node:zlib";
import { Wallet, encryptKeystoreJson } from "ethers";

const fixtures = "tests/fixtures/independent";
const corpus = "fuzz/corpus";
const expected = JSON.parse(readFileSync(`${fixtures}/expected.json`, "utf8"));

function put(target, name, bytes) {
    mkdirSync(`${corpus}/${target}`, { recursive: true });
    writeFileSync(`${corpus}/${target}/${name}`, bytes);
}

// The key of the box_frame target (box_frame.cpp).
const fuzzKey = Buffer.from("0f1e2d3c4b5a69788796a5b4c3d2e1f00123456789abcdeffedcba9876543210", "hex");
const keyCrc = (key) => crc32(createHash("sha256").update(key).digest());

// The frames of a box file: length (LE 32), key kind, key, value, CRC-32 seeded with the key's CRC.
function frames(file) {
    const out = [];
    for (let offset = 0; offset + 8 <= file.length;) {
        const length = file.readUInt32LE(offset);
        out.push(file.subarray(offset, offset + length));
        offset += length;
    }
    return out;
}

function parseFrame(frame) {
    const kind = frame[4];
    const valueOffset = kind === 0 ? 9 : 6 + frame[5];
    return { head: frame.subarray(4, valueOffset), value: frame.subarray(valueOffset, frame.length - 4) };
}

function decrypt(key, value) {
    const decipher = createDecipheriv("aes-256-cbc", key, value.subarray(0, 16));
    return Buffer.concat([decipher.update(value.subarray(16)), decipher.final()]);
}

function encrypt(key, plain) {
    const iv = Buffer.alloc(16, 7);
    const cipher = createCipheriv("aes-256-cbc", key, iv);
    return Buffer.concat([iv, cipher.update(plain), cipher.final()]);
}

function frame(head, value, seed) {
    const body = Buffer.concat([Buffer.alloc(4), head, value]);
    body.writeUInt32LE(body.length + 4, 0);
    const sum = Buffer.alloc(4);
    sum.writeUInt32LE(crc32(body, seed) >>> 0, 0);
    return Buffer.concat([body, sum]);
}

// The fixture box: its items decoded (value_codec seeds) and framed again under the fuzzing key (box_frame seeds).
const vaultKey = Buffer.from(expected.vaultKey, "hex");
const hive = readFileSync(`${fixtures}/${expected.box}`);
const reframed = [];
frames(hive).forEach((whole, i) => {
    const { head, value } = parseFrame(whole);
    if (value.length > 0) {
        const plain = decrypt(vaultKey, value);
        if (i < 4) {
            put("value_codec", `fixture-item-${i}.bin`, plain);
        }
        reframed.push(frame(head, encrypt(fuzzKey, plain), keyCrc(fuzzKey)));
    } else {
        reframed.push(frame(head, value, keyCrc(fuzzKey)));
    }
});
const box = Buffer.concat(reframed);
put("box_frame", "fixture-box.bin", Buffer.concat([Buffer.from([0]), box]));
// The same box with its tail cut by a crash and one length field damaged: the scan's recovery paths, and (mode 2) the
// repair a real box makes of them on disk.
put("box_frame", "fixture-box-torn.bin", Buffer.concat([Buffer.from([2]), box.subarray(0, box.length - 21)]));
const damaged = Buffer.from(box);
damaged.writeUInt32LE(0xffff, reframed[0].length);
put("box_frame", "fixture-box-damaged-length.bin", Buffer.concat([Buffer.from([2]), damaged]));
// Under another key: every frame fails its checksum.
put("box_frame", "fixture-box-other-key.bin", Buffer.concat([Buffer.from([0]), hive]));
// Sealed by the target: the frames' checksums are put right whatever they hold.
put("box_frame", "fixture-box-sealed.bin", Buffer.concat([Buffer.from([3]), hive]));

// The fixture archive, as the independent generator zipped it.
put("zip_archive", "fixture-vault.orvi", readFileSync(`${fixtures}/${expected.archive}`));

// Keystores by ethers under the keystore target's password. N 8, r 8 is within the target's token work, so the mac
// matches and the whole read is reached; N 2^17 is ethers' default and is cut down by the target.
const wallet = new Wallet("0x" + "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");
const keystore = async (n) =>
    encryptKeystoreJson({ address: wallet.address, privateKey: wallet.privateKey }, "fuzz",
                        { scrypt: { N: n, r: 8, p: 1 } });
put("keystore", "ethers-scrypt-n8.json", await keystore(8));
put("keystore", "ethers-scrypt-default.json", await keystore(131072));
