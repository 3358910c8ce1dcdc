// The JavaScript of the tree: the page around the game (a classic script in
// the browser) and the browser suites and benchmark (modules on Node.js).
// Rules that catch faults; the layout stays as written (.editorconfig).
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['**/build*/', '**/node_modules/'] },
  js.configs.recommended,
  {
    rules: {
      // A caught error the handler has no use for is named all the same.
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
      'array-callback-return': 'error',
      eqeqeq: 'error',
      'no-self-compare': 'error',
      'no-shadow': 'error',
      'no-template-curly-in-string': 'error',
      'no-throw-literal': 'error',
      'no-unmodified-loop-condition': 'error',
      'no-unreachable-loop': 'error',
      'no-unused-expressions': 'error',
      'no-useless-assignment': 'error',
      'no-var': 'error',
      'prefer-const': 'error',
    },
  },
  {
    files: ['site/**/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.browser,
        // The module factory the WebAssembly build's loader defines.
        createZephorandum: 'readonly',
      },
    },
  },
  {
    files: ['tests/web/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: {
      sourceType: 'module',
      // Functions handed to the page run there and read its globals.
      globals: { ...globals.node, ...globals.browser },
    },
  },
];
