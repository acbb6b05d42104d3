// Recomputes browser/test-vectors.json from its inputs with Node's own crypto (OpenSSL), as the extension does in
// the browser, and says which value disagrees. Usage: node browser_vectors.mjs FILE; exit status 0 when all agree.
import { createCipheriv, createDecipheriv, createHmac, createPrivateKey, createPublicKey, diffieHellman, hkdfSync }
    from 'node:crypto';
import { readFileSync } from 'node:fs';

const vectors = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const bytes = (b64) => Buffer.from(b64, 'base64');
const b64 = (buffer) => Buffer.from(buffer).toString('base64');
let failures = 0;
const expect = (name, actual, wanted) => {
    if (actual !== wanted) {
        console.error(`${name}: computed ${actual}, the file says ${wanted}`);
        failures++;
    }
};

// Raw X25519 keys in the DER wrappers Node takes (RFC 8410).
const privateKey = (raw) => createPrivateKey({
    key: Buffer.concat([Buffer.from('302e020100300506032b656e04220420', 'hex'), raw]), format: 'der', type: 'pkcs8' });
const publicKey = (raw) => createPublicKey({
    key: Buffer.concat([Buffer.from('302a300506032b656e032100', 'hex'), raw]), format: 'der', type: 'spki' });
const rawPublic = (key) => createPublicKey(key).export({ format: 'der', type: 'spki' }).subarray(12);

const p = vectors.pairing;
const extensionKey = privateKey(bytes(p.extensionPrivateKey));
const appKey = privateKey(bytes(p.appPrivateKey));
expect('extensionPublicKey', b64(rawPublic(extensionKey)), p.extensionPublicKey);
expect('appPublicKey', b64(rawPublic(appKey)), p.appPublicKey);
const shared = diffieHellman({ privateKey: extensionKey, publicKey: publicKey(bytes(p.appPublicKey)) });
const sharedOnApp = diffieHellman({ privateKey: appKey, publicKey: publicKey(bytes(p.extensionPublicKey)) });
expect('shared', b64(shared), p.shared);
expect('shared (app side)', b64(sharedOnApp), p.shared);

const salt = Buffer.concat([bytes(p.extensionPublicKey), bytes(p.appPublicKey)]);
const K = Buffer.from(hkdfSync('sha256', shared, salt, 'orvi-browser-pair-v1', 32));
expect('K', b64(K), p.K);
const code = Buffer.from(hkdfSync('sha256', shared, salt, 'orvi-browser-code-v1', 4)).readUInt32BE(0) % 1000000;
expect('code', String(code).padStart(6, '0'), p.code);
expect('displayCode', `${p.code.slice(0, 3)} ${p.code.slice(3)}`, p.displayCode);
const proof = createHmac('sha256', K).update(Buffer.concat([Buffer.from('orvi-browser-paired-v1'), bytes(p.pairId)]))
    .digest();
expect('proof', b64(proof), p.proof);

const s = vectors.session;
const sessionKeys = Buffer.from(hkdfSync('sha256', K,
    Buffer.concat([bytes(s.extensionNonce), bytes(s.appNonce)]), 'orvi-browser-session-v1', 64));
expect('extensionKey', b64(sessionKeys.subarray(0, 32)), s.extensionKey);
expect('appKey', b64(sessionKeys.subarray(32)), s.appKey);

const next = { extension: 0, app: 0 };
for (const [index, m] of s.messages.entries()) {
    const key = m.from === 'extension' ? sessionKeys.subarray(0, 32) : sessionKeys.subarray(32);
    expect(`messages[${index}].seq`, m.seq, next[m.from]++);
    const nonce = Buffer.alloc(12);
    nonce.writeBigUInt64BE(BigInt(m.seq), 4);
    const ad = Buffer.from(`orvi-browser-v1 ${m.from}`);
    const cipher = createCipheriv('chacha20-poly1305', key, nonce, { authTagLength: 16 });
    cipher.setAAD(ad, { plaintextLength: Buffer.byteLength(m.plaintext) });
    const box = Buffer.concat([cipher.update(m.plaintext, 'utf8'), cipher.final(), cipher.getAuthTag()]);
    expect(`messages[${index}].box`, b64(box), m.box);
    expect(`messages[${index}].frame`, JSON.stringify({ type: 'sealed', seq: m.seq, box: m.box }), m.frame);
    const decipher = createDecipheriv('chacha20-poly1305', key, nonce, { authTagLength: 16 });
    decipher.setAAD(ad, { plaintextLength: box.length - 16 });
    decipher.setAuthTag(box.subarray(box.length - 16));
    const opened = Buffer.concat([decipher.update(box.subarray(0, box.length - 16)), decipher.final()]);
    expect(`messages[${index}].plaintext`, opened.toString('utf8'), m.plaintext);
}

if (failures > 0) {
    process.exit(1);
}
console.log('all values agree');
