// The open book as the interface knows it: status, metadata, outline and design settings, kept
// in step with the native side. Answers may arrive in any order, so status, metadata and outline
// are never replaced by those of an older revision, and settings never by an overtaken read.
import { ApiError } from '../api';
import * as commands from '../commands';
import type {
  BlockRef,
  EditResponse,
  ImageResponse,
  ImportResponse,
  ImportWarning,
  Metadata,
  OpenResponse,
  Op,
  OutlineEntry,
  ProjectStatus,
  Settings,
  SettingsChange,
  SettingsResponse,
} from '../types';

const reset_hooks = new Set<() => void>();

/** Runs `reset` whenever a book is loaded, replaced or closed (the preview drops its pages). */
export function on_book_reset(reset: () => void): () => void {
  reset_hooks.add(reset);
  return () => {
    reset_hooks.delete(reset);
  };
}

class ProjectStoreClass {
  status = $state.raw<ProjectStatus | null>(null);
  metadata = $state.raw<Metadata | null>(null);
  outline = $state.raw<readonly OutlineEntry[]>([]);
  settings = $state.raw<Settings | null>(null);
  warnings = $state.raw<readonly ImportWarning[]>([]);
  busy = $state(false);
  error = $state.raw<ApiError | null>(null);
  bleedNotice = $state(false);
  book = $state(0);

  readonly title: string | null = $derived(
    this.metadata?.title ? this.metadata.title : (this.status?.file_name ?? null),
  );

  #metadataMark = -Infinity;
  #outlineMark = -Infinity;
  #settingsAsked = 0;
  #settingsTaken = 0;
  #running = 0;

