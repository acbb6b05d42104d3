// The extension's one connection to Orvi: pairing, the sealed session, and the requests of the pages and the popup.
// Passwords pass through here in memory only; storage.local holds nothing but the pairing (pairId and K).
import {
    MAX_FRAME_BYTES,
    NONCE_BYTES,
    PAIR_ID_BYTES,
    KEY_BYTES,
    PROTOCOL_VERSION,
    SealedChannel,
    boundedText,
    boundedUrl,
    checkPairedProof,
    fromBase64,
    newKeyPair,
    newNonce,
    pairingSecrets,
    sessionKeys,
    toBase64,
} from './protocol.js';

const api = globalThis.browser ?? globalThis.chrome;
const HOST_NAME = 'io.orvi.browser_host';
const PAIRING_KEY = 'pairing';
const REQUEST_TIMEOUT_MS = 15000;
// The app gives the user 120 s to approve; a little more here so its own refusal is what the popup shows.
const PAIRING_TIMEOUT_MS = 125000;
const UNLOCK_POLL_MS = 1500;
const UNLOCK_POLL_LIMIT_MS = 120000;
const OFFER_LIFETIME_MS = 10 * 60 * 1000;

// What the popup shows: unpaired, pairing (with the code), ready, locked, unavailable (no app), no-host (the
// integration is off or not installed), refused (this browser was revoked), error.
let state = { name: 'idle' };
let connection = null;
let connecting = null;
let unlockPoll = null;
const offers = new Map();

function setState(next) {
    state = next;
    api.runtime.sendMessage({ type: 'state-changed' }).catch(() => {});
}

function byteLength(text) {
    return new TextEncoder().encode(text).length;
}

// One native messaging port, one host process, one session with the app.
class Connection {
    constructor() {
        this.port = api.runtime.connectNative(HOST_NAME);
        this.closed = false;
        this.waiters = [];
        this.pending = new Map();
        this.nextId = 1;
        this.channel = null;
        this.closedBecause = null;
        this.port.onMessage.addListener((message) => this.receive(message));
        this.port.onDisconnect.addListener(() => {
            const error = api.runtime.lastError?.message ?? '';
            this.finish(/not found|forbidden|no such native/i.test(error) ? 'no-host' : 'unavailable');
        });
    }

    post(object) {
        const text = JSON.stringify(object);
        if (byteLength(text) > MAX_FRAME_BYTES) throw new Error('too large');
        this.port.postMessage(object);
    }

    // The next plain frame (before a session is sealed), or the reason the connection ended.
    nextPlain(timeoutMs) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.close('timeout');
                reject(new Error('timeout'));
            }, timeoutMs);
            this.waiters.push({
                resolve: (frame) => {
                    clearTimeout(timer);
                    resolve(frame);
                },
                reject: (error) => {
                    clearTimeout(timer);
                    reject(error);
                },
            });
        });
    }

    receive(message) {
        if (this.closed) return;
        if (this.channel) {
            let answer;
            try {
                answer = this.channel.open(message);
            } catch {
                // A forged, replayed or plain frame inside a session: nothing more from this connection is trusted.
                this.close('error');
                return;
            }
            const waiter = this.pending.get(answer.id);
            if (waiter) {
                this.pending.delete(answer.id);
                waiter.resolve(answer);
            }
            return;
        }
        const waiter = this.waiters.shift();
        if (waiter) waiter.resolve(message);
    }

    seal(keys) {
        this.channel = new SealedChannel(keys);
    }

    request(action, fields = {}) {
        if (!this.channel || this.closed) return Promise.reject(new Error('no session'));
        const id = this.nextId++;
        const frame = this.channel.seal({ id, action, ...fields });
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.pending.delete(id);
                this.close('timeout');
                reject(new Error('timeout'));
            }, REQUEST_TIMEOUT_MS);
            this.pending.set(id, {
                resolve: (answer) => {
                    clearTimeout(timer);
                    resolve(answer);
                },
                reject: (error) => {
                    clearTimeout(timer);
                    reject(error);
                },
            });
            try {
                this.post(frame);
            } catch (error) {
                this.pending.delete(id);
                clearTimeout(timer);
                reject(error);
            }
        });
    }

    close(reason = 'closed') {
        if (this.closed) return;
        try {
            this.port.disconnect();
        } catch {
            // Already gone.
        }
        this.finish(reason);
    }

    finish(reason) {
        if (this.closed) return;
        this.closed = true;
        this.closedBecause = reason;
        this.channel?.wipe();
        for (const waiter of this.waiters) waiter.reject(new Error(reason));
        for (const waiter of this.pending.values()) waiter.reject(new Error(reason));
        this.waiters = [];
        this.pending.clear();
        if (connection === this) {
            connection = null;
            if (state.name === 'ready' || state.name === 'pairing' || state.name === 'connecting') {
                setState({ name: reason === 'no-host' ? 'no-host' : reason === 'error' ? 'error' : 'unavailable' });
            }
        }
    }
}

