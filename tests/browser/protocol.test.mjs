// The extension's pairing and session crypto against an independent implementation of the app's side (node's
// OpenSSL), and against the vectors the app's engine publishes in browser/test-vectors.json.
import assert from 'node:assert/strict';
import {
    createCipheriv,
    createDecipheriv,
    createHmac,
    createPublicKey,
    diffieHellman,
    generateKeyPairSync,
    hkdfSync,
} from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
    SealedChannel,
    boundedText,
    boundedUrl,
    checkPairedProof,
    fromBase64,
    newKeyPair,
    pairingSecrets,
    sessionKeys,
    toBase64,
} from '../../browser/extension/src/protocol.js';

const SPKI_X25519 = Buffer.from('302a300506032b656e032100', 'hex');
const vectorsFile = fileURLToPath(new URL('../../browser/test-vectors.json', import.meta.url));

function appKeyPair() {
    const { publicKey, privateKey } = generateKeyPairSync('x25519');
    return { privateKey, publicKey: new Uint8Array(publicKey.export({ format: 'der', type: 'spki' }).subarray(-32)) };
}

function appShared(privateKey, extensionPublic) {
    const publicKey = createPublicKey({ key: Buffer.concat([SPKI_X25519, extensionPublic]), format: 'der', type: 'spki' });
    return diffieHellman({ privateKey, publicKey });
}

function hkdf(ikm, salt, info, length) {
    return new Uint8Array(hkdfSync('sha256', ikm, salt, Buffer.from(info), length));
}

function appSeal(key, seq, object) {
    const nonce = Buffer.alloc(12);
    nonce.writeBigUInt64BE(BigInt(seq), 4);
    const cipher = createCipheriv('chacha20-poly1305', key, nonce, { authTagLength: 16 });
    cipher.setAAD(Buffer.from('orvi-browser-v1 app'));
    const body = Buffer.concat([cipher.update(JSON.stringify(object)), cipher.final(), cipher.getAuthTag()]);
    return { type: 'sealed', seq, box: body.toString('base64') };
}

function appOpen(key, frame, aad = 'orvi-browser-v1 extension') {
    const box = Buffer.from(frame.box, 'base64');
    const nonce = Buffer.alloc(12);
    nonce.writeBigUInt64BE(BigInt(frame.seq), 4);
    const decipher = createDecipheriv('chacha20-poly1305', key, nonce, { authTagLength: 16 });
    decipher.setAAD(Buffer.from(aad));
    decipher.setAuthTag(box.subarray(-16));
    return JSON.parse(Buffer.concat([decipher.update(box.subarray(0, -16)), decipher.final()]).toString());
}

// A pairing as the app runs it, with the extension's side computed by the extension's own code.
function pairedSession() {
    const extension = newKeyPair();
    const app = appKeyPair();
    const secrets = pairingSecrets(extension.secretKey, extension.publicKey, app.publicKey);
    const salt = Buffer.concat([extension.publicKey, app.publicKey]);
    const shared = appShared(app.privateKey, extension.publicKey);
    return { extension, app, secrets, salt, shared };
}

test('pairing: both sides derive the same key and code', () => {
    for (let round = 0; round < 20; ++round) {
        const { secrets, salt, shared } = pairedSession();
        assert.deepEqual(secrets.key, hkdf(shared, salt, 'orvi-browser-pair-v1', 32));
        const number = Buffer.from(hkdf(shared, salt, 'orvi-browser-code-v1', 4)).readUInt32BE(0) % 1000000;
        const digits = String(number).padStart(6, '0');
        assert.equal(secrets.code, `${digits.slice(0, 3)} ${digits.slice(3)}`);
        assert.match(secrets.code, /^\d{3} \d{3}$/);
    }
});

test('pairing: the proof of approval is checked, a forged one refused', () => {
    const { secrets } = pairedSession();
    const pairId = new Uint8Array(16).map((_, i) => i * 7);
    const proof = createHmac('sha256', secrets.key)
        .update(Buffer.concat([Buffer.from('orvi-browser-paired-v1'), pairId]))
        .digest();
    assert.equal(checkPairedProof(secrets.key, pairId, proof), true);
    const forged = Buffer.from(proof);
    forged[31] ^= 1;
    assert.equal(checkPairedProof(secrets.key, pairId, forged), false);
    const otherPair = Buffer.from(pairId);
    otherPair[0] ^= 1;
    assert.equal(checkPairedProof(secrets.key, otherPair, proof), false);
    assert.equal(checkPairedProof(secrets.key, pairId, proof.subarray(0, 16)), false);
});

function session() {
    const { secrets } = pairedSession();
    const extensionNonce = new Uint8Array(16).fill(1);
    const appNonce = new Uint8Array(16).fill(2);
    const okm = hkdf(secrets.key, Buffer.concat([extensionNonce, appNonce]), 'orvi-browser-session-v1', 64);
    const channel = new SealedChannel(sessionKeys(secrets.key, extensionNonce, appNonce));
    return { channel, toApp: okm.subarray(0, 32), fromApp: okm.subarray(32, 64) };
}

