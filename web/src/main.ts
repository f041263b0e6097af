import './styles/global.css';
import { mount } from 'svelte';
import App from './App.svelte';
import { start } from './lib/start';

/** The initial load, which the open queue and the leftover recovery wait for. */
export const initial_load = start();

const target = document.querySelector('.root');
if (target) mount(App, { target });