async function storedPairing() {
    const stored = (await api.storage.local.get(PAIRING_KEY))[PAIRING_KEY];
    if (!stored) return null;
    try {
        return { pairId: fromBase64(stored.pairId, PAIR_ID_BYTES), key: fromBase64(stored.key, KEY_BYTES), raw: stored };
    } catch {
        await api.storage.local.remove(PAIRING_KEY);
        return null;
    }
}

// The first frame that says what the host or the app thinks of this connection.
function stateOfRefusal(frame, fallback, afterPairing = false) {
    if (frame?.type === 'locked') return { name: 'locked', afterPairing };
    if (frame?.type === 'unavailable') return { name: 'unavailable', afterPairing };
    if (frame?.type === 'refused') return { name: 'refused', reason: String(frame.reason ?? ''), afterPairing };
    return { name: fallback, afterPairing };
}

function pairingUnderway() {
    return state.name === 'pairing' || state.name === 'connecting';
}

async function openSession() {
    const pairing = await storedPairing();
    // A pairing begun meanwhile owns the state (and the connection) until it ends.
    if (pairingUnderway()) return state;
    if (!pairing) {
        // What a pairing attempt ended in stays until the user tries again: "not running" says more than "unpaired".
        if (!state.afterPairing) setState({ name: 'unpaired' });
        return state;
    }
    const link = new Connection();
    connection = link;
    let frame;
    const nonce = newNonce();
    try {
        link.post({ type: 'open', v: PROTOCOL_VERSION, pairId: pairing.raw.pairId, nonce: toBase64(nonce) });
        frame = await link.nextPlain(REQUEST_TIMEOUT_MS);
    } catch {
        setState({ name: link.closedBecause === 'no-host' ? 'no-host' : 'unavailable' });
        return state;
    }
    if (frame?.type === 'opened') {
        try {
            link.seal(sessionKeys(pairing.key, nonce, fromBase64(frame.nonce, NONCE_BYTES)));
        } catch {
            link.close('error');
            setState({ name: 'error' });
            return state;
        }
        pairing.key.fill(0);
        setState({ name: 'ready' });
        return state;
    }
    link.close();
    const next = stateOfRefusal(frame, 'unavailable');
    if (next.name === 'refused') {
        // The app no longer knows this pairing (revoked): keeping K would only hide that from the user.
        await api.storage.local.remove(PAIRING_KEY);
    }
    setState(next);
    return state;
}

// The session, opened again when there is none; concurrent callers share one attempt.
async function ensureSession() {
    if (connection?.channel && !connection.closed) return state;
    if (pairingUnderway()) return state;
    if (!connecting) {
        connecting = openSession().finally(() => {
            connecting = null;
        });
    }
    return connecting;
}

async function request(action, fields) {
    const current = await ensureSession();
    if (current.name !== 'ready') return { error: current.name };
    let answer;
    try {
        answer = await connection.request(action, fields);
    } catch (error) {
        return { error: error.message === 'too large' ? 'too large' : 'unavailable' };
    }
    if (answer.error === 'locked' || answer.locked === true) {
        // Locked since the session opened: the next request opens a new one, which says so first.
        connection?.close('locked');
        setState({ name: 'locked' });
        return { error: 'locked' };
    }
    return answer;
}

