// The problem report's form, which outlives its sheet until a report is sent, and the sending.
import { ApiError } from '../api';
import * as commands from '../commands';
import { get_host } from '../host';
import { LocaleState } from '../i18n.svelte';
import { report_body, send_report, type ReportData, type ReportOrigin, type SendOutcome } from './body';

/** Where reports go unless the host names another address for this run. */
export const REPORT_ENDPOINT = 'https://reports.marrowleaf.app/v1/reports';

/** The address reports go to, or null when the host says its build has none (an empty
 *  address or null), so that nothing offers a send that cannot succeed. */
export function report_endpoint(): string | null {
  const host = get_host() as { report_endpoint?: unknown } | null;
  const named = host?.report_endpoint;
  if (named === null || named === '') return null;
  return typeof named === 'string' ? named : REPORT_ENDPOINT;
}

export function reports_sent(): boolean {
  return report_endpoint() !== null;
}

export type AttachChoice = 'nothing' | 'scrambled';

class ReportFormClass {
  from = $state<ReportOrigin>('menu');
  code = $state<string | null>(null);
  description = $state('');
  replyTo = $state('');
  attach = $state<AttachChoice | null>(null);

  clear(): void {
    this.description = '';
    this.replyTo = '';
    this.attach = null;
  }
}

export const ReportForm = new ReportFormClass();

class ReportSheetStateClass {
  sending = $state(false);
  outcome = $state<SendOutcome | null>(null);
  error = $state.raw<ApiError | null>(null);
  noCopy = $state<string | null>(null);
  /** Whether the report last sent carried a copy of the manuscript: a refusal as too large then
   *  speaks of the copy, else of the report itself. */
  carriedCopy = $state(false);

  // A new or cleared form has no choice made: what goes along is the author's to say, even with
  // one choice offered.
  readonly canSend: boolean = $derived(ReportForm.description.trim() !== '' && ReportForm.attach !== null && !this.sending);

  reset(): void {
    this.outcome = null;
    this.error = null;
    this.noCopy = null;
    this.carriedCopy = false;
  }

  /** The alert of an outcome that keeps the form, or null. */
  get alert(): string | null {
    if (this.outcome === 'failed') return 'report.failed';
    if (this.outcome === 'too-large') return this.carriedCopy ? 'report.tooLarge' : 'report.tooLargeNoCopy';
    return null;
  }
}

export const ReportSheetState = new ReportSheetStateClass();

export async function send(fetcher?: typeof fetch): Promise<void> {
  const state = ReportSheetState;
  const endpoint = report_endpoint();
  if (!state.canSend || endpoint === null) return;
  state.sending = true;
  state.outcome = null;
  state.error = null;
  try {
    let data: ReportData;
    try {
      data = (await commands.report_prepare(ReportForm.attach === 'scrambled')) as unknown as ReportData;
    } catch (thrown) {
      state.error = ApiError.from(thrown);
      return;
    }
    const attachment = data.attachment;
    if (attachment && attachment.type !== 'ready') {
      state.noCopy = attachment.type;
      ReportForm.attach = null;
      return;
    }
    const body = report_body(data, {
      locale: LocaleState.locale,
      from: ReportForm.from,
      code: ReportForm.code,
      description: ReportForm.description,
      replyTo: ReportForm.replyTo,
    });
    state.carriedCopy = attachment?.type === 'ready' && attachment.files.length > 0;
    const outcome = await send_report(endpoint, body, fetcher);
    if (outcome === 'sent') ReportForm.clear();
    state.outcome = outcome;
  } finally {
    state.sending = false;
  }
}
