// The diagnostics panel of the settings sheet: shown or not, with or without the kept sources,
// the last text loaded and whether copying it worked.
import { ApiError } from '../api';
import * as commands from '../commands';

export interface DiagnosticsAnswer {
  text: string;
  has_render_log: boolean;
}

class DiagnosticsStateClass {
  shown = $state(false);
  includeSource = $state(false);
  answer = $state.raw<DiagnosticsAnswer | null>(null);
  error = $state.raw<ApiError | null>(null);
  copy = $state<'yes' | 'failed' | null>(null);
  #asked = 0;

  async load(): Promise<void> {
    this.copy = null;
    const seq = ++this.#asked;
    try {
      const answer = await commands.diagnostics_get(this.includeSource);
      if (seq !== this.#asked) return;
      this.answer = answer;
      this.error = null;
    } catch (thrown) {
      if (seq === this.#asked) this.error = ApiError.from(thrown);
    }
  }

  async toggle(): Promise<void> {
    this.shown = !this.shown;
    if (this.shown) await this.load();
  }

  async setIncludeSource(on: boolean): Promise<void> {
    this.includeSource = on;
    await this.load();
  }

  /** Writes the text to the clipboard; when refused, `select` marks it for the keyboard. */
  async copyText(write: (text: string) => Promise<void>, select: () => void): Promise<void> {
    if (!this.answer) return;
    try {
      await write(this.answer.text);
      this.copy = 'yes';
    } catch {
      select();
      this.copy = 'failed';
    }
  }

  /** The sheet closed: the panel starts hidden and empty next time; a load error stays. */
  reset(): void {
    this.shown = false;
    this.includeSource = false;
    this.answer = null;
    this.copy = null;
    this.#asked += 1;
  }
}

export const DiagnosticsState = new DiagnosticsStateClass();