async function startPairing() {
    connection?.close();
    const link = new Connection();
    connection = link;
    const keys = newKeyPair();
    setState({ name: 'connecting' });
    try {
        link.post({ type: 'pair', v: PROTOCOL_VERSION, publicKey: toBase64(keys.publicKey) });
        const codeFrame = await link.nextPlain(REQUEST_TIMEOUT_MS);
        if (codeFrame?.type !== 'pair-code') {
            link.close();
            setState(stateOfRefusal(codeFrame, link.closedBecause === 'no-host' ? 'no-host' : 'unavailable', true));
            return;
        }
        const appPublic = fromBase64(codeFrame.publicKey, KEY_BYTES);
        const secrets = pairingSecrets(keys.secretKey, keys.publicKey, appPublic);
        keys.secretKey.fill(0);
        setState({ name: 'pairing', code: secrets.code });
        const answer = await link.nextPlain(PAIRING_TIMEOUT_MS);
        link.close();
        if (answer?.type !== 'paired') {
            setState(stateOfRefusal(answer, 'unavailable', true));
            return;
        }
        const pairId = fromBase64(answer.pairId, PAIR_ID_BYTES);
        if (!checkPairedProof(secrets.key, pairId, fromBase64(answer.proof, 32))) {
            setState({ name: 'error', reason: 'The pairing could not be confirmed.', afterPairing: true });
            return;
        }
        await api.storage.local.set({ [PAIRING_KEY]: { pairId: toBase64(pairId), key: toBase64(secrets.key) } });
        secrets.key.fill(0);
        state = { name: 'idle' };
        await ensureSession();
    } catch (error) {
        // The reason only: a frame's content may hold a key.
        console.warn('Orvi: the pairing ended:', error?.message);
        link.close();
        if (state.name === 'connecting' || state.name === 'pairing') {
            setState({ name: link.closedBecause === 'no-host' ? 'no-host' : 'unavailable', afterPairing: true });
        }
    }
}

// Locked: the one plain request a session allows, then a new session tried until the vault is open.
async function showUnlock() {
    const pairing = await storedPairing();
    if (!pairing) return;
    const link = new Connection();
    try {
        link.post({ type: 'open', v: PROTOCOL_VERSION, pairId: pairing.raw.pairId, nonce: toBase64(newNonce()) });
        const frame = await link.nextPlain(REQUEST_TIMEOUT_MS);
        if (frame?.type === 'locked') {
            link.post({ type: 'unlock', pairId: pairing.raw.pairId });
            await link.nextPlain(REQUEST_TIMEOUT_MS);
        }
    } catch {
        // The poll below tells the popup what became of the app.
    }
    link.close();
    pollUntilUnlocked();
}

function pollUntilUnlocked() {
    if (unlockPoll) clearInterval(unlockPoll);
    const started = Date.now();
    unlockPoll = setInterval(async () => {
        if (Date.now() - started > UNLOCK_POLL_LIMIT_MS) {
            clearInterval(unlockPoll);
            unlockPoll = null;
            return;
        }
        const current = await ensureSession();
        if (current.name === 'ready' || current.name === 'refused' || current.name === 'unpaired') {
            clearInterval(unlockPoll);
            unlockPoll = null;
        }
    }, UNLOCK_POLL_MS);
}

// --- save offers: the password of a submitted form, in memory only, until the user answers in the popup ---

function clearOffer(tabId) {
    const offer = offers.get(tabId);
    if (offer) {
        clearTimeout(offer.timer);
        offers.delete(tabId);
    }
    api.action.setBadgeText({ tabId, text: '' }).catch(() => {});
}

function keepOffer(sender, message) {
    const tabId = sender.tab?.id;
    const url = boundedUrl(sender.url);
    const topUrl = boundedUrl(sender.tab?.url);
    const username = boundedText(message.username ?? '');
    const password = boundedText(message.password);
    const title = boundedText(message.title ?? '') ?? '';
    if (tabId === undefined || !url || !topUrl || username === null || !password) return;
    clearOffer(tabId);
    const timer = setTimeout(() => clearOffer(tabId), OFFER_LIFETIME_MS);
    offers.set(tabId, { url, topUrl, title: title || new URL(topUrl).hostname, username, password, timer });
    api.action.setBadgeBackgroundColor({ tabId, color: '#2e7d32' }).catch(() => {});
    api.action.setBadgeText({ tabId, text: '1' }).catch(() => {});
}

// --- messages ---

function fromExtensionPage(sender) {
    return sender.id === api.runtime.id && typeof sender.url === 'string' && sender.url.startsWith(api.runtime.getURL(''));
}

function frameUrls(sender) {
    return { url: boundedUrl(sender.url), topUrl: boundedUrl(sender.tab?.url) };
}

