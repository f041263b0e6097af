// A picture file's line: pixel size, format and size in KB or MB.
import type { AssetInfo } from '../../lib/types';

const FORMATS: Readonly<Record<string, string>> = {
  'image/jpeg': 'JPEG',
  'image/png': 'PNG',
  'image/gif': 'GIF',
  'image/webp': 'WebP',
  'image/svg+xml': 'SVG',
};

export function picture_format(media_type: string): string {
  return FORMATS[media_type] ?? media_type;
}

export function picture_size_text(bytes: number, locale: string): string {
  if (bytes < 1_000_000) {
    return `${new Intl.NumberFormat(locale).format(Math.max(1, Math.round(bytes / 1000)))} KB`;
  }
  return `${new Intl.NumberFormat(locale, { maximumFractionDigits: 1 }).format(bytes / 1_000_000)} MB`;
}

export interface InfoText {
  key: 'picture.info' | 'picture.infoVector';
  params: Record<string, string | number>;
}

export function picture_info_parts(info: AssetInfo, locale: string): InfoText {
  const format = picture_format(info.media_type);
  const size = picture_size_text(info.bytes, locale);
  if (typeof info.width_px === 'number' && typeof info.height_px === 'number') {
    return { key: 'picture.info', params: { width: info.width_px, height: info.height_px, format, size } };
  }
  return { key: 'picture.infoVector', params: { format, size } };
}
