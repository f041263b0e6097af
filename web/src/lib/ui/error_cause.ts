// The native side's own sentence about a failure, where it says more than the interface's
// text for the code: the cause of an import that found no text, an operating system's reason,
// a refused change. Shown beside the translated text, never instead of it.

/** Codes whose native sentence never says more than the interface's text for them. */
const SAID_BY_CODE: ReadonlySet<string> = new Set([
  'no-project',
  'no-path',
  'unsupported-file',
  'not-found',
  'permission-denied',
  'not-utf8',
  'nothing-to-undo',
  'nothing-to-redo',
  'no-such-section',
  'page-not-cached',
  'no-cover',
  'no-such-image',
  'no-autosave',
  'update-download-failed',
  'update-signature',
  'update-install-failed',
]);

/** Native sentences of codes that may carry a cause, when they carry none. */
const PLAIN: ReadonlySet<string> = new Set(['could not import the manuscript: the file is empty']);

/** The native message to show under the interface's text, or null. */
export function error_cause(code: string, message: string | null | undefined): string | null {
  const text = (message ?? '').trim();
  if (text === '' || SAID_BY_CODE.has(code) || PLAIN.has(text)) return null;
  return text;
}
