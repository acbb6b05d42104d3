// The toolbar popup: what the background knows of the current tab, shown, and the user's answers sent back.
const api = globalThis.browser ?? globalThis.chrome;
const view = document.getElementById('view');
const hostLabel = document.getElementById('host');
// The tab the popup speaks of: the active one, or the one named in the address (the popup opened as a page).
const namedTab = Number.parseInt(new URLSearchParams(location.search).get('tab') ?? '', 10);
const tabId = Number.isInteger(namedTab) ? namedTab : undefined;
// The page the extension opens once installed, to pair: the same view, in a tab of its own.
const welcome = new URLSearchParams(location.search).has('welcome');
if (welcome) document.body.classList.add('welcome');
let shown = null;

function el(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes)) {
        if (name === 'onclick') node.addEventListener('click', value);
        else node.setAttribute(name, value);
    }
    node.append(...children.filter((c) => c !== null && c !== undefined));
    return node;
}

function send(type, fields = {}) {
    return api.runtime.sendMessage({ type, tabId, ...fields }).catch(() => ({ error: 'unavailable' }));
}

function message(title, text, ...actions) {
    return [el('h2', {}, title), el('p', {}, text), actions.length ? el('div', { class: 'actions' }, ...actions) : null];
}

function pairButton(label = 'Pair with Orvi') {
    return el('button', { class: 'primary', id: 'pair', onclick: () => send('pair').then(refresh) }, label);
}

function retryButton() {
    return el('button', { id: 'retry', onclick: () => send('retry').then(refresh) }, 'Try again');
}

function offerCard(offer) {
    const title = el('input', { id: 'save-title', value: offer.title, maxlength: '4096' });
    const username = el('input', { id: 'save-username', value: offer.username, maxlength: '4096' });
    const status = el('p', { id: 'save-status', class: 'error' });
    const save = async () => {
        const answer = await send('popup-save', { title: title.value, username: username.value });
        if (answer.error) {
            status.textContent =
                answer.error === 'locked'
                    ? 'Unlock Orvi to save this login.'
                    : answer.error === 'too large'
                      ? 'This login is too long to send to Orvi.'
                      : 'Orvi did not save the login.';
        } else {
            view.replaceChildren(...message(answer.saved === 'updated' ? 'Login updated' : 'Login saved', 'It is in your Orvi vault.'));
            setTimeout(refresh, 1500);
        }
    };
    return el(
        'section',
        { class: 'card', id: 'save-offer' },
        el('h2', {}, 'Save login?'),
        el('label', { for: 'save-title' }, 'Title'),
        title,
        el('label', { for: 'save-username' }, 'Username'),
        username,
        status,
        el(
            'div',
            { class: 'actions' },
            el('button', { id: 'save-dismiss', onclick: () => send('popup-dismiss').then(refresh) }, 'Not now'),
            el('button', { class: 'primary', id: 'save-confirm', onclick: save }, 'Save'),
        ),
    );
}

function loginRow(login) {
    const fill = async () => {
        const answer = await send('popup-fill', { item: login.item });
        if (!answer.error) window.close();
    };
    return el(
        'div',
        { class: 'row', 'data-item': login.item },
        el('div', { class: 'who' }, el('strong', {}, login.title || 'Login'), el('span', {}, login.username || '(no username)')),
        login.otp ? el('span', { class: 'tag', title: 'Fills the one-time code too' }, 'code') : null,
        el('button', { class: 'primary fill', onclick: fill }, 'Fill'),
    );
}

function render(state) {
    // Opened as a page of its own, the popup's tab is the extension: no site to name.
    hostLabel.textContent = state.host && !state.host.endsWith(location.host) ? state.host : '';
    document.body.dataset.state = state.state;
    switch (state.state) {
        case 'unpaired':
            return message('Connect to Orvi', 'Pair this browser with the Orvi app on this computer to fill your logins.', pairButton());
        case 'connecting':
            return message('Connecting…', 'Asking Orvi to pair with this browser.');
        case 'pairing':
            return [
                el('h2', {}, 'Approve in Orvi'),
                el('p', {}, 'Orvi shows a code. Approve the pairing there if it is the same as this one.'),
                el('div', { class: 'code', id: 'pair-code' }, state.code ?? ''),
            ];
        case 'locked':
            return message(
                'Orvi is locked',
                'Unlock your vault to fill and save logins.',
                el('button', { class: 'primary', id: 'unlock', onclick: () => send('unlock') }, 'Unlock Orvi'),
            );
        case 'unavailable':
            return message('Orvi is not running', 'Start Orvi on this computer, with Browser integration turned on in its settings, then try again.', retryButton());
        case 'no-host':
            return message('Browser integration is off', 'Turn on Browser integration in Orvi’s settings, then try again.', retryButton());
        case 'refused':
            return message('Orvi no longer knows this browser', 'Its pairing was revoked in Orvi. Pair again to fill logins.', pairButton('Pair again'));
        case 'ready': {
            if (welcome) {
                return message('Paired with Orvi', 'Your logins now fill on their sites: look for Orvi’s icon in the login fields.');
            }
            const parts = [];
            if (state.offer) parts.push(offerCard(state.offer));
            if (state.logins.length) {
                parts.push(el('h2', {}, 'Logins for this site'), el('div', { id: 'logins' }, ...state.logins.map(loginRow)));
            } else {
                parts.push(el('p', { id: 'no-logins' }, state.host ? `No logins for ${state.host}.` : 'No logins for this page.'));
            }
            return parts;
        }
        default:
            return message('Orvi could not be reached', state.reason || 'Something went wrong talking to Orvi.', retryButton());
    }
}

async function refresh() {
    const state = await send('popup-state');
    if (state.error) {
        view.replaceChildren(...render({ state: 'error' }));
        return;
    }
    // Typing in the save form is not thrown away by a state update that changes nothing the user sees.
    const key = JSON.stringify(state);
    if (key === shown) return;
    shown = key;
    view.replaceChildren(...render(state));
}

api.runtime.onMessage.addListener((message) => {
    if (message?.type === 'state-changed') refresh();
});
refresh();
