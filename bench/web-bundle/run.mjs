// Benchmark of the interface's size, run by hand: builds web/ and prints, as JSON, the raw and
// Brotli sizes of its scripts beside the targets (600 KB raw, 160 KB Brotli). Asserts nothing.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '../../web');
const build = join(web, 'build');

execFileSync('npm', ['run', '--silent', 'build'], { cwd: web, stdio: ['ignore', 'ignore', 'inherit'] });

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

const scripts = files(join(build, '_app/immutable'))
  .filter((f) => f.endsWith('.js'))
  .sort()
  .map((file) => {
    const bytes = readFileSync(file);
    const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    return { file: relative(build, file), raw: bytes.length, brotli };
  });
const raw = scripts.reduce((sum, s) => sum + s.raw, 0);
const brotli = scripts.reduce((sum, s) => sum + s.brotli, 0);
console.log(JSON.stringify({ raw, brotli, target_raw: 600 * 1000, target_brotli: 160 * 1000, scripts }, null, 2));
