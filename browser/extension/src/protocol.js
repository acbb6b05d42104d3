// The extension's side of the pairing and of a sealed session with the app. Pure functions over bytes, so the
// same code runs in the browser and under node against the app's vectors.
import { chacha20poly1305 } from '@noble/ciphers/chacha.js';
import { x25519 } from '@noble/curves/ed25519.js';
import { hkdf } from '@noble/hashes/hkdf.js';
import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { randomBytes } from '@noble/hashes/utils.js';

export const PROTOCOL_VERSION = 1;
export const KEY_BYTES = 32;
export const NONCE_BYTES = 16;
export const PAIR_ID_BYTES = 16;
// The host and the app refuse anything longer; refusing it here too keeps a failure next to its cause.
export const MAX_FRAME_BYTES = 65536;
export const MAX_URL_CHARS = 2048;
export const MAX_TEXT_CHARS = 4096;
// The longest plaintext whose sealed frame (base64, the JSON around it, the largest seq) still fits in one frame.
export const MAX_PLAINTEXT_BYTES = 49088;

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true });
const INFO_PAIR = encoder.encode('orvi-browser-pair-v1');
const INFO_CODE = encoder.encode('orvi-browser-code-v1');
const INFO_SESSION = encoder.encode('orvi-browser-session-v1');
const PAIRED_LABEL = encoder.encode('orvi-browser-paired-v1');
const AAD_EXTENSION = encoder.encode('orvi-browser-v1 extension');
const AAD_APP = encoder.encode('orvi-browser-v1 app');

export function concatBytes(...parts) {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
        out.set(p, at);
        at += p.length;
    }
    return out;
}

export function toBase64(bytes) {
    let binary = '';
    for (const b of bytes) binary += String.fromCharCode(b);
    return btoa(binary);
}

// Strict: a value of the wrong length or alphabet is a protocol error, never a silently shorter key.
export function fromBase64(text, expectedLength) {
    if (typeof text !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 !== 0) {
        throw new Error('malformed base64');
    }
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    if (expectedLength !== undefined && bytes.length !== expectedLength) {
        throw new Error('a binary value of the wrong length');
    }
    return bytes;
}

// Compares without an early exit, so the time taken tells nothing about where a forged proof differs.
export function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    let diff = 0;
    for (let i = 0; i < a.length; ++i) diff |= a[i] ^ b[i];
    return diff === 0;
}

export function newKeyPair(secretKey = x25519.utils.randomSecretKey()) {
    return { secretKey, publicKey: x25519.getPublicKey(secretKey) };
}

// What both sides derive from the X25519 exchange: the pairing key and the code the user compares.
export function pairingSecrets(ownSecretKey, extensionPublic, appPublic) {
    if (extensionPublic.length !== KEY_BYTES || appPublic.length !== KEY_BYTES) {
        throw new Error('a public key of the wrong length');
    }
    const shared = x25519.getSharedSecret(ownSecretKey, appPublic);
    const salt = concatBytes(extensionPublic, appPublic);
    const key = hkdf(sha256, shared, salt, INFO_PAIR, KEY_BYTES);
    const codeBytes = hkdf(sha256, shared, salt, INFO_CODE, 4);
    shared.fill(0);
    const number = ((codeBytes[0] << 24) >>> 0) + (codeBytes[1] << 16) + (codeBytes[2] << 8) + codeBytes[3];
    const digits = String(number % 1000000).padStart(6, '0');
    return { key, code: `${digits.slice(0, 3)} ${digits.slice(3)}` };
}

export function pairedProof(key, pairId) {
    return hmac(sha256, key, concatBytes(PAIRED_LABEL, pairId));
}

export function checkPairedProof(key, pairId, proof) {
    return sameBytes(pairedProof(key, pairId), proof);
}

export function newNonce() {
    return randomBytes(NONCE_BYTES);
}

export function randomPairingBytes(length) {
    return randomBytes(length);
}

export function sessionKeys(key, extensionNonce, appNonce) {
    const okm = hkdf(sha256, key, concatBytes(extensionNonce, appNonce), INFO_SESSION, 64);
    return { send: okm.slice(0, 32), receive: okm.slice(32, 64) };
}

function counterNonce(seq) {
    if (!Number.isSafeInteger(seq) || seq < 0) throw new Error('a sequence number out of range');
    const nonce = new Uint8Array(12);
    new DataView(nonce.buffer).setBigUint64(4, BigInt(seq), false);
    return nonce;
}

// One direction of a session: seq counts up from 0 and is never reused under that direction's key.
export class SealedChannel {
    constructor(keys) {
        this.sendKey = keys.send;
        this.receiveKey = keys.receive;
        this.sendSeq = 0;
        this.receiveSeq = 0;
    }

    seal(object) {
        return this.sealText(JSON.stringify(object));
    }

    // Refuses a plaintext too long for one frame before it takes a sequence number: a number taken and never sent
    // would make the app close the session at the next frame.
    sealText(text) {
        const plain = encoder.encode(text);
        if (plain.length > MAX_PLAINTEXT_BYTES) throw new Error('too large');
        const seq = this.sendSeq++;
        const box = chacha20poly1305(this.sendKey, counterNonce(seq), AAD_EXTENSION).encrypt(plain);
        return { type: 'sealed', seq, box: toBase64(box) };
    }

    // Throws on anything but the next frame of the app, whole and authentic: the caller then drops the connection.
    open(frame) {
        if (!frame || frame.type !== 'sealed' || frame.seq !== this.receiveSeq) {
            throw new Error('an unexpected frame in a session');
        }
        const box = fromBase64(frame.box);
        const plain = chacha20poly1305(this.receiveKey, counterNonce(frame.seq), AAD_APP).decrypt(box);
        this.receiveSeq++;
        const object = JSON.parse(decoder.decode(plain));
        if (!object || typeof object !== 'object' || Array.isArray(object)) {
            throw new Error('a sealed answer that is not an object');
        }
        return object;
    }

    wipe() {
        this.sendKey.fill(0);
        this.receiveKey.fill(0);
    }
}

// The texts the app accepts: longer ones are refused here, never cut (a cut password is a wrong one).
export function boundedUrl(url) {
    return typeof url === 'string' && url.length <= MAX_URL_CHARS ? url : null;
}

export function boundedText(text) {
    return typeof text === 'string' && text.length <= MAX_TEXT_CHARS ? text : null;
}
