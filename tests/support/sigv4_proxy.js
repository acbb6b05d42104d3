#!/usr/bin/env node
// A reverse proxy in front of the local S3 server that checks AWS Signature Version 4 as S3 does: s3rver accepts any
// V4 signature of a known access key, so a wrong secret would pass unnoticed without it. Written from the published
// signing rules, independently of the application's signer.
//
//   node sigv4_proxy.js LISTEN_PORT UPSTREAM_PORT ACCESS_KEY
//
// The secret comes from the environment (SIGV4_PROXY_SECRET), never from the command line. SIGV4_PROXY_CLOCK_OFFSET
// (seconds) sets the proxy's clock off, as a server whose clock differs from the client's. Requests whose key,
// signature or clock is wrong get S3's own error answers; the rest go to 127.0.0.1:UPSTREAM_PORT unchanged.
// Switches, one per behaviour:
//   SIGV4_PROXY_CONDITIONAL=1   evaluate If-Match and If-None-Match on writes (PUT and copy) against the object's
//                               current entity tag and answer 412 when they do not hold, as S3 does (s3rver ignores
//                               them). SIGV4_PROXY_CONDITIONAL=404 does the same, but answers 404 NoSuchKey when
//                               If-Match names an object that does not exist, as Amazon S3 does.
//   SIGV4_PROXY_REFUSE_COPY_TO=TEXT  refuse with 403 AccessDenied every copy whose destination path contains TEXT.
'use strict';
const http = require('http');
const crypto = require('crypto');

const [listenPort, upstreamPort, accessKey] = process.argv.slice(2);
const secret = process.env.SIGV4_PROXY_SECRET;
if (!listenPort || !upstreamPort || !accessKey || !secret) {
    console.error('usage: SIGV4_PROXY_SECRET=... node sigv4_proxy.js LISTEN_PORT UPSTREAM_PORT ACCESS_KEY');
    process.exit(2);
}
const maxSkewMs = 15 * 60 * 1000;
const clockOffsetMs = Number(process.env.SIGV4_PROXY_CLOCK_OFFSET || 0) * 1000;
const conditional = ['1', '404'].includes(process.env.SIGV4_PROXY_CONDITIONAL);
const missingIs404 = process.env.SIGV4_PROXY_CONDITIONAL === '404';
const refuseCopyTo = process.env.SIGV4_PROXY_REFUSE_COPY_TO || '';

// RFC 3986 unreserved characters stay; everything else is %XX of its UTF-8 bytes, upper-case hex.
function uriEncode(text, keepSlash) {
    let out = '';
    for (const byte of Buffer.from(text, 'utf8')) {
        const c = String.fromCharCode(byte);
        if (/[A-Za-z0-9\-._~]/.test(c) || (keepSlash && c === '/')) {
            out += c;
        } else {
            out += '%' + byte.toString(16).toUpperCase().padStart(2, '0');
        }
    }
    return out;
}

function decode(text) {
    try {
        return decodeURIComponent(text);
    } catch (e) {
        return text;
    }
}

function canonicalQuery(query) {
    if (!query) {
        return '';
    }
    return query
        .split('&')
        .filter((part) => part.length > 0)
        .map((part) => {
            const at = part.indexOf('=');
            const key = at < 0 ? part : part.slice(0, at);
            const value = at < 0 ? '' : part.slice(at + 1);
            return [uriEncode(decode(key), false), uriEncode(decode(value), false)];
        })
        .sort((a, b) => (a[0] === b[0] ? (a[1] < b[1] ? -1 : 1) : a[0] < b[0] ? -1 : 1))
        .map(([k, v]) => `${k}=${v}`)
        .join('&');
}

function hmac(key, text) {
    return crypto.createHmac('sha256', key).update(text, 'utf8').digest();
}

function s3Error(res, status, code, message) {
    const body =
        '<?xml version="1.0" encoding="UTF-8"?>\n' +
        `<Error><Code>${code}</Code><Message>${message}</Message><RequestId>proxy</RequestId></Error>`;
    res.writeHead(status, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(body) });
    res.end(body);
}

