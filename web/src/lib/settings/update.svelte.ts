// Looking for, downloading and installing a new version of the application.
import { ApiError } from '../api';
import * as commands from '../commands';
import { get_host, type Unlisten } from '../host';
import { ViewState } from '../stores/view.svelte';
import type { UpdateCheck } from '../types';

export type UpdatePhase = 'idle' | 'checking' | 'downloading' | 'ready' | 'installing';

export interface UpdateOffer {
  type: 'available';
  version: string;
  notes: string;
  released: string | null;
}

/** The download's progress from an "update" event: received ÷ total up to 1, else unknown. */
export function download_fraction(payload: unknown): number | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { received, total } = payload as Record<string, unknown>;
  if (typeof received !== 'number' || typeof total !== 'number' || total === 0 || !Number.isFinite(total)) return null;
  return Math.min(received / total, 1);
}

function offer_of(result: UpdateCheck | null): UpdateOffer | null {
  if (result?.type !== 'available' || typeof result.version !== 'string') return null;
  return {
    type: 'available',
    version: result.version,
    notes: typeof result.notes === 'string' ? result.notes : '',
    released: typeof result.released === 'string' ? result.released : null,
  };
}

class UpdateStoreClass {
  phase = $state<UpdatePhase>('idle');
  result = $state.raw<UpdateCheck | null>(null);
  error = $state.raw<ApiError | null>(null);
  fraction = $state<number | null>(null);
  dismissed = $state<string | null>(null);
  #started = false;

  readonly offer: UpdateOffer | null = $derived(offer_of(this.result));
  readonly pending: boolean = $derived(this.offer !== null && this.offer.version !== this.dismissed);

  async #check(automatic: boolean): Promise<boolean> {
    if (this.phase !== 'idle') return false;
    this.phase = 'checking';
    this.error = null;
    try {
      this.result = await commands.app_check_update(automatic);
      return true;
    } catch (thrown) {
      // The check by itself at start stays silent when it fails.
      if (!automatic) this.error = ApiError.from(thrown);
      return false;
    } finally {
      this.phase = 'idle';
    }
  }

  /** The one automatic check of this page's life (the frame calls it a while after the
   *  preferences are read with update checks on); nothing outside the desktop shell. */
  startCheck(): Promise<void> {
    if (this.#started || get_host() === null) return Promise.resolve();
    this.#started = true;
    return this.#check(true).then(() => undefined);
  }

  async checkNow(): Promise<void> {
    if (this.phase !== 'idle') return;
    await this.#check(false);
    if (this.offer) {
      this.dismissed = null;
      ViewState.sheet = 'update';
    }
  }

  later(): void {
    this.dismissed = this.offer?.version ?? null;
    if (ViewState.sheet === 'update') ViewState.sheet = null;
  }

  /** Downloads (unless that is done already), lets the book be closed, then installs.
   *  `close_book` settles unsaved changes and answers false when the author cancelled. */
  async install(close_book: () => Promise<boolean>): Promise<void> {
    if (!this.offer || (this.phase !== 'idle' && this.phase !== 'ready')) return;
    this.error = null;
    try {
      if (this.phase === 'idle') {
        this.phase = 'downloading';
        this.fraction = null;
        const host = get_host();
        let unlisten: Unlisten | null = null;
        try {
          if (host) unlisten = await host.listen('update', (payload) => (this.fraction = download_fraction(payload)));
          await commands.app_download_update();
        } finally {
          unlisten?.();
        }
        this.phase = 'ready';
      }
      if (!(await close_book())) return;
      this.phase = 'installing';
      await commands.app_install_update();
      this.phase = 'idle';
    } catch (thrown) {
      this.error = ApiError.from(thrown);
      this.phase = 'idle';
    }
  }

  /** Back to the start of a page's life (tests). */
  reset(): void {
    this.phase = 'idle';
    this.result = null;
    this.error = null;
    this.fraction = null;
    this.dismissed = null;
    this.#started = false;
  }
}

export const UpdateStore = new UpdateStoreClass();