  async #guard<T>(operation: () => Promise<T>): Promise<T | undefined> {
    this.#running += 1;
    this.busy = true;
    this.error = null;
    try {
      return await operation();
    } catch (thrown) {
      this.error = ApiError.from(thrown);
      return undefined;
    } finally {
      this.#running -= 1;
      this.busy = this.#running > 0;
    }
  }

  /** Reads the design settings, numbered so that an overtaken answer is dropped. */
  async #readSettings(): Promise<{ seq: number; settings: Settings }> {
    const seq = ++this.#settingsAsked;
    return { seq, settings: await commands.settings_get() };
  }

  #takeSettings(seq: number, settings: Settings): void {
    if (seq <= this.#settingsTaken) return;
    this.#settingsTaken = seq;
    this.settings = settings;
  }

  async #loadBook(status: ProjectStatus | null, warnings: readonly ImportWarning[] = []): Promise<void> {
    for (const reset of reset_hooks) reset();
    this.book += 1;
    this.bleedNotice = false;
    this.warnings = warnings;
    if (status === null) {
      this.#clearBook(null);
      return;
    }
    let answers;
    try {
      answers = await Promise.all([commands.metadata_get(), commands.outline_get(), this.#readSettings()]);
    } catch (thrown) {
      // The native side holds the new book already: show none of the old one beside it.
      this.#clearBook(status);
      throw thrown;
    }
    const [metadata, outline, settings] = answers;
    this.status = status;
    this.metadata = metadata.metadata;
    this.outline = outline.sections;
    this.#settingsTaken = settings.seq;
    this.settings = settings.settings;
    this.#metadataMark = metadata.revision;
    this.#outlineMark = outline.revision;
  }

  #clearBook(status: ProjectStatus | null): void {
    this.status = status;
    this.metadata = null;
    this.outline = [];
    this.settings = null;
    this.#metadataMark = -Infinity;
    this.#outlineMark = -Infinity;
    this.#settingsTaken = this.#settingsAsked;
  }

  async #handleChange<A extends EditResponse>(answer: A, bleedNotice: boolean): Promise<EditResponse> {
    const { status, changes } = answer;
    if (this.status === null || status.revision >= this.status.revision) this.status = status;
    const reads: Promise<void>[] = [];
    if (changes.metadata) {
      reads.push(
        commands.metadata_get().then((m) => {
          if (m.revision >= this.#metadataMark) {
            this.#metadataMark = m.revision;
            this.metadata = m.metadata;
          }
        }),
      );
    }
    if (changes.outline || (changes.sections?.length ?? 0) > 0) {
      reads.push(
        commands.outline_get().then((o) => {
          if (o.revision >= this.#outlineMark) {
            this.#outlineMark = o.revision;
            this.outline = o.sections;
          }
        }),
      );
    }
    if (changes.style || changes.target) {
      reads.push(this.#readSettings().then(({ seq, settings }) => this.#takeSettings(seq, settings)));
    }
    await Promise.all(reads);
    if (changes.target) this.bleedNotice = bleedNotice;
    return { status, changes };
  }

  load(): Promise<true | undefined> {
    return this.#guard(async () => {
      await this.#loadBook(await commands.project_status());
      return true as const;
    });
  }

  open(path: string): Promise<OpenResponse | undefined> {
    return this.#guard(async () => {
      const answer = await commands.project_open(path);
      await this.#loadBook(answer.status);
      return answer;
    });
  }

  importManuscript(path: string): Promise<ImportResponse | undefined> {
    return this.#guard(async () => {
      const answer = await commands.import_manuscript(path);
      await this.#loadBook(answer.status, answer.warnings);
      return answer;
    });
  }

  sampleOpen(language: 'en' | 'de'): Promise<ImportResponse | undefined> {
    return this.#guard(async () => {
      const answer = await commands.sample_open(language);
      await this.#loadBook(answer.status, answer.warnings);
      return answer;
    });
  }

  recover(): Promise<ProjectStatus | undefined> {
    return this.#guard(async () => {
      const status = await commands.autosave_recover();
      await this.#loadBook(status);
      return status;
    });
  }

  openRecovery(id: string): Promise<ProjectStatus | undefined> {
    return this.#guard(async () => {
      const status = await commands.recovery_open(id);
      await this.#loadBook(status);
      return status;
    });
  }

  discardAutosave(): Promise<ProjectStatus | undefined> {
    return this.#guard(async () => (this.status = await commands.autosave_discard()));
  }

  save(): Promise<ProjectStatus | undefined> {
    return this.#guard(async () => (this.status = await commands.project_save()));
  }

  saveAs(path: string): Promise<ProjectStatus | undefined> {
    return this.#guard(async () => (this.status = await commands.project_save_as(path)));
  }

  close(): Promise<true | undefined> {
    return this.#guard(async () => {
      await commands.project_close();
      await this.#loadBook(null);
      return true as const;
    });
  }

  apply(ops: Op[]): Promise<EditResponse | undefined> {
    return this.#guard(async () => this.#handleChange(await commands.book_apply(ops), true));
  }

  insertImage(at: BlockRef, path: string): Promise<ImageResponse | undefined> {
    return this.#guard(async () => {
      const answer = await commands.image_insert(at, path);
      await this.#handleChange(answer, true);
      return answer;
    });
  }

  replaceImage(at: BlockRef, path: string): Promise<ImageResponse | undefined> {
    return this.#guard(async () => {
      const answer = await commands.image_replace(at, path);
      await this.#handleChange(answer, true);
      return answer;
    });
  }

  undo(): Promise<EditResponse | undefined> {
    return this.#guard(async () => this.#handleChange(await commands.undo(), false));
  }

  redo(): Promise<EditResponse | undefined> {
    return this.#guard(async () => this.#handleChange(await commands.redo(), false));
  }

  /** Handles another caller's answer as a change; its failures reach that caller. */
  changed(answer: EditResponse | ImageResponse): Promise<EditResponse> {
    return this.#handleChange(answer, false);
  }

  setSettings(change: SettingsChange): Promise<SettingsResponse | undefined> {
    return this.#guard(async () => {
      const seq = ++this.#settingsAsked;
      const answer = await commands.settings_set(change);
      this.status = answer.status;
      this.#takeSettings(seq, answer.settings);
      return answer;
    });
  }

  dismissBleedNotice(): void {
    this.bleedNotice = false;
  }
}

export const ProjectStore = new ProjectStoreClass();
