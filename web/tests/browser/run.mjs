// Runs every *.test.mjs of this folder (or those whose names hold one of the arguments): each
// exports `tests`, a list of [name, async function].
// The tests' temporary folders (and those of the test hosts they start) live in one folder of
// this run, removed at its end.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const wanted = process.argv.slice(2);
const chosen = (file) => file.endsWith('.test.mjs') && (wanted.length === 0 || wanted.some((w) => file.includes(w)));
const scratch = mkdtempSync(join(tmpdir(), 'mlf-browser-'));
process.env.TMPDIR = scratch;
const browser = await launch();
let passed = 0;
let failed = 0;
try {
  for (const file of readdirSync(here).filter(chosen).sort()) {
    const { tests } = await import(join(here, file));
    for (const [name, test] of tests) {
      try {
        await test(browser);
        passed += 1;
        console.log(`  ✓ ${file}: ${name}`);
      } catch (error) {
        failed += 1;
        console.log(`  ✗ ${file}: ${name}\n    ${String(error?.stack ?? error).split('\n').join('\n    ')}`);
      }
    }
  }
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`browser tests: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
