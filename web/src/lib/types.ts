// The JSON shapes read from and sent to the native side. Keys keep the native snake_case.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface ProjectStatus {
  path: string | null;
  file_name: string | null;
  revision: number;
  dirty: boolean;
  can_undo: boolean;
  can_redo: boolean;
}

export interface Changes {
  metadata: boolean;
  style: boolean;
  target: boolean;
  outline: boolean;
  sections: number[];
}

export interface EditResponse {
  status: ProjectStatus;
  changes: Changes;
}

export interface AssetInfo {
  asset: string;
  media_type: string;
  width_px: number | null;
  height_px: number | null;
  dpi: number | null;
  bytes: number;
}

export interface ImageResponse extends EditResponse {
  image: AssetInfo;
}

export interface Credit {
  role: string;
  name: string;
}

export interface Metadata {
  title?: string;
  subtitle?: string;
  authors?: string[];
  lang?: string;
  series?: { name: string; number?: number };
  publisher?: string;
  isbn_print?: string;
  isbn_ebook?: string;
  copyright?: string;
  edition?: string;
  cover?: string;
  imprint?: {
    address?: string;
    contact?: string;
    printer?: string;
    credits?: Credit[];
    rights?: string;
    notice?: string;
  };
}

export type Numbering = { type: 'auto' } | { type: 'none' } | { type: 'explicit'; value: number };

export interface OutlineEntry {
  id: number;
  kind: string;
  title: string | null;
  numbering: Numbering;
  number: number | null;
  has_epigraph: boolean;
  has_design: boolean;
  design_names: string[];
  kind_key: string;
  blocks: number;
  words: number;
  /** The words of its epigraph, which `words` leaves out (absent from older hosts). */
  epigraph_words?: number;
}

export interface TrimSize {
  width_mm: number;
  height_mm: number;
}

export interface StyleSettings {
  theme: string;
  trim: TrimSize;
  params: Record<string, Json>;
  kinds?: Record<string, Record<string, Json>>;
}

export type Retailer = 'kdp' | 'ingram-spark' | 'bod' | 'generic';

export interface Settings {
  style: StyleSettings;
  target: { retailer: Retailer | null; bleed: boolean };
  warnings: { kind: string; [key: string]: Json }[];
}

export interface SettingsChange {
  theme?: string;
  trim?: TrimSize;
  target?: { retailer: Retailer | null; bleed: boolean };
  params?: Record<string, Json>;
}

export interface SettingsResponse {
  status: ProjectStatus;
  settings: Settings;
}

export interface ImportWarning {
  kind: string;
  location: number;
  section?: number;
  message: string;
  detail?: { kind: string; [key: string]: Json };
}

export interface OpenResponse {
  status: ProjectStatus;
  autosave_found: boolean;
  saved_at: string | null;
  autosaved_at: string | null;
}

export interface ImportResponse {
  status: ProjectStatus;
  warnings: ImportWarning[];
}

export interface Prefs {
  ui_language: string | null;
  update_check: boolean;
  default_folder: string | null;
  welcome_seen: boolean;
  tour_seen: boolean;
}

export interface RecentItem {
  path: string;
  file_name: string;
  title: string;
  opened_at: string;
  unsaved: boolean;
}

export interface RecoveryItem {
  id: string;
  title: string;
  authors: string[];
  words: number;
  autosaved_at: string | null;
}

export interface BlockRef {
  section: number;
  block: number;
}

export type Op = { type: string; [key: string]: Json | BlockRef };

export interface FindingLike {
  severity: 'info' | 'warning' | 'error';
  code: string;
  message: string;
  [key: string]: Json;
}

export interface CoverResponse {
  revision: number;
  cover: {
    asset: string;
    media_type: string;
    width_px: number | null;
    height_px: number | null;
    bytes: number;
  } | null;
  findings: FindingLike[];
}

export type JobTask = 'preview' | 'preflight' | 'export-pdf' | 'export-epub';

export interface JobFailure {
  kind: 'render' | 'request' | 'epub' | 'write' | 'internal';
  code: string;
  message: string;
  has_log: boolean;
}

export type JobEvent =
  | { kind: 'queued'; job: number; task: JobTask | Json }
  | { kind: 'started'; job: number; task: JobTask | Json }
  | { kind: 'progress'; job: number; step: string }
  | { kind: 'rendered'; job: number; [key: string]: Json }
  | { kind: 'page'; job: number; doc: string; index: number; scale: number; width: number; height: number }
  | { kind: 'preflight'; job: number; page_count: number; print: FindingLike[]; epub: FindingLike[] }
  | { kind: 'exported'; job: number; path: string; bytes: number }
  | { kind: 'done'; job: number }
  | { kind: 'failed'; job: number; error: JobFailure }
  | { kind: 'skipped'; job: number; reason: string };

export type UpdateCheck = { type: string; [key: string]: Json };
