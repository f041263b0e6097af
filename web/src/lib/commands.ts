// One wrapper per native command: the argument names as the native side reads them, and the
// answer's shape.
import { ApiError, decode_page, invoke_command, type RgbaImage } from './api';
import type {
  AssetInfo,
  BlockRef,
  CoverResponse,
  EditResponse,
  FindingLike,
  ImageResponse,
  ImportResponse,
  Json,
  Metadata,
  OpenResponse,
  Op,
  OutlineEntry,
  Prefs,
  ProjectStatus,
  RecentItem,
  RecoveryItem,
  Settings,
  SettingsChange,
  SettingsResponse,
  UpdateCheck,
} from './types';

export const project_status = () => invoke_command<ProjectStatus | null>('project_status');
export const project_open = (path: string) => invoke_command<OpenResponse>('project_open', { path });
export const project_save = () => invoke_command<ProjectStatus>('project_save');
export const project_save_as = (path: string) => invoke_command<ProjectStatus>('project_save_as', { path });
export const project_close = () => invoke_command<null>('project_close');
export const import_manuscript = (path: string) => invoke_command<ImportResponse>('import_manuscript', { path });
export const sample_open = (language: 'en' | 'de') => invoke_command<ImportResponse>('sample_open', { language });

export const metadata_get = () => invoke_command<{ revision: number; metadata: Metadata }>('metadata_get');
export const outline_get = () => invoke_command<{ revision: number; sections: OutlineEntry[] }>('outline_get');
export const settings_get = () => invoke_command<Settings>('settings_get');
export const settings_set = (change: SettingsChange) => invoke_command<SettingsResponse>('settings_set', { change });

export const book_apply = (ops: Op[]) => invoke_command<EditResponse>('book_apply', { ops });
export const undo = () => invoke_command<EditResponse>('undo');
export const redo = () => invoke_command<EditResponse>('redo');
export const image_insert = (at: BlockRef, path: string) => invoke_command<ImageResponse>('image_insert', { at, path });
export const image_replace = (at: BlockRef, path: string) => invoke_command<ImageResponse>('image_replace', { at, path });
export const section_get = (index: number) =>
  invoke_command<{ revision: number; id: number; section: { [key: string]: Json } }>('section_get', { index });

export const theme_list = () => invoke_command<Json[]>('theme_list');
export const design_presets = () => invoke_command<{ [key: string]: Json }>('design_presets');
export const param_image_set = (name: string, path: string) =>
  invoke_command<ImageResponse>('param_image_set', { name, path });
export const list_picture_add = (param: string, path: string, name: string | null) =>
  invoke_command<ImageResponse>('list_picture_add', { param, path, name });
export const list_entry_rename = (param: string, from: string, to: string) =>
  invoke_command<EditResponse>('list_entry_rename', { param, from, to });

export const asset_image = (id: string) => invoke_command<ArrayBuffer>('asset_image', { id });
export const asset_info = (id: string) => invoke_command<AssetInfo>('asset_info', { id });

export const preview_render = (pages: number[], scale: number) =>
  invoke_command<number>('preview_render', { pages, scale });

export interface RenderedPage {
  doc: string;
  index: number;
  scale: number;
  image: RgbaImage;
}

export async function preview_page(doc: string, index: number, scale: number): Promise<RenderedPage> {
  const bytes = await invoke_command<ArrayBuffer>('preview_page', { doc, index, scale });
  const image = decode_page(bytes);
  if (image instanceof ApiError) throw image;
  return { doc, index, scale, image };
}

export const preflight = () => invoke_command<number>('preflight');
export const export_pdf = (path: string) => invoke_command<number>('export_pdf', { path });
export const export_epub = (path: string, kindle: boolean) => invoke_command<number>('export_epub', { path, kindle });

export const metadata_check = (metadata: Metadata) => invoke_command<FindingLike[]>('metadata_check', { metadata });
export const cover_get = () => invoke_command<CoverResponse>('cover_get');
export const cover_image = () => invoke_command<ArrayBuffer>('cover_image');
export const cover_set = (path: string) => invoke_command<EditResponse>('cover_set', { path });
export const cover_remove = () => invoke_command<EditResponse>('cover_remove');

export const prefs_get = () => invoke_command<Prefs>('prefs_get');
export const prefs_set = (prefs: Prefs) => invoke_command<Prefs>('prefs_set', { prefs });
export const recent_list = () => invoke_command<RecentItem[]>('recent_list');
export const recent_clear = () => invoke_command<null>('recent_clear');

export const autosave_recover = () => invoke_command<ProjectStatus>('autosave_recover');
export const autosave_discard = () => invoke_command<ProjectStatus>('autosave_discard');
export const recovery_list = () => invoke_command<RecoveryItem[]>('recovery_list');
export const recovery_open = (id: string) => invoke_command<ProjectStatus>('recovery_open', { id });
export const recovery_discard = (id: string) => invoke_command<null>('recovery_discard', { id });

export const app_take_opens = () => invoke_command<string[]>('app_take_opens');
export const app_quit = () => invoke_command<unknown>('app_quit');
export const app_quit_listen = (listening: boolean) => invoke_command<unknown>('app_quit_listen', { listening });
export const app_quit_answer = (proceed: boolean) => invoke_command<unknown>('app_quit_answer', { proceed });
export const app_check_update = (automatic: boolean) => invoke_command<UpdateCheck>('app_check_update', { automatic });
export const app_download_update = () => invoke_command<unknown>('app_download_update');
export const app_install_update = () => invoke_command<unknown>('app_install_update');
export const diagnostics_get = (source: boolean) =>
  invoke_command<{ text: string; has_render_log: boolean }>('diagnostics_get', { source });
export const report_prepare = (scrambled: boolean) => invoke_command<{ [key: string]: Json }>('report_prepare', { scrambled });
