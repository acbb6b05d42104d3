// Drives a real browser with the built extension through the paths a user takes, against the running app that the
// test program (tests/e2e/tst_e2e_browser_extension.cpp) holds. Pages are served here on 127.0.0.1 only; the browser
// resolves every host name to 127.0.0.1, so real-looking origins (and look-alikes) need no network.
//
// Talks to the test program by lines: "ask {JSON}" on stdout is answered "ok" or the reason why not on stdin; "pass NAME"
// and "fail NAME: WHY" report each path; "done" ends.
// Usage: node drive_browser.mjs chromium|firefox EXTENSION_DIR HOST_PROGRAM WORK_DIR PORT
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const [kind, extensionDir, hostProgram, workDir, portText] = process.argv.slice(2);
const port = Number(portText);
const EXTENSION_ID = readFileSync(new URL('../../browser/extension-id.txt', import.meta.url), 'utf8').trim();
const FIREFOX_UUID = '3f0c8d52-7a6e-4a49-9d1b-5b7f0e2c9a41';
const SITE = `https://accounts.example.com:${port}`;
const WAIT_MS = 15000;

// --- talking to the test program ---

const answers = createInterface({ input: process.stdin });
const waiting = [];
answers.on('line', (line) => waiting.shift()?.(line));
// The test program gone (killed on its time-out): the browser goes with the driver.
let stopping = null;
answers.on('close', () => stopping?.());
function ask(verb, fields = {}) {
    process.stdout.write(`ask ${JSON.stringify({ verb, ...fields })}\n`);
    return new Promise((resolve, reject) =>
        waiting.push((line) => (line === 'ok' ? resolve() : reject(new Error(`${verb}: ${line}`)))),
    );
}
let failures = 0;
async function path(name, body) {
    try {
        await body();
        process.stdout.write(`pass ${name}\n`);
    } catch (error) {
        ++failures;
        process.stdout.write(`fail ${name}: ${String(error?.message ?? error).replace(/\s+/g, ' ')}\n`);
    }
}
function check(condition, what) {
    if (!condition) throw new Error(what);
}
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(what, probe, timeoutMs = WAIT_MS) {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
        last = await probe().catch((error) => error);
        if (last && !(last instanceof Error)) return last;
        await pause(100);
    }
    throw new Error(`${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

// --- pages: https and http on one port, so the scheme is all that tells two origins apart ---

const PAGE_SCRIPT = `<script>
window.seen = [];
for (const type of ['input', 'change']) addEventListener(type, (e) => seen.push(type + ':' + e.target.name), true);
addEventListener('submit', () => { window.submitted = true; }, true);
</script>`;

function loginPage(action = '/welcome') {
    return `<!doctype html><title>Example Accounts</title>${PAGE_SCRIPT}
<form method="post" action="${action}" style="margin:40px;display:grid;gap:12px;width:320px">
<input name="username" autocomplete="username" placeholder="Username" style="height:32px">
<input name="password" type="password" autocomplete="current-password" placeholder="Password" style="height:32px">
<input name="otp" autocomplete="one-time-code" placeholder="Code" style="height:32px">
<button type="submit">Sign in</button></form>`;
}

function signupPage() {
    return `<!doctype html><title>Create your account</title>${PAGE_SCRIPT}
<form method="post" action="/welcome" style="margin:40px;display:grid;gap:12px;width:320px">
<input name="login" placeholder="Username" style="height:32px">
<input name="new-password" type="password" autocomplete="new-password" placeholder="Password" style="height:32px">
<button type="submit" id="create">Create account</button></form>`;
}

function framePage(src) {
    return `<!doctype html><title>News</title><h1 style="margin:20px">Headlines</h1>
<iframe id="embedded" src="${src}" style="width:520px;height:320px;border:1px solid #888"></iframe>`;
}

function handle(request, response) {
    const url = new URL(request.url, 'http://placeholder');
    response.setHeader('content-type', 'text/html; charset=utf-8');
    if (request.method === 'POST') {
        request.resume();
        request.on('end', () => response.end('<!doctype html><title>Welcome</title><p>Welcome</p>'));
        return;
    }
    if (url.pathname === '/login') return response.end(loginPage());
    if (url.pathname === '/signup') return response.end(signupPage());
    if (url.pathname === '/frame') return response.end(framePage(url.searchParams.get('src') ?? '/login'));
    response.statusCode = 404;
    response.end('not here');
}

async function servePages() {
    const keyFile = join(workDir, 'page-key.pem');
    const certFile = join(workDir, 'page-cert.pem');
    // A certificate of the test's own: the browser is told to accept any, so nothing about it needs to be right.
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=orvi-test',
        '-keyout', keyFile, '-out', certFile], { stdio: 'ignore' });
    const plain = http.createServer(handle);
    const secure = https.createServer({ key: readFileSync(keyFile), cert: readFileSync(certFile) }, handle);
    const listening = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
    // The page port relays each connection to the https or the http server by its first byte (22: a TLS handshake).
    const front = net.createServer((socket) => {
        socket.once('data', async (first) => {
            socket.pause();
            const upstream = net.connect(first[0] === 22 ? await securePort : await plainPort, '127.0.0.1');
            upstream.write(first);
            socket.pipe(upstream).pipe(socket);
            socket.resume();
            const end = () => {
                socket.destroy();
                upstream.destroy();
            };
            socket.on('error', end);
            upstream.on('error', end);
        });
    });
    const securePort = listening(secure);
    const plainPort = listening(plain);
    await Promise.all([securePort, plainPort]);
    return new Promise((resolve) => front.listen(port, '127.0.0.1', () => resolve(front)));
}

// --- the browser ---

function hostManifest(extra) {
    return JSON.stringify({ name: 'io.orvi.browser_host', description: 'Orvi', path: hostProgram, type: 'stdio', ...extra });
}

async function launch() {
    if (kind === 'chromium') {
        const profile = join(workDir, 'chromium-profile');
        mkdirSync(join(profile, 'NativeMessagingHosts'), { recursive: true });
        // Chromium reads the hosts of a profile folder given by --user-data-dir from its NativeMessagingHosts.
        writeFileSync(join(profile, 'NativeMessagingHosts', 'io.orvi.browser_host.json'),
            hostManifest({ allowed_origins: [`chrome-extension://${EXTENSION_ID}/`] }));
        const browser = await puppeteer.launch({
            executablePath: '/usr/bin/chromium',
            headless: true,
            pipe: true,
            userDataDir: profile,
            enableExtensions: [extensionDir],
            acceptInsecureCerts: true,
            defaultViewport: { width: 900, height: 700 },
            args: ['--no-sandbox', '--ignore-certificate-errors', '--host-resolver-rules=MAP * 127.0.0.1',
                '--no-first-run', '--disable-features=HttpsUpgrades,HttpsFirstBalancedModeAutoEnable'],
        });
        const worker = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().includes(EXTENSION_ID), { timeout: WAIT_MS });
        if (process.env.ORVI_DRIVER_DEBUG) {
            (await worker.worker()).on('console', (m) => process.stderr.write(`worker: ${m.text()}\n`));
        }
        return { browser, popupBase: `chrome-extension://${EXTENSION_ID}/popup.html` };
    }
    const home = join(workDir, 'firefox-home');
    mkdirSync(join(home, '.mozilla', 'native-messaging-hosts'), { recursive: true });
    writeFileSync(join(home, '.mozilla', 'native-messaging-hosts', 'io.orvi.browser_host.json'),
        hostManifest({ allowed_extensions: ['browser@orvi.io'] }));
    const browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath: '/usr/bin/firefox-esr',
        headless: true,
        acceptInsecureCerts: true,
        defaultViewport: { width: 900, height: 700 },
        env: { ...process.env, HOME: home },
        extraPrefsFirefox: {
            // A fixed internal address for the extension, so the test can open its popup as a page.
            'extensions.webextensions.uuids': JSON.stringify({ 'browser@orvi.io': FIREFOX_UUID }),
            'network.dns.forceResolve': '127.0.0.1',
        },
    });
    await browser.installExtension(extensionDir);
    return { browser, popupBase: `moz-extension://${FIREFOX_UUID}/popup.html` };
}

