// Builds the unpacked extension into the folder given: the scripts bundled with the crypto they import (no
// network: everything comes from node_modules), the static files copied, the icons drawn from the app's own SVG, so
// the toolbar shows the same mark as the desktop.
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const source = join(here, 'extension');
const out = process.argv[2];
if (!out) {
    console.error('usage: node build.mjs OUTPUT_FOLDER');
    process.exit(2);
}

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'icons'), { recursive: true });

await build({
    entryPoints: ['background', 'content', 'popup'].map((name) => join(source, 'src', `${name}.js`)),
    outdir: out,
    bundle: true,
    format: 'iife',
    target: ['chrome120', 'firefox128'],
    minifySyntax: true,
    legalComments: 'none',
    logLevel: 'warning',
});

for (const file of ['manifest.json', 'popup.html', 'popup.css']) {
    copyFileSync(join(source, file), join(out, file));
}
for (const size of [16, 32, 48, 128]) {
    execFileSync('rsvg-convert', ['-w', String(size), '-h', String(size), '-o', join(out, 'icons', `orvi-${size}.png`), join(here, '..', 'packaging', 'io.orvi.Orvi.svg')]);
}
