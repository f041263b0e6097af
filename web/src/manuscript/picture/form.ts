// The picture panel's working copy of one image block, its width limits and the verdict on how
// sharply the picture prints.
import type { Json, Op } from '../../lib/types';
import { runs_key, runs_text, type Run } from '../text/markup';

export const PLACEMENTS = ['inline', 'beside', 'page', 'bleed'] as const;
export const SIDES = ['outside', 'inside', 'left', 'right'] as const;
export const NAMED_SIZES = [
  ['small', 33],
  ['medium', 50],
  ['large', 75],
  ['full', 100],
] as const;
export const ALT_LIMIT = 140;

export type Placement = (typeof PLACEMENTS)[number];
export type Side = (typeof SIDES)[number];

export interface PictureForm {
  width: number | null;
  placement: string;
  side: string;
  alt: string;
  caption: Run[] | null;
  captionText: string;
}

export function form_of(block: { [key: string]: Json }): PictureForm {
  const caption = Array.isArray(block.caption) && block.caption.length > 0 ? (block.caption as unknown as Run[]) : null;
  return {
    width: typeof block.width === 'number' ? block.width : null,
    placement: typeof block.placement === 'string' ? block.placement : 'inline',
    side: typeof block.side === 'string' ? block.side : 'outside',
    alt: typeof block.alt === 'string' ? block.alt : '',
    caption,
    captionText: caption === null ? '' : runs_text(caption),
  };
}

export function forms_equal(a: PictureForm, b: PictureForm): boolean {
  return (
    a.width === b.width &&
    a.placement === b.placement &&
    a.side === b.side &&
    a.alt === b.alt &&
    runs_key(a.caption ?? []) === runs_key(b.caption ?? [])
  );
}

export function width_range(placement: string): [number, number] {
  return placement === 'beside' ? [25, 50] : [10, 100];
}

export function clamp_width(width: number | null, placement: string): number | null {
  if (width === null) return null;
  const [min, max] = width_range(placement);
  return Math.max(min, Math.min(max, Math.round(width)));
}

/** The caption a typed text gives: one text run, or none for an empty field. */
export function typed_caption(text: string): Run[] | null {
  return text === '' ? null : [{ type: 'text', text }];
}

/** The caption holds marks, links, footnotes or line breaks that typing here would drop. */
export function caption_formatted(caption: Run[] | null): boolean {
  return (caption ?? []).some((run) => run.type !== 'text');
}

export function set_image_op(at: { section: number; block: number }, f: PictureForm): Op {
  return {
    type: 'set-image',
    at,
    width: f.width,
    placement: f.placement,
    side: f.side,
    alt: f.alt,
    caption: f.caption as unknown as Json,
  };
}

/** `cover`: a full-bleed picture that prints soft, scaled to cover the page `width` mm wide. */
export type Verdict =
  | { kind: 'vector' }
  | { kind: 'sharp'; dpi: number }
  | { kind: 'soft'; dpi: number; px: number }
  | { kind: 'cover'; dpi: number; px: number; width: number };

export interface PlacedPicture {
  dpi: number | null;
  needed_px: number | null;
  /** Placed full bleed: scaled to cover the page and cut at its edges. */
  bleed?: boolean;
  /** The width the picture is scaled to, across which `needed_px` counts. */
  scaled_width_mm?: number | null;
}

/** How sharply a placed picture prints. `needed_px` is the native side's count of the pixels
 *  across for 300 dpi (the whole scaled picture, a part cut off included), the same number the
 *  preflight asks for; without it nothing is said of a picture that prints soft. A full-bleed
 *  picture has no size to set smaller: its verdict names the width its pixels count across. */
export function verdict(placement: PlacedPicture | null): Verdict | null {
  if (placement === null) return null;
  if (placement.dpi === null) return { kind: 'vector' };
  const dpi = Math.round(placement.dpi);
  if (dpi >= 300) return { kind: 'sharp', dpi };
  const px = placement.needed_px;
  if (px === null) return null;
  if (placement.bleed !== true) return { kind: 'soft', dpi, px };
  const scaled = placement.scaled_width_mm;
  return { kind: 'cover', dpi, px, width: Math.round(typeof scaled === 'number' && scaled > 0 ? scaled : (px * 25.4) / 300) };
}

/** The preview scale for a page shown 180 CSS pixels wide; never above the native limit 10. */
export function prints_scale(trim_width_mm: number, ratio: number): number {
  const scale = Math.round(((180 * ratio) / ((trim_width_mm * 72) / 25.4)) * 100) / 100;
  return Math.min(10, scale);
}

/** The description's length as the page counts it: UTF-16 code units. */
export function alt_count(alt: string): { count: number; over: boolean } {
  return { count: alt.length, over: alt.length > ALT_LIMIT };
}

export const PLACEMENT_KEYS: Readonly<Record<string, { label: string; hint: string }>> = {
  inline: { label: 'picture.placement.inline', hint: 'picture.placement.inlineHint' },
  beside: { label: 'picture.placement.beside', hint: 'picture.placement.besideHint' },
  page: { label: 'picture.placement.page', hint: 'picture.placement.pageHint' },
  bleed: { label: 'picture.placement.bleed', hint: 'picture.placement.bleedHint' },
};

export const SIDE_KEYS: Readonly<Record<string, string>> = {
  outside: 'picture.side.outside',
  inside: 'picture.side.inside',
  left: 'picture.side.left',
  right: 'picture.side.right',
};

export const SIZE_KEYS: Readonly<Record<string, string>> = {
  small: 'picture.size.small',
  medium: 'picture.size.medium',
  large: 'picture.size.large',
  full: 'picture.size.full',
};