// --- what a user does ---

async function tabIdOf(popup, url) {
    return popup.evaluate(async (wanted) => {
        const api = globalThis.browser ?? globalThis.chrome;
        const tabs = await api.tabs.query({});
        return tabs.find((t) => t.url === wanted)?.id ?? null;
    }, url);
}

async function openPopup(browser, popupBase, forUrl) {
    const popup = await browser.newPage();
    await popup.goto(popupBase);
    if (forUrl) {
        const id = await until('the tab of the page', () => tabIdOf(popup, forUrl));
        await popup.goto(`${popupBase}?tab=${id}`);
    }
    return popup;
}

const popupState = (popup) => popup.evaluate(() => document.body.dataset.state ?? '');

async function fieldBox(page, selector, frameSelector) {
    const frame = frameSelector ? await (await page.$(frameSelector)).contentFrame() : page.mainFrame();
    const field = await until(`the field ${selector}`, () => frame.$(selector));
    return { frame, box: await field.boundingBox() };
}

// Clicks Orvi's icon in a field, then where the menu's first choice shows: a login offered there is filled.
async function chooseFirst(page, selector, frameSelector) {
    const { box } = await fieldBox(page, selector, frameSelector);
    await page.mouse.click(box.x + box.width - 15, box.y + box.height / 2);
    await pause(1500);
    await page.mouse.click(box.x + 40, box.y + box.height + 25);
    await pause(1000);
}

