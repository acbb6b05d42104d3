// Finds login forms in this frame, puts Orvi's icon in their fields, and fills a login the user picks. It never
// submits a form, and it never decides what matches: the background asks the app, with addresses the browser gives.
import { isCodeField, loginFields } from './forms.js';

const api = globalThis.browser ?? globalThis.chrome;
const ICON_SIZE = 18;
// The app's mark (packaging/io.orvi.Orvi.svg), inline: a content script cannot load the extension's files into a page.
const ICON_SVG = `<svg viewBox="0 0 256 256" width="${ICON_SIZE}" height="${ICON_SIZE}" aria-hidden="true">
<circle cx="128" cy="128" r="120" fill="#2e7d32"/>
<path d="M92 112V92a36 36 0 0 1 72 0v20" fill="none" stroke="#fff" stroke-width="16"/>
<rect x="72" y="112" width="112" height="80" rx="4" fill="#fff"/>
<circle cx="128" cy="144" r="11" fill="#2e7d32"/><rect x="122" y="148" width="12" height="28" fill="#2e7d32"/></svg>`;

const STYLE = `
:host { all: initial; }
.icon { position: absolute; width: ${ICON_SIZE}px; height: ${ICON_SIZE}px; padding: 0; border: 0; margin: 0;
  background: transparent; cursor: pointer; z-index: 2147483646; line-height: 0; }
.menu { position: absolute; z-index: 2147483647; min-width: 220px; max-width: 360px; max-height: 280px; overflow: auto;
  font: 13px/1.35 system-ui, sans-serif; color: #1b1b1f; background: #fff; border: 1px solid #c4c6d0;
  border-radius: 8px; box-shadow: 0 4px 16px rgba(0,0,0,.18); padding: 4px 0; }
.choice { display: block; width: 100%; box-sizing: border-box; text-align: left; border: 0; background: transparent;
  padding: 6px 12px; cursor: pointer; font: inherit; color: inherit; }
.choice:hover, .choice:focus { background: #e8f5e9; outline: none; }
.title { font-weight: 600; display: block; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.user { color: #44474f; display: block; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.note { padding: 6px 12px; color: #44474f; }
.action { margin: 4px 12px 6px; padding: 4px 10px; border-radius: 14px; border: 1px solid #2e7d32; color: #2e7d32;
  background: transparent; font: inherit; cursor: pointer; }
@media (prefers-color-scheme: dark) {
  .menu { color: #e3e2e6; background: #1f2126; border-color: #44474f; }
  .choice:hover, .choice:focus { background: #2b3a2c; }
  .user, .note { color: #c4c6d0; }
  .action { color: #81c784; border-color: #81c784; }
}`;

let overlay = null;
let root = null;
const icons = new Map();
let menu = null;
let lastSubmitted = 0;
// What Orvi filled last in this frame: submitting it unchanged is no new login to offer.
let filled = null;

function ensureOverlay() {
    if (overlay?.isConnected) return;
    overlay = document.createElement('orvi-overlay');
    overlay.style.cssText = 'position:absolute;top:0;left:0;width:0;height:0;';
    // Closed: the page's scripts cannot read the titles and usernames offered in it.
    root = overlay.attachShadow({ mode: 'closed' });
    const style = document.createElement('style');
    style.textContent = STYLE;
    root.append(style);
    document.documentElement.append(overlay);
}

function placeIcon(field, icon) {
    const rect = field.getBoundingClientRect();
    const visible = rect.width > ICON_SIZE * 2 && rect.height >= ICON_SIZE && field.isConnected;
    icon.style.display = visible ? 'block' : 'none';
    icon.style.left = `${rect.right + window.scrollX - ICON_SIZE - 6}px`;
    icon.style.top = `${rect.top + window.scrollY + (rect.height - ICON_SIZE) / 2}px`;
}

function placeAll() {
    for (const [field, icon] of icons) {
        if (!field.isConnected) {
            icon.remove();
            icons.delete(field);
        } else {
            placeIcon(field, icon);
        }
    }
}

function addIcon(field, form) {
    if (icons.has(field)) return;
    ensureOverlay();
    const icon = document.createElement('button');
    icon.type = 'button';
    icon.className = 'icon';
    icon.title = 'Fill with Orvi';
    icon.setAttribute('aria-label', 'Fill with Orvi');
    icon.dataset.orvi = 'icon';
    icon.innerHTML = ICON_SVG;
    icon.addEventListener('mousedown', (event) => event.preventDefault());
    icon.addEventListener('click', (event) => {
        event.preventDefault();
        event.stopPropagation();
        openMenu(field, form);
    });
    root.append(icon);
    icons.set(field, icon);
    placeIcon(field, icon);
}

function closeMenu() {
    menu?.remove();
    menu = null;
}

function note(text) {
    const line = document.createElement('div');
    line.className = 'note';
    line.dataset.orvi = 'note';
    line.textContent = text;
    return line;
}

const NOTES = {
    unpaired: 'Pair this browser with Orvi from the Orvi button in the toolbar.',
    unavailable: 'Orvi is not running, or its Browser integration is off.',
    'no-host': 'Turn on Browser integration in Orvi’s settings.',
    refused: 'Orvi no longer knows this browser. Pair it again from the toolbar.',
    error: 'Orvi could not be reached.',
};

