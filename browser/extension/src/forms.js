// Which fields of a page make a login: each password field with the username field before it, and a one-time-code
// field. Reads the DOM only.
const TEXT_TYPES = new Set(['text', 'email', 'tel', 'url', '']);
const CODE_NAME = /(^|[^a-z])(otp|totp|2fa|mfa|one.?time|verification.?code|auth.?code|security.?code|code|token)([^a-z]|$)/i;
const USERNAME_HINT = /user|login|email|account|ident|name/i;

function usable(input) {
    return !input.disabled && !input.readOnly && input.type !== 'hidden';
}

function textLike(input) {
    return TEXT_TYPES.has((input.getAttribute('type') ?? '').toLowerCase()) || input.type === 'number';
}

export function isCodeField(input) {
    if (!(input instanceof HTMLInputElement) || !usable(input) || !textLike(input)) return false;
    if ((input.autocomplete ?? '').toLowerCase() === 'one-time-code') return true;
    return CODE_NAME.test(`${input.name} ${input.id}`);
}

// The username field of a password field: the nearest text-like field before it in its form (or in the document,
// for fields outside any form), preferring one that says it holds a username.
function usernameFor(password, inputs) {
    const before = inputs.slice(0, inputs.indexOf(password)).filter(
        (input) => usable(input) && textLike(input) && !isCodeField(input) && input.type !== 'number',
    );
    const hinted = before.filter(
        (input) => /username|email/i.test(input.autocomplete ?? '') || USERNAME_HINT.test(`${input.name} ${input.id}`),
    );
    return hinted.at(-1) ?? before.at(-1) ?? null;
}

export function loginFields(doc) {
    const found = [];
    const inputs = [...doc.querySelectorAll('input')];
    const passwords = inputs.filter((input) => input.type === 'password' && usable(input));
    for (const password of passwords) {
        const scope = password.form ? inputs.filter((input) => input.form === password.form) : inputs.filter((i) => !i.form);
        const code = scope.find(isCodeField) ?? null;
        found.push({ form: password.form ?? null, username: usernameFor(password, scope), password, code });
    }
    // A page that asks only for the code (a second step after the password).
    if (!passwords.length) {
        const code = inputs.find(isCodeField);
        if (code) found.push({ form: code.form ?? null, username: null, password: null, code });
    }
    return found;
}
