import './styles/global.css';
import { mount } from 'svelte';
import App from './App.svelte';
import { start } from './lib/start';

start();

const target = document.querySelector('.root');
if (target) mount(App, { target });