async function fromPage(message, sender) {
    // Both addresses come from the browser, never from the page: a frame cannot claim another's origin.
    const { url, topUrl } = frameUrls(sender);
    switch (message.type) {
        case 'logins': {
            if (!url || !topUrl) return { state: 'ready', logins: [] };
            const answer = await request('logins', { url, topUrl });
            if (answer.error) return { state: answer.error === 'locked' ? 'locked' : state.name, logins: [] };
            return { state: 'ready', logins: Array.isArray(answer.logins) ? answer.logins : [] };
        }
        case 'fill': {
            if (!url || !topUrl || typeof message.item !== 'string') return { error: 'bad request' };
            return request('fill', { url, topUrl, item: message.item });
        }
        case 'submitted':
            keepOffer(sender, message);
            return {};
        case 'unlock':
            showUnlock();
            return {};
        default:
            return { error: 'bad request' };
    }
}

async function tabOf(tabId) {
    if (Number.isInteger(tabId)) return api.tabs.get(tabId);
    const [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true });
    return tab;
}

async function popupState(tab) {
    const current = await ensureSession();
    const offer = tab ? offers.get(tab.id) : undefined;
    const view = {
        state: current.name,
        code: current.code ?? null,
        reason: current.reason ?? null,
        host: tab?.url ? safeHost(tab.url) : '',
        tabId: tab?.id ?? null,
        offer: offer ? { title: offer.title, username: offer.username } : null,
        logins: [],
    };
    if (current.name === 'ready' && boundedUrl(tab?.url)) {
        const answer = await request('logins', { url: tab.url, topUrl: tab.url });
        view.state = answer.error ? answer.error : 'ready';
        view.logins = Array.isArray(answer.logins) ? answer.logins : [];
    }
    return view;
}

function safeHost(url) {
    try {
        return new URL(url).host;
    } catch {
        return '';
    }
}

async function fromPopup(message) {
    const tab = await tabOf(message.tabId);
    switch (message.type) {
        case 'popup-state':
            return popupState(tab);
        case 'popup-fill': {
            if (!tab?.url || typeof message.item !== 'string') return { error: 'bad request' };
            const answer = await request('fill', { url: tab.url, topUrl: tab.url, item: message.item });
            if (answer.error) return answer;
            // The tab may have moved on since the popup opened: the page fills only if it still has the origin
            // the app matched.
            const origin = new URL(tab.url).origin;
            await api.tabs.sendMessage(tab.id, { type: 'fill-in', origin, credentials: answer }, { frameId: 0 });
            return { filled: true };
        }
        case 'popup-save': {
            const offer = tab ? offers.get(tab.id) : undefined;
            const title = boundedText(message.title);
            const username = boundedText(message.username);
            if (!offer || title === null || username === null) return { error: 'bad request' };
            const answer = await request('save', {
                url: offer.url,
                topUrl: offer.topUrl,
                title: title || offer.title,
                username,
                password: offer.password,
            });
            if (!answer.error) clearOffer(tab.id);
            return answer;
        }
        case 'popup-dismiss':
            if (tab) clearOffer(tab.id);
            return {};
        case 'pair':
            startPairing();
            return {};
        case 'retry':
            state = { name: 'idle' };
            if (await storedPairing()) await ensureSession();
            else startPairing();
            return {};
        case 'unlock':
            showUnlock();
            return {};
        default:
            return { error: 'bad request' };
    }
}

api.runtime.onMessage.addListener((message, sender, sendResponse) => {
    if (sender.id !== api.runtime.id || !message || typeof message.type !== 'string') return false;
    const handle = fromExtensionPage(sender) ? fromPopup(message) : sender.tab ? fromPage(message, sender) : null;
    if (!handle) return false;
    handle.then(sendResponse, () => sendResponse({ error: 'unavailable' }));
    return true;
});

api.tabs.onRemoved.addListener((tabId) => clearOffer(tabId));
// A tab's badge goes with the page it was set on; the offer outlives the navigation its form caused.
api.tabs.onUpdated.addListener((tabId, change) => {
    if (change.status === 'complete' && offers.has(tabId)) {
        api.action.setBadgeText({ tabId, text: '1' }).catch(() => {});
    }
});

// Installed: the popup's page in a tab, where pairing with the app starts.
api.runtime.onInstalled.addListener(({ reason }) => {
    if (reason === 'install') api.tabs.create({ url: api.runtime.getURL('popup.html?welcome') }).catch(() => {});
});
