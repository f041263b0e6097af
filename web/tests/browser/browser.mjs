// Debian's Chromium driven by playwright-core (no browser download).
import { chromium } from 'playwright-core';
import { watch_activity } from './wait.mjs';

export function launch() {
  const args = ['--disable-gpu', '--disable-dev-shm-usage'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args, headless: true });
}

/** A page that records policy violations and console errors, and tells when it is at rest. */
export async function watched_page(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, ...options });
  await watch_activity(context);
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  return { context, page, problems };
}

/** A watched page whose preferred languages are those of `lang` ("en" or "de") before it loads. */
export async function language_page(browser, lang) {
  const tag = lang === 'de' ? 'de-DE' : 'en-GB';
  const watched = await watched_page(browser, { locale: tag });
  await watched.page.addInitScript((languages) => {
    Object.defineProperty(navigator, 'languages', { get: () => languages });
  }, [tag, lang]);
  return watched;
}
