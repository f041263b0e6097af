// Builds the interface into build/: a fixed /index.html and the public pictures, and every
// generated file under /_app/immutable/ with a content hash in its name, so that the shell can
// cache them forever. Nothing is inlined: the page runs under a policy without inline scripts
// or styles.
import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

export default defineConfig({
  plugins: [svelte()],
  // Tests mount components in jsdom, which needs the framework's browser build.
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  base: '/',
  build: {
    outDir: 'build',
    emptyOutDir: true,
    assetsDir: '_app/immutable/assets',
    assetsInlineLimit: 0,
    cssCodeSplit: true,
    modulePreload: { polyfill: false },
    target: 'es2022',
    rollupOptions: {
      output: {
        entryFileNames: '_app/immutable/entry/[name].[hash].js',
        chunkFileNames: '_app/immutable/chunks/[name].[hash].js',
        assetFileNames: '_app/immutable/assets/[name].[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.ts'],
  },
});
