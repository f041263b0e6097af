// The picture open dialog of the design controls.
import { get_host } from '../host';
import { translate } from '../i18n.svelte';

export async function choose_picture(): Promise<string | null> {
  const host = get_host();
  if (host === null) return null;
  return host.dialog({ kind: 'open', filters: [{ name: translate('picture.filter'), extensions: ['jpg', 'jpeg', 'png', 'gif', 'webp', 'svg'] }] });
}
