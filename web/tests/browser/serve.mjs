// Starts `mlf-dev serve` on free ports for the built interface and reads its two addresses.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { until } from './wait.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const tool = process.env.MLF_DEV ?? join(here, '../../../build/bin/mlf-dev');
// The interface served: the built one of this tree unless MLF_WEB names another.
const build = process.env.MLF_WEB ?? join(here, '../../build');

export async function start_serve(extra = []) {
  if (!existsSync(tool)) throw new Error(`${tool} is missing: build the mlf-dev target first`);
  const child = spawn(tool, ['serve', '--web', build, ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
  const first = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`mlf-dev serve ended with ${code}`)));
  });
  const { url, commands } = JSON.parse(first);
  const stop = (signal) =>
    new Promise((resolve) => {
      child.once('exit', resolve);
      child.kill(signal);
    });
  return {
    url,
    commands,
    get: (path) => fetch(commands + path).then((r) => r.json()),
    post: (path, body) => fetch(commands + path, { method: 'POST', body: JSON.stringify(body) }).then((r) => r.json()),
    close: () => stop('SIGTERM'),
    /** Ends the host as a crash would: nothing of the book is left in order. */
    crash: () => stop('SIGKILL'),
  };
}

/** A native command made by the test, as the page would make it; its answer. */
export async function call(host, command, args = {}) {
  const answer = await host.post('test/call', { command, args });
  assert.ok(answer.ok, `${command}: ${JSON.stringify(answer.error)}`);
  return answer.answer;
}

/** An event of the native side, sent to the page. */
export const emit = (host, event, payload) => host.post('test/emit', { event, payload });

/** The recovery copies in a state folder (not the temporary files they are written to first). */
export const recovery_copies = (state) =>
  existsSync(join(state, 'Recovery')) ? readdirSync(join(state, 'Recovery')).filter((name) => name.endsWith('.marrowleaf')) : [];

/** A state folder left by a run that opened the sample in `lang`, changed it and ended as a crash
 *  ends it, before any save: the recovery copy of a book never saved stands in it. */
export async function state_left_by_a_crash(lang) {
  const state = mkdtempSync(join(tmpdir(), 'mlf-state-'));
  const run = await start_serve(['--state', state]);
  try {
    await call(run, 'sample_open', { language: lang });
    await call(run, 'book_apply', { ops: [{ type: 'set-section-title', section: 0, title: 'Uno' }] });
    await until(() => recovery_copies(state).length > 0, 'the recovery copy');
  } finally {
    await run.crash();
  }
  return state;
}
