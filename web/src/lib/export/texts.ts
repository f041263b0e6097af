// The export stage's small texts: a job's progress, a saved file's size, the trim and the
// platform's name for "show the file".
import { translate } from '../i18n.svelte';
import type { JobEntry } from '../stores/jobs.svelte';

export type ExportFormat = 'pdf' | 'epub' | 'kindle';

export const STEPS: Readonly<Record<ExportFormat, readonly string[]>> = {
  pdf: ['typesetting', 'pdf', 'saving'],
  epub: ['epub', 'saving'],
  kindle: ['epub', 'saving'],
};

const STEP_KEYS: Readonly<Record<string, string>> = {
  typesetting: 'export.step.typesetting',
  pages: 'export.step.pages',
  pdf: 'export.step.pdf',
  checking: 'export.step.checking',
  epub: 'export.step.epub',
  saving: 'export.step.saving',
};

/** (position of the step + 1) ÷ (steps + 1); a step the format does not have counts as −1. */
export function progress_fraction(format: ExportFormat, entry: JobEntry | null | undefined): number {
  if (!entry) return 0;
  if (entry.end !== null) return 1;
  if (!entry.started) return 0;
  const steps = STEPS[format];
  const position = entry.step === null ? -1 : steps.indexOf(entry.step);
  return (position + 1) / (steps.length + 1);
}

export function progress_percent(fraction: number): number {
  return Math.round(fraction * 100);
}

const is_export = (job: JobEntry) => job.task !== null && job.task.startsWith('export-');

/** What a queued job waits for, among the jobs the tracker knows: an export queued before it
 *  (exports run in the order given), else the job that runs now (a preview or a check that was
 *  asked for first), else nothing known, only its turn. */
function waiting_text(entry: JobEntry, jobs: Iterable<JobEntry>): string {
  let running: JobEntry | null = null;
  for (const job of jobs) {
    if (job.job === entry.job || job.end !== null) continue;
    if (is_export(job) && job.job < entry.job) return translate('export.job.waiting');
    if (job.started) running = job;
  }
  if (running?.task === 'preview') return translate('export.job.waitingPreview');
  if (running?.task === 'preflight') return translate('export.job.waitingCheck');
  if (running !== null && is_export(running)) return translate('export.job.waiting');
  return translate('export.job.waitingTurn');
}

/** The progress line of a job; `jobs` (the tracker's) tell what a job not started waits for. */
export function progress_text(entry: JobEntry | null | undefined, jobs: Iterable<JobEntry> = []): string {
  if (!entry) return translate('export.job.starting');
  if (!entry.started) return waiting_text(entry, jobs);
  if (entry.step === null) return translate('export.job.starting');
  const key = STEP_KEYS[entry.step];
  return key ? translate(key) : translate('export.job.starting');
}

/** Decimal units: below 1,000,000 bytes in whole kilobytes (at least 1), else megabytes with one decimal. */
export function size_text(bytes: number): string {
  if (bytes < 1_000_000) return translate('export.size.kb', { size: Math.max(1, Math.round(bytes / 1000)) });
  const tenths = Math.round(bytes / 100_000);
  return translate('export.size.mb', { size: tenths / 10 });
}

function quarter_inches(mm: number): number | null {
  const quarters = (mm / 25.4) * 4;
  const whole = Math.round(quarters);
  return Math.abs(quarters - whole) <= 0.01 ? whole / 4 : null;
}

/** In inches when both sides are whole quarter inches, else in millimetres to 0.1. */
export function trim_text(width_mm: number, height_mm: number): string {
  const width = quarter_inches(width_mm);
  const height = quarter_inches(height_mm);
  if (width !== null && height !== null) return translate('export.target.trimInches', { width, height });
  const tenth = (mm: number) => Math.round(mm * 10) / 10;
  return translate('export.target.trimMm', { width: tenth(width_mm), height: tenth(height_mm) });
}

/** The last part of a path, split at either slash. */
export function file_name_of(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || path;
}

/** The folder a file stands in: its path without the name ("/" for a file at the top). */
export function folder_of(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut < 0) return path;
  return cut === 0 ? path.slice(0, 1) : path.slice(0, cut);
}

/** Codes of a reveal that say the file itself was not to be had; any other failure is the
 *  desktop's, which showed neither the file nor its folder. */
const FILE_FAILURES: ReadonlySet<string> = new Set(['not-found', 'permission-denied', 'read-failed']);

export function reveal_failed_for_file(code: string): boolean {
  return FILE_FAILURES.has(code);
}

export function reveal_key(user_agent: string): string {
  if (user_agent.includes('Macintosh') || user_agent.includes('Mac OS X')) return 'export.reveal.mac';
  if (user_agent.includes('Windows')) return 'export.reveal.windows';
  return 'export.reveal.linux';
}

export const RETAILER_KEYS: Readonly<Record<string, string>> = {
  kdp: 'export.retailer.kdp',
  'ingram-spark': 'export.retailer.ingramSpark',
  bod: 'export.retailer.bod',
  generic: 'export.retailer.generic',
};
