// What the frame asks of sheets built elsewhere: the report sheet's origin, and whether an
// update offer waits (shown as the top bar's update button).
import { ViewState } from '../stores/view.svelte';

export type ReportOrigin = 'bar' | 'menu' | 'import' | string;

class ReportRequestClass {
  /** Where the report sheet was opened from, and the error code that led there, if any. */
  origin = $state<ReportOrigin>('bar');
  code = $state<string | null>(null);
}

export const ReportRequest = new ReportRequestClass();

/** Opens the report sheet for that origin (and error code). */
export function open_report(origin: ReportOrigin, code: string | null = null): void {
  ReportRequest.origin = origin;
  ReportRequest.code = code;
  ViewState.sheet = 'report';
}

class UpdateOfferClass {
  /** Set by the update screens while an offered update waits for the author. */
  pending = $state(false);
}

export const UpdateOffer = new UpdateOfferClass();
