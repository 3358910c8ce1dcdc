// The program compiled to WebAssembly, run in this page: the transport that
// joins the module's calls (the `Module.zeph` members listed in
// src/web/WebHost.cpp) to the page's view, and keeps the game directory in
// the browser's storage.
'use strict';

(() => {
  // The keys the page sends, waiting for the program to ask for them.
  class KeyQueue {
    constructor() {
      this.queue = [];
      this.waiter = null;
    }

    push(key) {
      if (this.waiter) {
        const waiter = this.waiter;
        this.waiter = null;
        waiter(key);
      } else {
        this.queue.push(key);
      }
    }

    next() {
      if (this.queue.length) return Promise.resolve(this.queue.shift());
      return new Promise((resolve) => { this.waiter = resolve; });
    }

    discard() { this.queue.length = 0; }
  }

  // The game directory: emscripten's IndexedDB file system, mounted by the
  // program, its changes saved whenever the program shows or waits.
  class Storage {
    constructor(view) {
      this.view = view;
      this.FS = null;
      this.dir = null;
      this.dirty = false;
      this.syncing = null;
      this.persistent = false;
      this.listeners = [];
    }

    // `listener()` runs whenever the directory may have changed.
    onChange(listener) { this.listeners.push(listener); }

    changed() { for (const listener of this.listeners) listener(); }

    syncfs(populate) {
      return new Promise((resolve, reject) => {
        this.FS.syncfs(populate, (err) => (err ? reject(err) : resolve()));
      });
    }

    inDir(path) { return typeof path === 'string' && path.startsWith(`${this.dir}/`); }

    // Every change under the game directory marks it for the next sync. A
    // changed file also gets a later time stamp than the one stored, since
    // the storage copies only files whose time stamp differs.
    watch() {
      const FS = this.FS;
      const mark = (path) => { if (this.inDir(path)) this.dirty = true; };
      const later = (node, before) => { node.timestamp = Math.max(node.timestamp || 0, before + 1, Date.now()); };
      const write = FS.write;
      FS.write = (stream, ...args) => {
        const before = stream.node.timestamp || 0;
        const n = write(stream, ...args);
        if (this.inDir(stream.path)) { this.dirty = true; later(stream.node, before); }
        return n;
      };
      const truncate = FS.truncate;
      FS.truncate = (target, len) => {
        const node = typeof target === 'string' ? FS.lookupPath(target, { follow: true }).node : target;
        const before = node.timestamp || 0;
        truncate(target, len);
        if (this.inDir(FS.getPath(node))) {
          this.dirty = true;
          later(node, before);
        }
      };
      for (const name of ['rename', 'unlink', 'mknod', 'rmdir']) {
        const original = FS[name];
        FS[name] = (path, ...args) => {
          const result = original(path, ...args);
          mark(path);
          if (name === 'rename') {
            mark(args[0]);
            const node = FS.lookupPath(args[0]).node;
            later(node, node.timestamp || 0);
          }
          return result;
        };
      }
    }

    // One page at a time works on the game directory: each keeps a copy in
    // memory and saves it whole, so a second page of the same site waits
    // until the first one is closed rather than overwrite its files.
    async holdDirectory() {
      if (!navigator.locks) return;
      const name = 'zephorandum-game-directory';
      const forever = () => new Promise(() => {});  // held for the page's life
      const free = await new Promise((resolve) => {
        navigator.locks.request(name, { ifAvailable: true }, (lock) => {
          resolve(lock !== null);
          return lock ? forever() : null;
        });
      });
      if (free) return;
      this.view.storageState('Waiting for the other page…');
      this.view.notice('Zephorandum is open in another tab or window of this browser. It starts here once that one is closed.');
      await new Promise((resolve) => {
        navigator.locks.request(name, () => {
          resolve();
          return forever();
        });
      });
      this.view.notice('');
    }

    async mount(FS, IDBFS, dir) {
      await this.holdDirectory();
      this.FS = FS;
      this.dir = dir;
      FS.mkdir(dir);
      try {
        FS.mount(IDBFS, {}, dir);
        await this.syncfs(true);
        this.persistent = true;
      } catch (err) {
        this.persistent = false;
        this.view.notice('This browser keeps no files for the page: the game directory lasts until the page is closed.');
      }
      this.watch();
      this.showState();
    }

    // True while something written is not yet in the browser's storage.
    behind() { return this.dirty || this.syncing !== null; }

    async flush() {
      while (this.dirty || this.syncing) {
        if (this.syncing) {
          await this.syncing;
          continue;
        }
        this.dirty = false;
        if (!this.persistent) break;
        this.view.storageState('Saving…');
        this.syncing = this.syncfs(false).catch((err) => {
          this.view.notice(`The game directory could not be saved in the browser: ${err}`);
        });
        await this.syncing;
        this.syncing = null;
      }
      if (this.dir) this.showState();
    }

    showState() {
      this.view.storageState(this.persistent ? 'Kept in this browser.' : 'Not kept: closed with the page.');
      this.changed();
    }
  }

  // The supplied files (embedded in the program) are the ones a player may
  // replace by importing.
  const SUPPLIED = '/seed';

  // The game directory as the file panel sees it.
  class GameFiles {
    constructor(storage) { this.storage = storage; }

    get FS() { return this.storage.FS; }

    get dir() { return this.storage.dir; }

    // False until the program has opened the directory.
    available() { return this.FS !== null; }

    onChange(listener) { this.storage.onChange(listener); }

    list() {
      const FS = this.FS;
      return FS.readdir(this.dir)
        .filter((name) => !name.startsWith('.'))
        .map((name) => ({ name, size: FS.stat(`${this.dir}/${name}`).size, mode: FS.stat(`${this.dir}/${name}`).mode }))
        .filter(({ mode }) => FS.isFile(mode))
        .map(({ name, size }) => ({ name, size }))
        .sort((a, b) => a.name.localeCompare(b.name));
    }

    read(name) { return this.FS.readFile(`${this.dir}/${name}`); }

    // A file the program has open (a dialog that works on it) is not
    // replaced under it.
    inUse(path) { return this.FS.streams.some((s) => s && s.path === path); }

    // Each of `files` ({name, bytes}) replaces the game's file of that name;
    // the answers say what was done with each.
    async importFiles(files) {
      const FS = this.FS;
      const answers = [];
      for (const file of files) {
        const name = file.name.toUpperCase();
        const importable = FS.readdir(SUPPLIED).filter((n) => !n.startsWith('.'));
        if (!importable.includes(name)) {
          const names = `${importable.slice(0, -1).join(', ')} or ${importable.at(-1)}`;
          answers.push(`${file.name}: not imported; name the file ${names}.`);
          continue;
        }
        const path = `${this.dir}/${name}`;
        if (this.inUse(path)) {
          answers.push(`${name}: not imported; the game is using it. Leave the dialog first.`);
          continue;
        }
        // Written beside it and renamed over it, so the old file stays whole
        // until the new one is.
        FS.writeFile(`${path}.import`, file.bytes);
        FS.rename(`${path}.import`, path);
        answers.push(`${name}: imported, ${file.bytes.length} bytes.`);
      }
      await this.storage.flush();
      return answers;
    }

    // Saves what was written now, when the page may be going away.
    saveNow() { if (this.storage.dirty && this.storage.persistent) this.storage.flush(); }
  }

  // The transport: `view` takes the program's output (see zephorandum.js).
  function createWasmTransport(view) {
    const keys = new KeyQueue();
    const storage = new Storage(view);
    const module = {
      present: (cells, rows, columns, row, column, shape) => view.present(cells, rows, columns, row, column, shape),
      nextKey: () => keys.next(),
      discardKeys: () => keys.discard(),
      monochrome: () => view.monochrome(),
      bell: () => view.bell(),
      tone: (frequency, startMs, durationMs) => view.tone(frequency, startMs, durationMs),
      silence: (atMs) => view.silence(atMs),
      printed: (text, fresh) => view.printed(text, fresh),
      storageBehind: () => storage.behind(),
      flushStorage: () => storage.flush(),
      mountStorage: (FS, IDBFS, dir) => storage.mount(FS, IDBFS, dir),
      ended: async (failure) => {
        await view.ended(failure);
        keys.discard();
      },
    };
    return {
      start() {
        return createZephorandum({
          zeph: module,
          print: (text) => console.log(text),
          printErr: (text) => console.error(text),
        });
      },
      key: (key) => keys.push(key),
      files: new GameFiles(storage),
    };
  }

  window.zephTransports = { ...window.zephTransports, wasm: createWasmTransport };
})();
