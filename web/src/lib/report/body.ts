// The problem report as it is sent: one compact JSON object with its keys in a fixed order, and
// the paths taken out of the log and diagnostics, since the report promises no file names.

export type ReportOrigin = 'menu' | 'bar' | 'import' | 'export';

export interface ReportFile {
  name: string;
  data: string;
}

export type ReportAttachment = { type: 'ready'; files: ReportFile[] } | { type: 'no-manuscript' | 'unreadable' | 'not-shown' };

/** What `report_prepare` answers. */
export interface ReportData {
  version: string;
  os: string;
  arch: string;
  diagnostics: string;
  log: string[];
  attachment: ReportAttachment | null;
}

export interface ReportFields {
  locale: string;
  from: ReportOrigin;
  code: string | null;
  description: string;
  replyTo: string;
}

// A path starts a word (or follows a quote, bracket, "=" or ","), so that "and/or" or "1/2" stay.
const START = String.raw`(^|[\s"'(\[{<=,;])`;
const BODY = String.raw`[^\s"'()\[\]{}<>,;]*`;
const PATH = new RegExp(
  [
    String.raw`(file:\/\/${BODY})`, // a file URL anywhere
    String.raw`${START}(~[\/\\]${BODY}|~(?=[\s]|$))`, // below the home folder
    String.raw`${START}(\/[^\s"'()\[\]{}<>,;\/]${BODY})`, // an absolute path
    String.raw`${START}([A-Za-z]:[\\\/]${BODY}|\\\\[^\s"'()\[\]{}<>,;\\]${BODY})`, // a drive or a network share
  ].join('|'),
  'gi',
);

/** The text with every absolute path, home-relative path and file URL replaced by "[path]". */
export function strip_paths(text: string): string {
  return text.replace(PATH, (_whole, url, home_start, home, abs_start, abs, win_start) => {
    if (url !== undefined) return '[path]';
    const start = home !== undefined ? home_start : abs !== undefined ? abs_start : win_start;
    return `${start ?? ''}[path]`;
  });
}

/** The body to send, in its key order, with `attachment` last. */
export function report_body(data: ReportData, fields: ReportFields): string {
  const reply = fields.replyTo.trim();
  return JSON.stringify({
    version: data.version,
    os: data.os,
    arch: data.arch,
    locale: fields.locale,
    from: fields.from,
    code: fields.code,
    description: fields.description.trim(),
    reply_to: reply === '' ? null : reply,
    diagnostics: strip_paths(String(data.diagnostics ?? '')),
    log: (Array.isArray(data.log) ? data.log : []).map((line) => strip_paths(String(line))),
    attachment: data.attachment?.type === 'ready' ? data.attachment.files.map((f) => ({ name: f.name, data: f.data })) : [],
  });
}

export type SendOutcome = 'sent' | 'too-large' | 'failed';

export const SEND_TIMEOUT_MS = 60_000;

/** POSTs the body; a request that cannot complete within the time, or any answer outside
 *  2xx but 413, is a failure. */
export async function send_report(endpoint: string, body: string, fetcher: typeof fetch = fetch): Promise<SendOutcome> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), SEND_TIMEOUT_MS);
  try {
    const answer = await fetcher(endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
      signal: abort.signal,
    });
    if (answer.status === 413) return 'too-large';
    return answer.status >= 200 && answer.status <= 299 ? 'sent' : 'failed';
  } catch {
    return 'failed';
  } finally {
    clearTimeout(timer);
  }
}