// What Orvi's menu of the top page holds, from one snapshot of its DOM (the shadow root is closed to the page;
// DevTools sees through it): the data-orvi marks in order, and the menu's text.
async function menuSnapshot(page) {
    const session = await page.createCDPSession();
    const { root } = await session.send('DOM.getDocument', { depth: -1, pierce: true });
    await session.detach();
    const marks = [];
    let text = '';
    const walk = (node, inMenu) => {
        const attributes = node.attributes ?? [];
        let mark = null;
        for (let i = 0; i < attributes.length; i += 2) {
            if (attributes[i] === 'data-orvi') mark = attributes[i + 1];
        }
        if (mark) marks.push(mark);
        const within = inMenu || mark === 'menu';
        if (within && node.nodeType === 3) text += node.nodeValue;
        for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child, within);
    };
    walk(root, false);
    return { marks, text };
}

async function menuChoices(page) {
    return kind === 'chromium' ? (await menuSnapshot(page)).marks : null;
}

async function openMenu(page, selector) {
    const { box } = await fieldBox(page, selector);
    await page.mouse.click(box.x + box.width - 15, box.y + box.height / 2);
    const shown = await until('the menu answered', async () => {
        const snapshot = await menuSnapshot(page);
        return snapshot.marks.includes('menu') && !snapshot.text.includes('Asking') ? snapshot : null;
    });
    return [...shown.marks, shown.text];
}

const values = (frame) =>
    frame.evaluate(() => ({
        username: document.querySelector('[name=username]')?.value ?? '',
        password: document.querySelector('[name=password]')?.value ?? '',
        otp: document.querySelector('[name=otp]')?.value ?? '',
        seen: window.seen ?? [],
        // A submitted form leaves the page for /welcome, or is caught in the act.
        submitted: Boolean(window.submitted) || location.pathname !== '/login',
        at: location.pathname,
    }));

async function expectNothingOffered(page, url, frameSelector) {
    await page.goto(url);
    await chooseFirst(page, '[name=username]', frameSelector);
    const frame = frameSelector ? await (await page.$(frameSelector)).contentFrame() : page.mainFrame();
    const now = await values(frame);
    check(!now.username && !now.password, `a login was filled: ${now.username}`);
    if (!frameSelector) {
        const choices = await menuChoices(page);
        check(choices === null || !choices.includes('choice'), 'a choice was offered');
    }
}

async function pair(browser, popupBase, shots) {
    // The page the extension opened on its installation; Firefox lets no test navigate to an extension's page.
    // (Firefox reports that tab as about:blank: its own address tells.)
    const popup = await until('the page opened on installation', async () => {
        for (const page of await browser.pages()) {
            const href = await page.evaluate(() => location.href).catch(() => '');
            if (href.includes('/popup.html?welcome')) return page;
        }
        return null;
    });
    await until('the unpaired popup', async () => (await popupState(popup)) === 'unpaired');
    await shots?.(popup, 'unpaired');
    await popup.click('#pair');
    const code = await until('the pairing code', async () =>
        (await popupState(popup)) === 'pairing' ? popup.$eval('#pair-code', (e) => e.textContent) : null);
    check(/^\d{3} \d{3}$/.test(code), `a code shaped like "123 456": ${code}`);
    await shots?.(popup, 'pairing-code');
    await ask('approve', { code: code.replace(' ', '') });
    await until('the paired popup', async () => (await popupState(popup)) === 'ready');
    await shots?.(popup, 'paired');
    await popup.close();
}

