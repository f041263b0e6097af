// Benchmark of the interface's start, run by hand after `npm run build` in web/ and a build of
// mlf-dev: the Brotli size of the interface's scripts (at most 150 KB), and the time from
// navigation to the end of the initial load in Debian's Chromium on `mlf-dev serve`, for the
// project given as the first argument (or no book). Prints plain numbers; asserts nothing.
// Without the command bridge the reads fail, so the times are those of the failure path.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { launch, watched_page } from '../../web/tests/browser/browser.mjs';
import { start_serve } from '../../web/tests/browser/serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const build = join(here, '../../web/build');

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

let raw = 0;
let brotli = 0;
for (const file of files(join(build, '_app/immutable')).filter((f) => f.endsWith('.js'))) {
  const bytes = readFileSync(file);
  raw += bytes.length;
  brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}
console.log(`scripts: ${raw} bytes, ${brotli} bytes Brotli (${(brotli / 1024).toFixed(1)} KB; limit 150 KB)`);

const project = process.argv[2];
const host = await start_serve(project ? [project] : []);
const browser = await launch();
try {
  const rounds = Number(process.env.ROUNDS ?? 5);
  for (let round = 1; round <= rounds; round++) {
    const { context, page } = await watched_page(browser);
    // The initial load ends with the answers of its three reads (only the status without a book).
    const names = project ? ['metadata_get', 'outline_get', 'settings_get'] : ['project_status'];
    const answered = names.map((name) =>
      page.waitForResponse((r) => r.url().endsWith(`/invoke/${name}`), { timeout: 60000 }),
    );
    const start = performance.now();
    await page.goto(host.url);
    await Promise.all(answered);
    console.log(`round ${round}: navigation to initial load ${(performance.now() - start).toFixed(1)} ms`);
    await context.close();
  }
} finally {
  await browser.close();
  await host.close();
}
