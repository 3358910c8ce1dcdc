// The terminal build in tmux, to compare what the browser build does with
// it: keys go in with send-keys, the screen comes back with capture-pane.
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { caps } from './support.mjs';

let counter = 0;

export class TerminalSession {
  constructor(binary, files) {
    this.dir = mkdtempSync(join(tmpdir(), 'zeph-web-term-'));
    this.cwd = join(this.dir, 'game');
    cpSync(process.env.ZEPH_DATA, this.cwd, { recursive: true });
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(this.cwd, name), bytes);
    this.socket = `zeph-web-${process.pid}-${++counter}`;
    const config = join(this.dir, 'tmux.conf');
    writeFileSync(config, 'set -g default-terminal tmux-256color\nset -g remain-on-exit on\n');
    this.config = config;
    const script = `cd '${this.cwd}' && ZEPHORANDUM_AUDIO=none LANG=C.UTF-8 '${binary}' 2>'${this.dir}/stderr'; exec sleep 60`;
    this.tmux('new-session', '-d', '-x', '80', '-y', '25', `sh -c "${script}"`);
  }

  tmux(...args) {
    const env = { ...process.env, LANG: 'C.UTF-8' };
    delete env.TMUX;
    return execFileSync('tmux', ['-u', '-L', this.socket, '-f', this.config, ...args], { env, encoding: 'utf8' });
  }

  rows() { return this.tmux('capture-pane', '-p').split('\n').map((r) => r.trimEnd()); }

  async waitForText(text, timeout = 10000) {
    const until = Date.now() + timeout;
    while (!this.rows().some((r) => r.includes(text))) {
      if (Date.now() > until) throw new Error(`terminal: timed out waiting for ${JSON.stringify(text)}:\n${this.rows().join('\n')}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  async answer(prompt, text) {
    await this.waitForText(prompt);
    if (text) this.tmux('send-keys', '-l', caps(text));
    this.tmux('send-keys', 'Enter');
  }

  // Ann plays a printed game: CAT, then DOG; back at the menu, the exit.
  async playPrintedGame() {
    await this.waitForText('Press any key to continue');
    this.tmux('send-keys', 'Space');
    await this.answer('Choice (1, 2, 3, 4, 5, or 6)?', '1');
    await this.answer('How many players are there (1 to 3)?', '1');
    await this.answer('Please enter your name', 'Ann');
    await this.answer('What length of word do you want (3 to 6)?', '3');
    await this.answer('Do you want a printed record of this game (Y or N)?', 'Y');
    await this.answer('Ann, enter your word (or * to quit):', 'CAT');
    while (this.rows()[4] !== 'CAT') await new Promise((resolve) => setTimeout(resolve, 20));
    await this.answer('Ann, enter your word (or * to quit):', 'DOG');
    await this.waitForText('Ann, great! DOG is correct!');
    this.tmux('send-keys', 'Space');
    await this.waitForText('Turns');
    this.tmux('send-keys', 'Space');
    await this.answer('Choice (1, 2, 3, 4, 5, or 6)?', '6');
    const until = Date.now() + 10000;
    while (this.rows().some((r) => r.includes('MAIN MENU')) && Date.now() < until) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  file(name) {
    const path = join(this.cwd, name);
    return existsSync(path) ? readFileSync(path) : null;
  }

  close() {
    try { this.tmux('kill-server'); } catch { /* gone already */ }
    rmSync(this.dir, { recursive: true, force: true });
  }
}
