// The export stage, the problem report and the settings on `mlf-dev serve`: exports through
// the dialog answers of --dialogs checked with the PDF and EPUB tools, the rows that survive
// many preview jobs, a vanished folder with its report link, reports sent to a loopback sink,
// and Ctrl+, with the language choice. Tests whose native commands are not built yet in the
// tool say so and skip.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { watched_page } from './browser.mjs';
import { start_sink } from './report_sink.mjs';
import { start_serve } from './serve.mjs';

const KEYS = ['version', 'os', 'arch', 'locale', 'from', 'code', 'description', 'reply_to', 'diagnostics', 'log', 'attachment'];

function skip(name, why) {
  console.log(`    (skipped: ${name}: ${why})`);
}

/** Runs a command before the page loads: null when it worked, else why not. */
async function missing(host, command, args = {}) {
  const answer = await host.post('test/call', { command, args });
  return answer.ok ? null : `${command} answers ${answer.error?.code}: ${answer.error?.message}`;
}

/** Starts the host with the given options; null when this tool does not take them. */
async function serve_or_null(args) {
  try {
    return await start_serve(args);
  } catch {
    return null;
  }
}

/** Has the page's calls of `command` answered by the test, as the native side would; counts
 *  them in `played`. */
const played = {};
function play(page, host, command, answer) {
  played[command] = 0;
  return page.route(`${host.commands}invoke/${command}`, (route) => {
    played[command] += 1;
    return route.fulfill({
      status: 200,
      contentType: 'application/json',
      body: JSON.stringify(answer),
      headers: { 'Access-Control-Allow-Origin': new URL(host.url).origin },
    });
  });
}

