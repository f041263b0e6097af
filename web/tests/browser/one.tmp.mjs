import { launch } from './browser.mjs';
const { tests } = await import(process.env.ONE ?? './design.test.mjs');
const browser = await launch();
const only = process.argv[2];
for (const [name, test] of tests) {
  if (only && !name.includes(only)) continue;
  try { await test(browser); console.log('ok', name); } catch (e) { console.log('FAIL', name, String(e.stack ?? e).split('\n').slice(0, 8).join('\n')); }
}
await browser.close();
