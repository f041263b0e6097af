// Starts `mlf-dev serve` on free ports for the built interface and reads its two addresses.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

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
