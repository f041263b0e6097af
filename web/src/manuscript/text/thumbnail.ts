// Decoded pictures of the book's assets, at most 720 pixels wide, one decoding per asset and
// book; an SVG is drawn from a data address of its bytes, never put into the page as markup.
import * as commands from '../../lib/commands';
import { ProjectStore } from '../../lib/stores/project.svelte';

export const DECODE_WIDTH = 720;

export type Decoded = HTMLCanvasElement | ImageBitmap | HTMLImageElement;

let cacheBook = -1;
let cache = new Map<string, Promise<Decoded | null>>();

function current(): Map<string, Promise<Decoded | null>> {
  if (cacheBook !== ProjectStore.book) {
    cache = new Map();
    cacheBook = ProjectStore.book;
  }
  return cache;
}

export function decoded_size(width: number, height: number): { width: number; height: number } {
  if (width <= DECODE_WIDTH) return { width, height };
  return { width: DECODE_WIDTH, height: Math.max(1, Math.round((height * DECODE_WIDTH) / width)) };
}

function scaled(source: CanvasImageSource, width: number, height: number): Decoded {
  const size = decoded_size(Math.max(1, width), Math.max(1, height));
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d');
  if (context) {
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(source, 0, 0, size.width, size.height);
  }
  return canvas;
}

function base64(bytes: ArrayBuffer): string {
  const view = new Uint8Array(bytes);
  let binary = '';
  for (let i = 0; i < view.length; i += 0x8000) binary += String.fromCharCode(...view.subarray(i, i + 0x8000));
  return btoa(binary);
}

function load_image(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('not decoded'));
    image.src = src;
  });
}

async function decode(id: string): Promise<Decoded | null> {
  try {
    const bytes = await commands.asset_image(id);
    try {
      const bitmap = await createImageBitmap(new Blob([bytes]));
      return bitmap.width <= DECODE_WIDTH ? bitmap : scaled(bitmap, bitmap.width, bitmap.height);
    } catch {
      const info = await commands.asset_info(id);
      if (info.media_type !== 'image/svg+xml') return null;
      const image = await load_image(`data:image/svg+xml;base64,${base64(bytes)}`);
      const width = image.naturalWidth || 300;
      const height = image.naturalHeight || 200;
      return scaled(image, width, height);
    }
  } catch {
    return null;
  }
}

export function thumbnail(id: string): Promise<Decoded | null> {
  const map = current();
  let pending = map.get(id);
  if (pending === undefined) {
    pending = decode(id);
    map.set(id, pending);
  }
  return pending;
}

export function forget_thumbnail(id: string): void {
  if (cacheBook === ProjectStore.book) cache.delete(id);
}

/** The CSS size a decoded picture is shown at. With a set width (`share` of `maxWidth`, the
 *  column, as the print takes that share of the text width) it is drawn that wide, however few
 *  its pixels, and only a picture taller than `maxHeight` comes out narrower; without one it is
 *  never enlarged beyond one picture pixel per device pixel. */
export function shown_size(
  w: number,
  h: number,
  maxWidth: number,
  maxHeight: number,
  ratio: number,
  share: number | null = null,
): { width: number; height: number } {
  const s =
    share !== null && share > 0
      ? Math.min((Math.min(share, 1) * maxWidth) / w, maxHeight / h)
      : Math.min(maxWidth / w, maxHeight / h, 1 / (ratio > 0 ? ratio : 1));
  return { width: Math.max(1, Math.round(w * s)), height: Math.max(1, Math.round(h * s)) };
}