async function openMenu(field, form) {
    closeMenu();
    menu = document.createElement('div');
    menu.className = 'menu';
    menu.dataset.orvi = 'menu';
    const rect = field.getBoundingClientRect();
    menu.style.left = `${rect.left + window.scrollX}px`;
    menu.style.top = `${rect.bottom + window.scrollY + 2}px`;
    menu.append(note('Asking Orvi…'));
    root.append(menu);
    const shown = menu;
    const answer = await api.runtime.sendMessage({ type: 'logins' }).catch(() => ({ state: 'error', logins: [] }));
    if (menu !== shown) return;
    menu.replaceChildren();
    if (answer.state === 'locked') {
        menu.append(note('Orvi is locked.'));
        const unlock = document.createElement('button');
        unlock.className = 'action';
        unlock.dataset.orvi = 'unlock';
        unlock.textContent = 'Unlock Orvi';
        unlock.addEventListener('click', () => {
            api.runtime.sendMessage({ type: 'unlock' }).catch(() => {});
            closeMenu();
        });
        menu.append(unlock);
        return;
    }
    if (answer.state !== 'ready') {
        menu.append(note(NOTES[answer.state] ?? NOTES.error));
        return;
    }
    if (!answer.logins.length) {
        menu.append(note('No Orvi logins for this page.'));
        return;
    }
    for (const login of answer.logins) {
        const choice = document.createElement('button');
        choice.className = 'choice';
        choice.dataset.orvi = 'choice';
        const title = document.createElement('span');
        title.className = 'title';
        title.textContent = login.title || 'Login';
        const user = document.createElement('span');
        user.className = 'user';
        user.textContent = login.username || '(no username)';
        choice.append(title, user);
        choice.addEventListener('click', async () => {
            closeMenu();
            const credentials = await api.runtime.sendMessage({ type: 'fill', item: login.item }).catch(() => null);
            if (credentials && !credentials.error) fillForm(form, credentials);
        });
        menu.append(choice);
    }
}

// Sets a value the way typing does, so the page's own listeners (and frameworks that track input) see it.
function setValue(field, value) {
    if (!field || typeof value !== 'string') return;
    field.focus();
    field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
}

function fillForm(form, credentials) {
    filled = { username: credentials.username ?? '', password: credentials.password ?? '' };
    setValue(form.username, credentials.username);
    setValue(form.password, credentials.password);
    if (credentials.otp) setValue(form.code ?? findCodeField(), credentials.otp);
    form.password?.blur();
}

function findCodeField() {
    return [...document.querySelectorAll('input')].find(isCodeField) ?? null;
}

function scan() {
    const forms = loginFields(document);
    for (const form of forms) {
        if (form.username) addIcon(form.username, form);
        if (form.password) addIcon(form.password, form);
        if (form.code && !form.password) addIcon(form.code, form);
    }
    return forms;
}

// A submitted password, offered for saving in the popup; the page's own submit goes on untouched.
function noteSubmission(target) {
    const forms = loginFields(document);
    const form =
        forms.find((f) => f.password && (f.form === target || f.form?.contains(target) || target?.contains?.(f.password))) ??
        forms.find((f) => f.password?.value);
    if (!form?.password?.value || Date.now() - lastSubmitted < 1000) return;
    if (filled && filled.password === form.password.value && filled.username === (form.username?.value ?? '')) return;
    lastSubmitted = Date.now();
    api.runtime
        .sendMessage({
            type: 'submitted',
            username: form.username?.value ?? '',
            password: form.password.value,
            title: document.title,
        })
        .catch(() => {});
}

function watchSubmissions() {
    window.addEventListener('submit', (event) => noteSubmission(event.target), true);
    window.addEventListener(
        'click',
        (event) => {
            const button = event.target?.closest?.('button, input[type=submit], input[type=image]');
            if (button && (button.type === 'submit' || button.type === 'image') && button.form) noteSubmission(button.form);
        },
        true,
    );
    window.addEventListener(
        'keydown',
        (event) => {
            if (event.key === 'Enter' && event.target?.type === 'password') noteSubmission(event.target.form ?? event.target);
        },
        true,
    );
}

api.runtime.onMessage.addListener((message, sender, sendResponse) => {
    if (sender.id !== api.runtime.id || message?.type !== 'fill-in') return false;
    // Filled only while this page still has the origin the app matched when the popup asked.
    if (window.top === window && location.origin === message.origin) {
        const forms = scan();
        const form = forms.find((f) => f.password && f.password === document.activeElement) ?? forms[0];
        if (form) fillForm(form, message.credentials);
        sendResponse({ filled: Boolean(form) });
    } else {
        sendResponse({ filled: false });
    }
    return false;
});

let pending = null;
function rescanSoon() {
    if (pending) return;
    pending = setTimeout(() => {
        pending = null;
        scan();
        placeAll();
    }, 200);
}

scan();
watchSubmissions();
new MutationObserver(rescanSoon).observe(document.documentElement, { childList: true, subtree: true, attributes: true, attributeFilter: ['type', 'style', 'class', 'hidden'] });
window.addEventListener('resize', placeAll);
window.addEventListener('scroll', placeAll, true);
document.addEventListener('mousedown', (event) => {
    if (menu && !event.composedPath().includes(overlay)) closeMenu();
});
