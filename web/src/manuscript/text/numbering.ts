// Footnote numbers through a section: each top-level block starts after the footnotes of the
// blocks before it; inside a block they go on in reading order.
import type { Json } from '../../lib/types';
import { block_footnote_count } from './markup';

export function first_numbers(blocks: readonly Json[]): number[] {
  let next = 1;
  return blocks.map((block) => {
    const first = next;
    next += block_footnote_count(block);
    return first;
  });
}

/** First numbers of a run of parts (children, lines, cells) starting at `first`. */
export function running_numbers(parts: readonly unknown[], first: number, count: (part: unknown) => number): number[] {
  let next = first;
  return parts.map((part) => {
    const here = next;
    next += count(part);
    return here;
  });
}
