import './styles/global.css';
import { mount } from 'svelte';
import App from './App.svelte';
import { get_host } from './lib/host';
import { start } from './lib/start';
import { PrefsStore } from './lib/welcome/prefs.svelte';

start();
// The preferences are the native side's: in a plain browser the defaults stay.
if (get_host() !== null) void PrefsStore.load();

const target = document.querySelector('.root');
if (target) mount(App, { target });
