// A picture's settings as one line: placement, side and width, where they apply.
import { translate } from '../../lib/i18n.svelte';
import type { Json } from '../../lib/types';
import { PLACEMENT_KEYS, SIDE_KEYS } from '../picture/form';

export function picture_settings_line(block: { [key: string]: Json }): string {
  const placement = typeof block.placement === 'string' ? block.placement : 'inline';
  const side = typeof block.side === 'string' ? block.side : 'outside';
  const parts: string[] = [];
  const placementKey = PLACEMENT_KEYS[placement]?.label;
  const sideKey = SIDE_KEYS[side];
  if (placement !== 'inline' && placementKey) parts.push(translate(placementKey));
  if (placement === 'beside' && sideKey) parts.push(translate(sideKey));
  if (typeof block.width === 'number' && placement !== 'bleed') parts.push(translate('picture.size.value', { percent: block.width }));
  return parts.join(' · ');
}