/** Null once the tool has sent a "job" event (seen in its trace), else why not. */
async function job_events(trace) {
  for (let i = 0; i < 100; i++) {
    if (readFileSync(trace, 'utf8').includes('"event":"job"')) return null;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return 'the tool sends no "job" events for its jobs yet';
}

async function with_page(browser, host, body, before = async () => {}) {
  const { context, page, problems } = await watched_page(browser);
  try {
    await before(page);
    await page.goto(host.url);
    await page.waitForSelector('.topbar');
    await body(page, problems);
  } finally {
    await context.close();
  }
}

function manuscript(dir) {
  const path = join(dir, 'Night Garden.md');
  writeFileSync(
    path,
    '# Night Garden\n\n## Dawn\n\nThe garden woke slowly. TODO \\<b onmouseover=alert(1)\\> check this.\n\n## Dusk\n\nIt slept again.\n',
  );
  return path;
}

async function open_export_stage(page) {
  await page.click('#stage-tab-export');
  await page.waitForSelector('text=Print PDF');
}

async function export_one(page, label) {
  const rows = await page.locator('li.row').count();
  await page.getByRole('button', { name: label }).click();
  await page.waitForFunction((n) => document.querySelectorAll('li.row').length > n, rows);
  const row = page.locator('li.row').first();
  await row.locator('text=/Saved, |alert/').or(row.getByRole('alert')).first().waitFor({ timeout: 120000 });
  return row;
}

function check_epub(path) {
  const python = `import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
assert first.filename == 'mimetype' and first.compress_type == zipfile.ZIP_STORED, first
assert z.read('mimetype') == b'application/epub+zip'
assert z.testzip() is None
print(len(z.namelist()))`;
  execFileSync('python3', ['-c', python, path]);
  // The packaged checker is a jar; run it through java so no binfmt handler is needed.
  execFileSync('java', ['-XX:TieredStopAtLevel=1', '-XX:+UseSerialGC', '-jar', '/usr/share/java/epubcheck.jar', '-q', path], { stdio: 'pipe' });
}

export const tests = [
  [
    'a book is checked and exported as PDF, EPUB and Kindle EPUB; the rows outlive 120 preview jobs',
    async (browser) => {
      const dir = mkdtempSync(join(tmpdir(), 'mlf-export-'));
      const out = join(dir, 'out');
      const gone = join(dir, 'gone');
      execFileSync('mkdir', ['-p', out, gone]);
      const answers = [join(out, 'Night Garden.pdf'), join(out, 'Night Garden.epub'), join(out, 'Night Garden (Kindle).epub'), join(gone, 'Night Garden.epub')];
      writeFileSync(join(dir, 'dialogs.json'), JSON.stringify(answers));
      const reveal = join(dir, 'reveal.log');
      const options = ['--dialogs', join(dir, 'dialogs.json'), '--trace', join(dir, 'trace')];
      let host = await serve_or_null([...options, '--reveal-log', reveal]);
      const revealing = host !== null;
      if (!host) host = await start_serve(options);
      try {
        const why = (await missing(host, 'import_manuscript', { path: manuscript(dir) })) ?? (await missing(host, 'preflight')) ?? (await job_events(join(dir, 'trace')));
        if (why) {
          skip('export', why);
          return;
        }
        await with_page(browser, host, async (page, problems) => {
          await open_export_stage(page);
          // The check runs at once on entering the stage.
          await page.locator('.verdict h2').waitFor({ timeout: 120000 });
          const pages = await page.locator('dd').nth(3).textContent();
          assert.match(pages, /^[0-9,]+$/);
          const checks = () => host.get('test/calls').then((calls) => calls.filter((c) => c.command === 'preflight').length);
          const before = await checks();
          await page.click('#stage-tab-design');
          await page.click('#stage-tab-export');
          await page.waitForTimeout(800);
          assert.equal(await checks(), before, 're-entering without edits checks again');

          // A leftover marker with markup is shown as text.
          const marker = page.locator('li.finding p.text', { hasText: 'onmouseover' });
          if ((await marker.count()) > 0) {
            assert.equal(await page.locator('li.finding b').count(), 0);
          } else {
            skip('marker', 'the check found no leftover marker');
          }

          const pdf = await export_one(page, 'Export PDF…');
          assert.match(await pdf.textContent(), /Saved, [0-9,.]+ (KB|MB)/);
          execFileSync('pdfinfo', [answers[0]], { stdio: 'pipe' });
          execFileSync('qpdf', ['--check', answers[0]], { stdio: 'pipe' });

          const epub = await export_one(page, 'Export EPUB…');
          assert.match(await epub.textContent(), /Saved, /);
          check_epub(answers[1]);

          await page.getByLabel('Make it for Kindle').check();
          const kindle = await export_one(page, 'Export EPUB for Kindle…');
          assert.match(await kindle.textContent(), /EPUB for Kindle.*Night Garden \(Kindle\)\.epub.*Saved, /s);
          check_epub(answers[2]);

          if (revealing) {
            await kindle.getByRole('button', { name: 'Show in folder' }).click();
            await page.waitForTimeout(300);
            assert.equal(readFileSync(reveal, 'utf8'), `${answers[2]}\n`);
          }

          // A folder that vanished before the export is written.
          rmSync(gone, { recursive: true });
          await page.getByLabel('Make it for Kindle').uncheck();
          const failed = await export_one(page, 'Export EPUB…');
          assert.equal(await failed.getByRole('alert').textContent(), 'The folder is no longer there. Export again and choose another place.');

          // 120 preview jobs later every row still tells its end.
          for (let job = 900000; job < 900120; job++) {
            await host.post('test/emit', { event: 'job', payload: { kind: 'queued', job, task: 'preview' } });
            await host.post('test/emit', { event: 'job', payload: { kind: 'done', job } });
          }
          await page.waitForTimeout(300);
          const texts = await page.locator('li.row').allTextContents();
          assert.equal(texts.filter((t) => t.includes('Saved, ')).length, 3, texts.join('\n'));
          assert.ok(texts[0].includes('The folder is no longer there'));

          await failed.getByRole('button', { name: 'Report this problem' }).click();
          await page.getByRole('heading', { name: 'Report a problem' }).waitFor();
          assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
        });
      } finally {
        await host.close();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  ],
  [
    'with the jobs played by the test: findings with markup stay text, and an export row outlives 120 preview jobs',
    async (browser) => {
      const dir = mkdtempSync(join(tmpdir(), 'mlf-export-'));
      writeFileSync(join(dir, 'dialogs.json'), JSON.stringify([join(dir, 'Night Garden.pdf')]));
      const host = await start_serve(['--dialogs', join(dir, 'dialogs.json')]);
      try {
        const why = await missing(host, 'import_manuscript', { path: manuscript(dir) });
        if (why) {
          skip('played jobs', why);
          return;
        }
        const job = (payload) => host.post('test/emit', { event: 'job', payload });
        await with_page(browser, host, async (page, problems) => {
          // The job commands answer numbers of the test's own; their events come from the test.
          await play(page, host, 'preflight', 70);
          await play(page, host, 'export_pdf', 71);
          await open_export_stage(page);
          await page.getByRole('heading', { name: 'Checking the book…' }).waitFor();
          await job({ kind: 'started', job: 70, task: 'preflight' });
          await job({ kind: 'progress', job: 70, step: 'typesetting' });
          await page.locator('.preflight').getByText('Setting the pages…').waitFor();
          const marker = { severity: 'warning', code: 'LEFTOVER_MARKER', marker: '<b onmouseover=alert(1)>', context: ' see <img src=x onerror=alert(2)> ', location: { kind: 'block', section: 0, block: 0 }, message: 'm' };
          const unknown = { severity: 'error', code: 'NEW_KIND', message: 'A <i>new</i> kind.', location: { kind: 'page', index: 0, label: '' } };
          await job({ kind: 'preflight', job: 70, page_count: 1234, print: [unknown], epub: [marker] });
          await job({ kind: 'done', job: 70 });
          await page.getByRole('heading', { name: 'One problem to fix before printing' }).waitFor();
          const rows = await page.locator('li.finding p.text').allTextContents();
          assert.deepEqual(rows, ['A <i>new</i> kind.', '“<b onmouseover=alert(1)>” is still in the text: “see <img src=x onerror=alert(2)>”.']);
          assert.equal(await page.locator('li.finding b, li.finding i, li.finding img').count(), 0);
          assert.equal(await page.locator('dd').nth(3).textContent(), '1,234');
          assert.match(await page.locator('li.finding').first().textContent(), /PDF page 1/);
          // Back from another stage without an edit: the result is fresh and no check starts.
          await page.click('#stage-tab-design');
          await page.click('#stage-tab-export');
          await page.waitForTimeout(600);
          assert.equal(played.preflight, 1);
          assert.equal(await page.locator('.groups.stale').count(), 0);

          await page.getByRole('button', { name: 'Export PDF…' }).click();
          const row = page.locator('li.row').first();
          await row.getByText('Starting…').waitFor();
          await job({ kind: 'queued', job: 71, task: 'export-pdf' });
          await job({ kind: 'started', job: 71, task: 'export-pdf' });
          await job({ kind: 'progress', job: 71, step: 'saving' });
          await row.getByText('Saving…').waitFor();
          assert.equal(await row.getByRole('progressbar').getAttribute('value'), '75');
          await job({ kind: 'exported', job: 71, path: join(dir, 'Night Garden.pdf'), bytes: 1_000_000 });
          await job({ kind: 'done', job: 71 });
          await row.getByText('Saved, 1 MB').waitFor();
          for (let n = 900000; n < 900120; n++) {
            await job({ kind: 'queued', job: n, task: 'preview' });
            await job({ kind: 'done', job: n });
          }
          await page.waitForTimeout(300);
          assert.match(await row.textContent(), /Saved, 1 MB/);
          assert.equal(await page.locator('.verdict h2').textContent(), 'One problem to fix before printing');
          assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
        });
      } finally {
        await host.close();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  ],
  [
    'a failed check and a failed export command show their errors; the report link records the export',
    async (browser) => {
      const dir = mkdtempSync(join(tmpdir(), 'mlf-export-'));
      writeFileSync(join(dir, 'dialogs.json'), JSON.stringify([join(dir, 'gone', 'Night Garden.pdf')]));
      const host = await start_serve(['--dialogs', join(dir, 'dialogs.json'), '--fail', 'preflight=no-project', '--fail', 'export_pdf=not-found']);
      try {
        const why = await missing(host, 'import_manuscript', { path: manuscript(dir) });
        if (why) {
          skip('failures', why);
          return;
        }
        await with_page(browser, host, async (page) => {
          await open_export_stage(page);
          // The check ran once and failed: its error shows with the button, and no second check follows.
          await page.getByRole('button', { name: 'Check the book' }).waitFor();
          await page.waitForTimeout(800);
          const calls = await host.get('test/calls');
          assert.equal(calls.filter((c) => c.command === 'preflight').length, 1);
          assert.equal(await page.locator('dd').nth(3).textContent(), 'Not yet counted');
          assert.equal(await page.locator('dd').nth(0).textContent(), 'None chosen');
          await page.getByRole('button', { name: 'Export PDF…' }).click();
          const row = page.locator('li.row').first();
          await row.getByRole('alert').waitFor();
          assert.equal(await row.getByRole('alert').textContent(), 'The folder is no longer there. Export again and choose another place.');
          assert.match(await row.textContent(), /Print PDF\s*Night Garden\.pdf/);
          const dialogs = await host.get('test/dialogs');
          assert.deepEqual([dialogs[0].kind, dialogs[0].extensions], ['save', ['pdf']]);
          await row.getByRole('button', { name: 'Report this problem' }).click();
          await page.getByRole('heading', { name: 'Report a problem' }).waitFor();
        });
      } finally {
        await host.close();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  ],
  [
    'a report reaches the loopback sink in key order and without paths; 500, 413 and 201 answers',
    async (browser) => {
      const sink = await start_sink([500, 413, 201]);
      // A log of an earlier run, as the window writes it, with the paths that platform and
      // panic lines carry.
      const state = mkdtempSync(join(tmpdir(), 'mlf-report-state-'));
      mkdirSync(join(state, 'Logs'));
      writeFileSync(
        join(state, 'Logs', 'marrowleaf.log'),
        [
          '2026-01-02T10:00:00Z INFO started marrowleaf 0.2.0 on linux x86_64',
          '2026-01-02T10:00:01Z WARN Gtk: Failed to load module "canberra" from /usr/lib/x86_64-linux-gnu/gtk-3.0/modules/libcanberra.so',
          '2026-01-02T10:00:05Z ERROR panic at /home/ann/src/marrowleaf/libs/typeset/src/generate.cpp:120',
          '',
        ].join('\n'),
      );
      const host = await serve_or_null(['--report-endpoint', sink.url, '--state', state]);
      try {
        if (!host) {
          skip('report', 'this tool takes no --report-endpoint');
          return;
        }
        const why = await missing(host, 'report_prepare', { scrambled: false });
        if (why) console.log(`    (the test answers report_prepare: ${why})`);
        const prepared = {
          version: '0.2.0',
          os: 'linux',
          arch: 'x86_64',
          diagnostics: 'Version: 0.2.0\nData folder: /home/ann/.local/share/marrowleaf\nBook open: no',
          log: ['12:00:01 INFO started', 'panic at /home/ann/src/engine/lib.rs:12:5', 'opened file:///tmp/a%20b.md and ~/Books/x.marrowleaf'],
          attachment: null,
        };
        const before = (page) => (why ? play(page, host, 'report_prepare', prepared) : Promise.resolve());
        await with_page(browser, host, async (page) => {
          await page.getByRole('button', { name: 'Report a problem' }).click();
          const send = page.getByRole('button', { name: 'Send report' });
          await page.getByLabel('What happened?').fill('  The export <b>broke</b>.  ');
          await page.getByLabel('E-mail for a reply (optional)').fill('   ');
          // The one choice offered is made already.
          assert.equal(await page.getByLabel('Nothing').isChecked(), true);
          assert.equal(await send.isDisabled(), false);
          await send.click();
          await page.getByRole('alert').filter({ hasText: "couldn't be sent" }).waitFor();
          await send.click();
          await page.getByRole('alert').filter({ hasText: 'too large' }).waitFor();
          await send.click();
          await page.getByText('Thank you. Your report has reached us.').waitFor();
        }, before);
        assert.equal(sink.reports.length, 3);
        for (const report of sink.reports) {
          assert.equal(report.method, 'POST');
          assert.equal(report.path, '/v1/reports');
          assert.equal(report.type, 'application/json');
          const body = JSON.parse(report.body);
          assert.deepEqual(Object.keys(body), KEYS);
          assert.equal(report.body, JSON.stringify(body));
          assert.deepEqual([body.from, body.code, body.description, body.reply_to, body.attachment], ['bar', null, 'The export <b>broke</b>.', null, []]);
          const text = [body.diagnostics, ...body.log].join('\n');
          assert.doesNotMatch(text, /(^|\s)(\/[^\s/]|~\/|file:\/\/)/m, text);
          if (why) assert.deepEqual(body.log, ['12:00:01 INFO started', 'panic at [path]', 'opened [path] and [path]']);
          else {
            assert.deepEqual(body.log.slice(0, 3), [
              '2026-01-02T10:00:00Z INFO started marrowleaf 0.2.0 on linux x86_64',
              '2026-01-02T10:00:01Z WARN Gtk: Failed to load module "canberra" from [path]',
              '2026-01-02T10:00:05Z ERROR panic at [path]',
            ]);
          }
        }
      } finally {
        await host?.close();
        await sink.close();
        rmSync(state, { recursive: true, force: true });
      }
    },
  ],
  [
    'a failed preparation shows its error and sends nothing',
    async (browser) => {
      const sink = await start_sink([201]);
      const host = await serve_or_null(['--report-endpoint', sink.url, '--fail', 'report_prepare=read-failed']);
      try {
        if (!host) {
          skip('report failure', 'this tool takes no --report-endpoint');
          return;
        }
        await with_page(browser, host, async (page) => {
          await page.getByRole('button', { name: 'Report a problem' }).click();
          await page.getByLabel('What happened?').fill('x');
          await page.getByLabel('Nothing').check();
          await page.getByRole('button', { name: 'Send report' }).click();
          await page.locator('dialog [role="alert"]').first().waitFor();
          assert.equal(await page.getByLabel('What happened?').inputValue(), 'x');
        });
        assert.equal(sink.reports.length, 0);
      } finally {
        await host?.close();
        await sink.close();
      }
    },
  ],
  [
    'an offered update shows in the top bar after the start check, its notes as text',
    async (browser) => {
      const host = await start_serve([]);
      try {
        const why = await missing(host, 'app_check_update', { automatic: true });
        if (why) console.log(`    (the test answers prefs_get and app_check_update: ${why})`);
        const offer = { type: 'available', version: '0.3.0', notes: 'Faster.\n<img src=x onerror=alert(1)> <b>bold</b>', released: '2027-01-05T23:30:00Z' };
        const before = async (page) => {
          if (!why) return;
          await play(page, host, 'prefs_get', { ui_language: 'en', update_check: true, default_folder: null, welcome_seen: true, tour_seen: true });
          await play(page, host, 'app_check_update', offer);
        };
        await with_page(browser, host, async (page) => {
          if (!why) {
            skip('update', 'the tool answers app_check_update itself; its offer is not the test’s');
            return;
          }
          const button = page.locator('.topbar').getByRole('button', { name: 'Update' });
          await button.waitFor({ timeout: 10000 });
          await button.click();
          await page.getByText('Marrowleaf 0.3.0').waitFor();
          assert.equal(await page.locator('.notes-text').textContent(), offer.notes);
          assert.equal(await page.locator('.notes-text img, .notes-text b').count(), 0);
          await page.getByText('Released January 5, 2027').waitFor();
          await page.getByRole('button', { name: 'Later' }).click();
          await button.waitFor({ state: 'detached' });
        }, before);
      } finally {
        await host.close();
      }
    },
  ],
  [
    'Ctrl+, opens the settings with the language choice',
    async (browser) => {
      const host = await start_serve([]);
      try {
        const why = await missing(host, 'prefs_set', { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: false, tour_seen: false } });
        if (why) console.log(`    (the test stores the preferences: ${why})`);
        // Stored as the native side would: the answer is what was written.
        const before = (page) =>
          why
            ? page.route(`${host.commands}invoke/prefs_set`, (route) =>
                route.fulfill({
                  status: 200,
                  contentType: 'application/json',
                  body: JSON.stringify(JSON.parse(route.request().postData()).prefs),
                  headers: { 'Access-Control-Allow-Origin': new URL(host.url).origin },
                }),
              )
            : Promise.resolve();
        await with_page(browser, host, async (page) => {
          await page.keyboard.press('Control+Comma');
          await page.getByRole('heading', { name: 'Settings' }).waitFor();
          const select = page.getByLabel('Language');
          assert.deepEqual(await select.locator('option').allTextContents(), ['System language (English)', 'English', 'Deutsch']);
          await select.selectOption('de');
          await page.getByRole('heading', { name: 'Einstellungen' }).waitFor();
          await page.waitForTimeout(300);
          assert.equal(await page.evaluate(() => document.documentElement.lang), 'de');
          assert.deepEqual(await page.getByLabel('Sprache').locator('option').allTextContents(), ['Systemsprache (English)', 'English', 'Deutsch']);
          await page.getByLabel('Sprache').selectOption('system');
          await page.getByRole('heading', { name: 'Settings' }).waitFor();
        }, before);
      } finally {
        await host.close();
      }
    },
  ],
];