test('session: frames both ways, counted from 0 in each direction', () => {
    const { channel, toApp, fromApp } = session();
    for (let seq = 0; seq < 3; ++seq) {
        const frame = channel.seal({ id: seq + 1, action: 'status' });
        assert.equal(frame.seq, seq);
        assert.deepEqual(appOpen(toApp, frame), { id: seq + 1, action: 'status' });
        assert.deepEqual(channel.open(appSeal(fromApp, seq, { id: seq + 1, locked: false })), { id: seq + 1, locked: false });
    }
});

test('session: a frame out of order, replayed, forged, plain, in the wrong direction or not an object is refused', async (t) => {
    const cases = [
        ['skips a number', (fromApp) => appSeal(fromApp, 1, { id: 1 })],
        ['a tag that fails', (fromApp) => {
            const frame = appSeal(fromApp, 0, { id: 1 });
            const box = Buffer.from(frame.box, 'base64');
            box[0] ^= 0x80;
            return { ...frame, box: box.toString('base64') };
        }],
        ['sealed with the key of the other direction', (fromApp, toApp) => appSeal(toApp, 0, { id: 1 })],
        ['a plain frame', () => ({ type: 'opened', nonce: toBase64(new Uint8Array(16)) })],
        ['a sequence number as text', (fromApp) => ({ ...appSeal(fromApp, 0, { id: 1 }), seq: '0' })],
        ['an array, not an object', (fromApp) => appSeal(fromApp, 0, [1, 2])],
        ['a box that is not base64', () => ({ type: 'sealed', seq: 0, box: '%%%%' })],
    ];
    for (const [name, make] of cases) {
        await t.test(name, () => {
            const { channel, toApp, fromApp } = session();
            assert.throws(() => channel.open(make(fromApp, toApp)));
        });
    }
    await t.test('a replayed frame', () => {
        const { channel, fromApp } = session();
        const frame = appSeal(fromApp, 0, { id: 1 });
        channel.open(frame);
        assert.throws(() => channel.open(frame));
    });
    await t.test('what the extension sends never opens as the app\'s', () => {
        const { channel, toApp } = session();
        assert.throws(() => appOpen(toApp, channel.seal({ id: 1 }), 'orvi-browser-v1 app'));
    });
});

test('session: a plaintext too long for one frame is refused without using up a sequence number', () => {
    const { channel, toApp } = session();
    assert.throws(() => channel.sealText('x'.repeat(49089)), /too large/);
    const frame = channel.sealText(JSON.stringify({ id: 1, action: 'save', password: 'p'.repeat(49088 - 60) }));
    assert.equal(frame.seq, 0);
    assert.ok(JSON.stringify(frame).length <= 65536);
    assert.equal(appOpen(toApp, frame).id, 1);
});

test('encoding: binary values of the wrong length or alphabet are refused, texts over the limits too', () => {
    assert.deepEqual(fromBase64(toBase64(new Uint8Array([0, 255, 7])), 3), new Uint8Array([0, 255, 7]));
    assert.throws(() => fromBase64(toBase64(new Uint8Array(15)), 16));
    assert.throws(() => fromBase64('AAAA AAA=', 6));
    assert.throws(() => fromBase64('AAA', 2));
    assert.throws(() => fromBase64(42));
    assert.equal(boundedUrl('https://a.example/' + 'x'.repeat(2048 - 18)).length, 2048);
    assert.equal(boundedUrl('https://a.example/' + 'x'.repeat(2048)), null);
    assert.equal(boundedText('p'.repeat(4097)), null);
    assert.equal(boundedText(undefined), null);
});

// The app's engine writes these with Botan; the extension must agree byte for byte.
test('the app engine\'s vectors', { skip: !existsSync(vectorsFile) && 'browser/test-vectors.json is not there yet' }, () => {
    const vectors = JSON.parse(readFileSync(vectorsFile, 'utf8'));
    checkVectors(vectors);
});

function bytes(value, length) {
    return fromBase64(value, length);
}

export function checkVectors(vectors) {
    const p = vectors.pairing;
    const extension = newKeyPair(bytes(p.extensionPrivateKey, 32));
    assert.equal(toBase64(extension.publicKey), p.extensionPublicKey);
    const secrets = pairingSecrets(extension.secretKey, extension.publicKey, bytes(p.appPublicKey, 32));
    assert.equal(toBase64(secrets.key), p.K);
    assert.equal(secrets.code, p.displayCode);
    assert.equal(checkPairedProof(secrets.key, bytes(p.pairId, 16), bytes(p.proof, 32)), true);

    const s = vectors.session;
    const keys = sessionKeys(bytes(p.K, 32), bytes(s.extensionNonce, 16), bytes(s.appNonce, 16));
    assert.equal(toBase64(keys.send), s.extensionKey);
    assert.equal(toBase64(keys.receive), s.appKey);
    const channel = new SealedChannel(keys);
    assert.ok(s.messages.some((m) => m.from === 'extension') && s.messages.some((m) => m.from === 'app'));
    for (const m of s.messages) {
        if (m.from === 'extension') {
            assert.deepEqual(channel.sealText(m.plaintext), { type: 'sealed', seq: m.seq, box: m.box });
        } else {
            assert.deepEqual(channel.open(JSON.parse(m.frame)), JSON.parse(m.plaintext));
        }
    }
}
