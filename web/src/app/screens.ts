// The content of each stage panel and each sheet. Every screen's line is replaced by its own
// component as it is built; each component takes no props, and each sheet renders its own
// <Sheet open={ViewState.sheet === '…'} …>.
export { default as ManuscriptStage } from '../manuscript/ManuscriptStage.svelte';
export { default as DesignStage } from '../lib/design/ui/DesignStage.svelte';
export { default as ExportStage } from '../lib/export/ExportStage.svelte';
export { default as BookDetailsSheet } from '../book/BookDetailsSheet.svelte';
export { default as SettingsSheet } from '../lib/settings/SettingsSheet.svelte';
export { default as AboutSheet } from '../lib/settings/AboutSheet.svelte';
export { default as UpdateSheet } from '../lib/settings/UpdateSheet.svelte';
export { default as ReportSheet } from '../lib/report/ReportSheet.svelte';
