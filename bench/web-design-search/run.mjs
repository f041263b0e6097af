// Benchmark of the design search, run by hand with MLF_DEV set to the developer tool (Node, no
// browser): 10,000 queries of one to three tokens over each built-in theme's parameters, the
// tokens drawn from the themes' own words and from random letters. Prints JSON with the median
// and the 95th percentile per query in milliseconds.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '../../web');
const tool = process.env.MLF_DEV;
if (!tool) throw new Error('MLF_DEV names the developer tool');
const QUERIES = Number(process.env.QUERIES ?? 10000);

// The search module is plain TypeScript: bundled once with the interface's own esbuild.
const esbuild = createRequire(join(web, 'package.json'))('esbuild');
const out = join(mkdtempSync(join(tmpdir(), 'mlf-bench-search-')), 'search.mjs');
await esbuild.build({ entryPoints: [join(web, 'src/lib/design/search.ts')], bundle: true, format: 'esm', platform: 'node', outfile: out, logLevel: 'error' });
const { search_params, search_controls } = await import(pathToFileURL(out).href);

const themes = JSON.parse(execFileSync(tool, ['call', 'theme_list', '{}'], { maxBuffer: 64 << 20 }).toString());

// A fixed sequence, so that runs compare.
let seed = 20261227;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const pick = (list) => list[Math.floor(random() * list.length)];

function words_of(theme) {
  const words = [];
  for (const p of theme.manifest.params) {
    for (const text of [p.label.en, p.label.de, ...(p.keywords?.en ?? []), ...(p.keywords?.de ?? []), p.hint?.en ?? '', p.hint?.de ?? '']) {
      words.push(...text.split(/\s+/).filter((w) => w.length > 1));
    }
  }
  return words;
}

const letters = 'abcdefghijklmnopqrstuvwxyzäöüß';
function query(words) {
  const count = 1 + Math.floor(random() * 3);
  const tokens = [];
  for (let i = 0; i < count; i++) {
    if (random() < 0.7) {
      const word = pick(words);
      const start = Math.floor(random() * Math.max(word.length - 2, 1));
      tokens.push(word.slice(start, start + 2 + Math.floor(random() * 6)));
    } else {
      tokens.push(Array.from({ length: 2 + Math.floor(random() * 4) }, () => pick(letters)).join(''));
    }
  }
  return tokens.join(' ');
}

const tables = Object.fromEntries(['en', 'de'].map((l) => [l, JSON.parse(readFileSync(join(web, `src/messages/${l}.json`), 'utf8'))]));
const lookup = (language, key) => {
  const message = tables[language][key];
  return typeof message === 'string' ? message : (message?.other ?? key);
};
const median = (values) => values[Math.floor(values.length / 2)];
const results = [];
for (const theme of themes) {
  const params = new Map(theme.manifest.params.map((p) => [p.name, p]));
  const context = {
    value: (name) => (params.has(name) ? (params.get(name).kind.default ?? null) : undefined),
    changed: () => false,
    lang: 'en',
  };
  const words = words_of(theme);
  const times = [];
  let found = 0;
  for (let i = 0; i < QUERIES; i++) {
    const q = query(words);
    const start = performance.now();
    found += search_params(theme, q, context, i % 2 === 0 ? 'en' : 'de', () => false).length;
    search_controls(q, lookup, () => true);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  results.push({
    theme: theme.id,
    params: theme.manifest.params.length,
    queries: QUERIES,
    median_ms: Number(median(times).toFixed(4)),
    p95_ms: Number(times[Math.floor(times.length * 0.95)].toFixed(4)),
    matches_per_query: Number((found / QUERIES).toFixed(2)),
  });
}
console.log(JSON.stringify({ bench: 'web-design-search', target: { median_ms: 1, p95_ms: 3 }, results }, null, 2));
