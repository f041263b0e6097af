// Runs every *.test.mjs of this folder: each exports `tests`, a list of [name, async function].
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const browser = await launch();
let passed = 0;
let failed = 0;
try {
  for (const file of readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort()) {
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
}
console.log(`browser tests: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