async function chromiumPaths(browser, popupBase) {
    const page = await browser.newPage();
    const shots = async (popup, name) => {
        for (const scheme of ['light', 'dark']) {
            await popup.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
            await popup.setViewport({ width: 340, height: 420 });
            await popup.screenshot({ path: join(process.env.ORVI_SHOTS_DIR || workDir, `popup-${name}-${scheme}.png`) });
        }
        await popup.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    };

    await path('pair', () => pair(browser, popupBase, process.env.ORVI_SHOTS_DIR ? shots : null));

    await path('fill on a matching page', async () => {
        await page.goto(`${SITE}/login`);
        const choices = await openMenu(page, '[name=username]');
        check(choices.filter((c) => c === 'choice').length === 1, `one choice offered: ${choices}`);
        if (process.env.ORVI_SHOTS_DIR) await page.screenshot({ path: join(process.env.ORVI_SHOTS_DIR, 'page-inline-menu.png') });
        await page.keyboard.press('Escape');
        await chooseFirst(page, '[name=username]');
        const now = await until('the filled form', async () => {
            const v = await values(page.mainFrame());
            return v.password ? v : null;
        });
        check(now.username === 'alice@example.com', `username ${now.username}`);
        check(now.password === 'Alice#Pass-42', 'the password filled');
        check(/^\d{6}$/.test(now.otp), `a six-digit code: ${now.otp}`);
        for (const event of ['input:username', 'change:username', 'input:password', 'change:password']) {
            check(now.seen.includes(event), `the page saw ${event}`);
        }
        check(!now.submitted && now.at === '/login', 'the form was not submitted');
        // Signing in with the login as Orvi filled it is no new login to save.
        await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
        const popup = await openPopup(browser, popupBase, `${SITE}/welcome`);
        await until('the popup', async () => (await popupState(popup)) === 'ready');
        check(!(await popup.$('#save-offer')), 'no save offer for the login just filled');
        await popup.close();
    });

    await path('fill from the popup', async () => {
        await page.goto(`${SITE}/login`);
        const popup = await openPopup(browser, popupBase, `${SITE}/login`);
        await until('the login in the popup', () => popup.$('#logins .fill'));
        await shots(popup, 'logins');
        await popup.click('#logins .fill');
        const now = await until('the filled form', async () => {
            const v = await values(page.mainFrame());
            return v.password ? v : null;
        });
        check(now.username === 'alice@example.com' && now.password === 'Alice#Pass-42', 'the login filled');
        check(!now.submitted, 'the form was not submitted');
        if (!popup.isClosed()) await popup.close();
    });

    await path('nothing offered on a look-alike domain', async () => {
        await expectNothingOffered(page, `https://accounts.example.com.evil.test:${port}/login`);
        await expectNothingOffered(page, `https://accounts-example.com:${port}/login`);
    });

    await path('nothing offered on http for an https login', () =>
        expectNothingOffered(page, `http://accounts.example.com:${port}/login`));

    await path('nothing offered in a cross-origin frame', async () => {
        // The same frame under its own origin is filled: the refusal below is the origin's doing.
        await page.goto(`${SITE}/frame?src=/login`);
        await chooseFirst(page, '[name=username]', '#embedded');
        const inside = await values(await (await page.$('#embedded')).contentFrame());
        check(inside.password === 'Alice#Pass-42', 'a same-origin frame is filled');
        await expectNothingOffered(page, `https://news.example.org:${port}/frame?src=${encodeURIComponent(`${SITE}/login`)}`, '#embedded');
    });

    await path('save a submitted new login', async () => {
        await page.goto(`${SITE}/signup`);
        await page.type('[name=login]', 'bob');
        await page.type('[name=new-password]', 'Bob#New-Pass-7');
        await Promise.all([page.waitForNavigation(), page.click('#create')]);
        const popup = await openPopup(browser, popupBase, `${SITE}/welcome`);
        await until('the save offer', () => popup.$('#save-offer'));
        const badge = await popup.evaluate((tab) => (globalThis.browser ?? globalThis.chrome).action.getBadgeText({ tabId: tab }),
            Number(new URL(popup.url()).searchParams.get('tab')));
        check(badge === '1', `the toolbar badge offers it: "${badge}"`);
        check((await popup.$eval('#save-username', (e) => e.value)) === 'bob', 'the username offered');
        await popup.$eval('#save-title', (e) => {
            e.value = '';
        });
        await popup.type('#save-title', 'Example (bob)');
        await shots(popup, 'save-offer');
        await popup.click('#save-confirm');
        await until('the saved login', async () => (await popup.evaluate(() => document.body.innerText)).includes('Login saved'));
        // The extension keeps the pairing and nothing else; no password is ever written to its storage.
        const stored = await popup.evaluate(async () => JSON.stringify(await (globalThis.browser ?? globalThis.chrome).storage.local.get(null)));
        check(Object.keys(JSON.parse(stored)).join() === 'pairing', `only the pairing is stored: ${Object.keys(JSON.parse(stored))}`);
        check(!stored.includes('Bob#New-Pass-7') && !stored.includes('Alice#Pass-42'), 'no password in storage');
        await popup.close();
        await page.goto(`${SITE}/login`);
        const choices = await openMenu(page, '[name=username]');
        check(choices.filter((c) => c === 'choice').length === 2, `both logins offered now: ${choices}`);
        await ask('saved', { title: 'Example (bob)', username: 'bob', password: 'Bob#New-Pass-7' });
    });

    await path('locked vault: the unlock prompt', async () => {
        await ask('lock');
        await page.goto(`${SITE}/login`);
        const choices = await openMenu(page, '[name=username]');
        check(choices.includes('unlock') && !choices.includes('choice'), `the menu offers Unlock Orvi: ${choices}`);
        const popup = await openPopup(browser, popupBase, `${SITE}/login`);
        await until('the locked popup', async () => (await popupState(popup)) === 'locked');
        await shots(popup, 'locked');
        await popup.click('#unlock');
        await ask('unlock-screen-shown');
        await ask('unlock');
        await until('the popup once unlocked', async () => (await popupState(popup)) === 'ready', 30000);
        await popup.close();
    });

    await path('a revoked browser is refused', async () => {
        await ask('revoke');
        await page.goto(`${SITE}/login`);
        await chooseFirst(page, '[name=username]');
        const now = await values(page.mainFrame());
        check(!now.password, 'nothing filled once revoked');
        const popup = await openPopup(browser, popupBase, `${SITE}/login`);
        await until('the refused popup', async () => ['refused', 'unpaired'].includes(await popupState(popup)));
        const kept = await popup.evaluate(async () => (await (globalThis.browser ?? globalThis.chrome).storage.local.get(null)));
        check(!kept.pairing, 'the revoked pairing is forgotten');
        await popup.close();
    });

    await path('Orvi not running', async () => {
        await ask('integration-off');
        const popup = await openPopup(browser, popupBase, `${SITE}/login`);
        await until('the pair button', () => popup.$('#pair'));
        await popup.click('#pair');
        // The host finds no app on the socket and says so; the popup tells the user instead of waiting.
        await until('the popup says Orvi is not running', async () => (await popupState(popup)) === 'unavailable');
        await shots(popup, 'not-running');
        await popup.close();
    });
}

async function firefoxPaths(browser, popupBase) {
    await path('pair', () => pair(browser, popupBase));
    await path('fill on a matching page', async () => {
        const page = await browser.newPage();
        await page.goto(`${SITE}/login`);
        await chooseFirst(page, '[name=username]');
        const now = await until('the filled form', async () => {
            const v = await values(page.mainFrame());
            return v.password ? v : null;
        });
        check(now.username === 'alice@example.com' && now.password === 'Alice#Pass-42', 'the login filled');
        check(!now.submitted, 'the form was not submitted');
    });
}

const server = await servePages();
let browser;
stopping = () => {
    browser?.close().catch(() => {});
    setTimeout(() => process.exit(1), 3000);
};
try {
    const launched = await launch();
    browser = launched.browser;
    process.stdout.write(`pass ${kind} started with the extension\n`);
    await (kind === 'chromium' ? chromiumPaths : firefoxPaths)(browser, launched.popupBase);
} catch (error) {
    ++failures;
    process.stdout.write(`fail ${kind}: ${String(error?.stack ?? error).replace(/\s+/g, ' ')}\n`);
} finally {
    await browser?.close().catch(() => {});
    server.close();
    process.stdout.write('done\n');
    process.exit(failures ? 1 : 0);
}