// Null when the request is signed right; otherwise [status, code, message].
function check(req) {
    const auth = req.headers['authorization'] || '';
    const match = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/([^/]+)\/aws4_request, ?SignedHeaders=([^,]+), ?Signature=([0-9a-f]{64})$/.exec(
        auth,
    );
    if (!match) {
        return [403, 'AccessDenied', 'Access Denied'];
    }
    const [, key, day, region, service, signedHeaders, signature] = match;
    if (key !== accessKey) {
        return [403, 'InvalidAccessKeyId', 'The AWS Access Key Id you provided does not exist in our records.'];
    }
    const amzDate = req.headers['x-amz-date'] || '';
    const when = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(amzDate);
    if (!when || amzDate.slice(0, 8) !== day) {
        return [403, 'AccessDenied', 'Access Denied'];
    }
    const time = Date.UTC(+when[1], +when[2] - 1, +when[3], +when[4], +when[5], +when[6]);
    if (Math.abs(Date.now() + clockOffsetMs - time) > maxSkewMs) {
        return [403, 'RequestTimeTooSkewed', "The difference between the request time and the current time is too large."];
    }
    const [rawPath, rawQuery] = req.url.split(/\?(.*)/s);
    const names = signedHeaders.split(';');
    if (!names.includes('host')) {
        return [403, 'AccessDenied', 'Access Denied'];
    }
    const headers = names.map((name) => `${name}:${String(req.headers[name] ?? '').trim().replace(/\s+/g, ' ')}\n`).join('');
    const payload = req.headers['x-amz-content-sha256'] || 'UNSIGNED-PAYLOAD';
    const canonical = [
        req.method,
        uriEncode(decode(rawPath), true),
        canonicalQuery(rawQuery),
        headers,
        signedHeaders,
        payload,
    ].join('\n');
    const scope = `${day}/${region}/${service}/aws4_request`;
    const toSign = ['AWS4-HMAC-SHA256', amzDate, scope, crypto.createHash('sha256').update(canonical, 'utf8').digest('hex')].join('\n');
    const signingKey = hmac(hmac(hmac(hmac('AWS4' + secret, day), region), service), 'aws4_request');
    const expected = hmac(signingKey, toSign).toString('hex');
    if (!crypto.timingSafeEqual(Buffer.from(expected), Buffer.from(signature))) {
        return [403, 'SignatureDoesNotMatch', 'The request signature we calculated does not match the signature you provided. Check your key and signing method.'];
    }
    return null;
}

// The current entity tag of the object the request names (quotes kept), or null when there is none.
function currentEtag(req) {
    return new Promise((resolve) => {
        const headers = { host: req.headers.host, authorization: req.headers.authorization };
        for (const name of ['x-amz-date', 'x-amz-content-sha256']) {
            headers[name] = req.headers[name];
        }
        const head = http.request({ host: '127.0.0.1', port: +upstreamPort, method: 'HEAD', path: req.url.split('?')[0], headers }, (answer) => {
            answer.resume();
            resolve(answer.statusCode === 200 ? answer.headers['etag'] || null : null);
        });
        head.on('error', () => resolve(null));
        head.end();
    });
}

function unquoted(tag) {
    return String(tag).trim().replace(/^W\//, '').replace(/^"|"$/g, '');
}

// Whether the write's preconditions hold against the current tag (RFC 9110: If-Match fails on a missing object).
function preconditionsHold(req, etag) {
    const ifMatch = req.headers['if-match'];
    const ifNoneMatch = req.headers['if-none-match'];
    if (ifMatch !== undefined) {
        if (etag === null) {
            return false;
        }
        const tags = ifMatch.split(',').map(unquoted);
        if (!tags.includes('*') && !tags.includes(unquoted(etag))) {
            return false;
        }
    }
    if (ifNoneMatch !== undefined && etag !== null) {
        const tags = ifNoneMatch.split(',').map(unquoted);
        if (tags.includes('*') || tags.includes(unquoted(etag))) {
            return false;
        }
    }
    return true;
}

// Conditional writes run one at a time, so the tag they check is still current when the write lands.
let writes = Promise.resolve();

const server = http.createServer((req, res) => {
    const refused = check(req);
    if (refused) {
        req.resume();
        s3Error(res, ...refused);
        return;
    }
    if (refuseCopyTo && req.method === 'PUT' && req.headers['x-amz-copy-source'] && decode(req.url).includes(refuseCopyTo)) {
        req.resume();
        s3Error(res, 403, 'AccessDenied', 'Access Denied');
        return;
    }
    const guarded = conditional && req.method === 'PUT' && (req.headers['if-match'] !== undefined || req.headers['if-none-match'] !== undefined);
    if (!guarded) {
        forward(req, res);
        return;
    }
    req.pause();
    writes = writes.then(async () => {
        const etag = await currentEtag(req);
        if (!preconditionsHold(req, etag)) {
            req.resume();
            if (missingIs404 && etag === null && req.headers['if-match'] !== undefined) {
                s3Error(res, 404, 'NoSuchKey', 'The specified key does not exist.');
                return;
            }
            s3Error(res, 412, 'PreconditionFailed', 'At least one of the pre-conditions you specified did not hold');
            return;
        }
        await new Promise((done) => {
            res.on('finish', done);
            res.on('close', done);
            forward(req, res);
            req.resume();
        });
    }).catch(() => {
        res.destroy();
    });
});

function forward(req, res) {
    const upstream = http.request(
        { host: '127.0.0.1', port: +upstreamPort, method: req.method, path: req.url, headers: req.headers },
        (answer) => {
            res.writeHead(answer.statusCode, answer.statusMessage, answer.headers);
            answer.pipe(res);
        },
    );
    upstream.on('error', () => {
        res.writeHead(502);
        res.end();
    });
    req.pipe(upstream);
}
server.listen(+listenPort, '127.0.0.1', () => console.log(`sigv4 proxy on 127.0.0.1:${listenPort}`));
