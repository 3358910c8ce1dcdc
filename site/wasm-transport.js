// The program compiled to WebAssembly, run in this page: the transport that
// joins the module's calls (the `Module.zeph` members listed in
// src/web/WebHost.cpp) to the page's view, and keeps the game directory in
// the browser's storage.
'use strict';

(() => {
  // (The loader script, before this one, has run.)
  performance.mark('zeph:scripts');

  // The keys the page sends, waiting for the program to ask for them.
  class KeyQueue {
    constructor() {
      this.queue = [];
      this.requests = [];
      this.answers = [];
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
      if (this.requests.length) return Promise.resolve(this.requests.shift());
      if (this.queue.length) return Promise.resolve(this.queue.shift());
      return new Promise((resolve) => { this.waiter = resolve; });
    }

    discard() { this.queue.length = 0; }

    // Work for the program at its next wait for a key (the file panel's
    // word list actions): it goes before the keys typed ahead and is not
    // discarded with them. Resolves to the program's status.
    request(action) {
      return new Promise((resolve) => {
        this.answers.push(resolve);
        const key = { name: 'Request', code: action };
        if (this.waiter) {
          const waiter = this.waiter;
          this.waiter = null;
          waiter(key);
        } else {
          this.requests.push(key);
        }
      });
    }

    answer(status) { this.answers.shift()(status); }
  }

  // One tab at a time plays: each keeps the game directory in memory and
  // saves it whole, so a second tab of the same site waits rather than
  // overwrite the first one's files. The tab that plays holds a claim:
  // a Web Lock where the browser has them (secure contexts), else a record in
  // IndexedDB, renewed while the tab lives and released when it ends its run
  // or goes away. Tabs tell each other on a broadcast channel.
  // Its name, also the IndexedDB claim's and the broadcast channel's.
  const CLAIM_NAME = window.zephEarly.claim;
  // A stored claim not renewed for this long belongs to a tab that died
  // without a word: hidden tabs run their timers about once a minute.
  const STALE_MS = 5 * 60 * 1000;
  const RENEW_MS = 30 * 1000;
  // A waiting tab looks this often, and takes over a claim that has been
  // free this long: a tab that reloads claims again before that.
  const POLL_MS = 1000;
  const GRACE_MS = 3000;
  // A tab that played and reloads says so at once: the waiting ones leave
  // it this long to claim again.
  const RETURN_MS = 10000;
  const HELD_KEY = 'zephorandum-held';

  const newId = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

  class WebLockClaim {
    constructor() { this.releaseLock = null; }

    async tryClaim() {
      // The page asked for the lock first thing (index.html).
      const early = window.zephEarly && window.zephEarly.lock;
      if (early) {
        window.zephEarly.lock = null;
        const release = await early;
        if (release) {
          this.releaseLock = release;
          return true;
        }
      }
      return new Promise((resolve) => {
        navigator.locks.request(CLAIM_NAME, { ifAvailable: true }, (lock) => {
          if (!lock) {
            resolve(false);
            return null;
          }
          resolve(true);
          return new Promise((release) => { this.releaseLock = release; });
        });
      });
    }

    async isFree() {
      const { held } = await navigator.locks.query();
      return !held.some((lock) => lock.name === CLAIM_NAME);
    }

    async stillHeld() { return this.releaseLock !== null; }

    async release() {
      if (this.releaseLock) this.releaseLock();
      this.releaseLock = null;
    }

    // The browser frees the lock with the page.
    leave() {}
  }

  class StoredClaim {
    constructor(channel, id) {
      this.channel = channel;
      this.id = id;
      // The id this tab had before a reload, kept in the tab's session.
      this.previousId = sessionStorage.getItem(CLAIM_NAME);
      sessionStorage.setItem(CLAIM_NAME, this.id);
      this.held = false;
      this.db = null;
      this.releasedBy = new Set();  // ids that said they let go
      setInterval(() => { if (this.held) this.renew(); }, RENEW_MS);
    }

    open() {
      if (!this.db) {
        this.db = new Promise((resolve, reject) => {
          const request = indexedDB.open('zephorandum-claim', 1);
          request.onupgradeneeded = () => request.result.createObjectStore('claim');
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
      }
      return this.db;
    }

    // Runs `change(record)` on the claim record in one transaction; what it
    // returns is the answer, and its `put` the new record (null deletes).
    async update(change) {
      const db = await this.open();
      return new Promise((resolve, reject) => {
        const tx = db.transaction('claim', 'readwrite');
        const store = tx.objectStore('claim');
        let answer;
        const request = store.get('directory');
        request.onsuccess = () => {
          const result = change(request.result || null);
          answer = result.answer;
          if (result.put === null) store.delete('directory');
          else if (result.put) store.put(result.put, 'directory');
        };
        tx.oncomplete = () => resolve(answer);
        tx.onerror = () => reject(tx.error);
      });
    }

    free(record, now) {
      return !record || now - record.renewed > STALE_MS || this.releasedBy.has(record.owner);
    }

    // Whether the tab that last held the claim under `id` is still there.
    answers(id) {
      return new Promise((resolve) => {
        const listen = (e) => {
          if (e.data.type === 'alive' && e.data.id === id) done(true);
        };
        const done = (alive) => {
          this.channel.removeEventListener('message', listen);
          resolve(alive);
        };
        this.channel.addEventListener('message', listen);
        this.channel.postMessage({ type: 'ping', id });
        setTimeout(() => done(false), 200);
      });
    }

    async tryClaim() {
      // A reloaded tab finds its own claim from before, unless a copy of the
      // tab (which shares its session) still holds it.
      const record = await this.read();
      if (record && record.owner === this.previousId && this.previousId && !(await this.answers(this.previousId))) {
        this.releasedBy.add(this.previousId);
      }
      const now = Date.now();
      const got = await this.update((r) => (this.free(r, now) || r.owner === this.id
        ? { answer: true, put: { owner: this.id, renewed: now } }
        : { answer: false }));
      this.held = got;
      return got;
    }

    async read() {
      const db = await this.open();
      return new Promise((resolve, reject) => {
        const request = db.transaction('claim').objectStore('claim').get('directory');
        request.onsuccess = () => resolve(request.result || null);
        request.onerror = () => reject(request.error);
      });
    }

    async isFree() { return this.free(await this.read(), Date.now()); }

    // Checked (and renewed) before every save: false once another tab has
    // taken the claim over.
    async stillHeld() {
      if (!this.held) return false;
      const now = Date.now();
      this.held = await this.update((r) => (r && r.owner === this.id
        ? { answer: true, put: { owner: this.id, renewed: now } }
        : { answer: false }));
      return this.held;
    }

    renew() { this.stillHeld().catch(() => {}); }

    async release() {
      this.held = false;
      await this.update((r) => (r && r.owner === this.id ? { answer: true, put: null } : { answer: false }));
    }

    // The page goes away: the delete may not finish, so the others are
    // told as well (by the caller).
    leave() {
      if (this.held) this.release().catch(() => {});
    }

    answerPings(e) {
      if (e.data.type === 'ping' && this.held && e.data.id === this.id) this.channel.postMessage({ type: 'alive', id: this.id });
      if (e.data.type === 'released') this.releasedBy.add(e.data.id);
      if (e.data.type === 'playing') this.releasedBy.delete(e.data.id);
    }
  }

  class TabClaim {
    constructor(view) {
      this.view = view;
      this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(CLAIM_NAME) : null;
      this.tabId = newId();
      const silent = { postMessage() {}, addEventListener() {}, removeEventListener() {} };
      this.impl = navigator.locks ? new WebLockClaim() : new StoredClaim(this.channel || silent, this.tabId);
      this.holding = false;
      this.waiting = false;
      this.idle = false;  // between two runs
      this.onChange = () => {};
      this.acquiring = null;
      this.wake = null;
      this.othersWaiting = new Set();
      if (this.channel) {
        this.channel.addEventListener('message', (e) => {
          if (this.impl.answerPings) this.impl.answerPings(e);
          const { type, id } = e.data;
          if (type === 'waiting') this.othersWaiting.add(id);
          if (type === 'gone' || type === 'playing') this.othersWaiting.delete(id);
          if (type === 'waiting' && this.holding) {
            this.channel.postMessage({ type: 'playing', id: this.tabId });
            // Between two runs this tab lets go for the one that waits.
            if (this.idle) this.release().then(() => this.onChange());
          }
          if (type === 'back') this.backUntil = Date.now() + RETURN_MS;
          if (type === 'playing') this.backUntil = 0;
          if (type === 'released' || type === 'playing' || type === 'gone') this.poke();
          this.showOthers();
        });
      }
      this.backUntil = 0;
      document.addEventListener('visibilitychange', () => this.poke());
      window.addEventListener('pagehide', () => this.leave());
      this.returned = false;
    }

    poke() { if (this.wake) this.wake(); }

    // A tab that played before it was reloaded says so, once the first
    // screen is up or it has to wait: the tab's session storage is read
    // through the browser (2 to 7 ms in a fresh tab), and a waiting tab
    // leaves a free claim alone for seconds first.
    announceReturn() {
      if (this.returned) return;
      this.returned = true;
      if (sessionStorage.getItem(HELD_KEY) && this.channel) this.channel.postMessage({ type: 'back', id: this.tabId });
      sessionStorage.removeItem(HELD_KEY);
    }

    showOthers() {
      if (this.holding) this.view.othersWaiting(this.othersWaiting.size > 0);
    }

    // Returns once this tab holds the claim; shows that it waits meanwhile.
    acquire() {
      if (!this.acquiring) this.acquiring = this.waitForClaim().finally(() => { this.acquiring = null; });
      return this.acquiring;
    }

    async waitForClaim() {
      if (this.holding) return;
      if (!(await this.impl.tryClaim())) {
        this.announceReturn();
        this.waiting = true;
        this.view.tabState('waiting');
        let freeSince = null;
        for (;;) {
          if (this.channel) this.channel.postMessage({ type: 'waiting', id: this.tabId });
          await new Promise((resolve) => {
            this.wake = resolve;
            setTimeout(resolve, POLL_MS);
          });
          this.wake = null;
          if (!(await this.impl.isFree())) {
            freeSince = null;
            continue;
          }
          const now = Date.now();
          if (now < this.backUntil) {
            freeSince = null;
            continue;
          }
          if (freeSince === null) freeSince = now;
          if (now - freeSince >= GRACE_MS && await this.impl.tryClaim()) break;
          if (now - freeSince < GRACE_MS) setTimeout(() => this.poke(), GRACE_MS - (now - freeSince));
        }
        this.waiting = false;
      }
      this.holding = true;
      if (this.channel) this.channel.postMessage({ type: 'playing', id: this.tabId });
      this.view.tabState('playing');
      this.showOthers();
    }

    stillHeld() { return this.impl.stillHeld(); }

    // The run ended: another tab that waits may play now, and one that
    // starts to wait later too.
    async endRun() {
      this.idle = true;
      if (this.othersWaiting.size) await this.release();
    }

    // The next run: true when the claim had to be taken again, so that what
    // is stored may have changed meanwhile.
    async startRun() {
      this.idle = false;
      const had = this.holding;
      await this.acquire();
      return !had;
    }

    async release() {
      this.holding = false;
      await this.impl.release();
      if (this.channel) this.channel.postMessage({ type: 'released', id: this.tabId });
    }

    leave() {
      if (this.channel && this.waiting) this.channel.postMessage({ type: 'gone', id: this.tabId });
      if (this.holding) {
        sessionStorage.setItem(HELD_KEY, this.tabId);
        this.impl.leave();
        if (this.channel) this.channel.postMessage({ type: 'released', id: this.tabId });
      }
    }
  }

  // The game directory: emscripten's IndexedDB file system, mounted by the
  // program, its changes saved whenever the program shows or waits.
  class Storage {
    constructor(view, claim) {
      this.view = view;
      this.claim = claim;
      claim.onChange = () => this.changed();
      this.FS = null;
      this.dir = null;
      this.dirty = false;
      this.syncing = null;
      this.persistent = false;
      this.lost = false;
      this.opening = null;
      this.idbfs = null;
      this.module = null;  // the running module, for its exported calls
      this.listeners = [];
    }

    // `listener()` runs whenever the directory may have changed.
    onChange(listener) { this.listeners.push(listener); }

    changed() { for (const listener of this.listeners) listener(); }

    syncfs(populate) { return this.idbfs(populate); }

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

    // Mounts the browser's stored copy at `dir` once this tab holds the
    // claim, while the program's code is still being compiled; `mount()`
    // then waits for it.
    open(FS, dir) {
      this.opening = (async () => {
        await this.claim.acquire();
        FS.mkdir(dir);
        const IDBFS = FS.filesystems.IDBFS;
        try {
          const { mount } = FS.mount(IDBFS, {}, dir);
          // An fsync of the program only marks the directory: the whole copy
          // is saved before the next screen or wait (flush), not once per
          // file.
          this.idbfs = (populate) => new Promise((resolve, reject) => {
            IDBFS.syncfs(mount, populate, (err) => (err ? reject(err) : resolve()));
          });
          mount.type = { ...IDBFS, syncfs: (m, populate, done) => { this.dirty = true; done(null); } };
          await this.syncfs(true);
          this.persistent = true;
        } catch (err) {
          this.persistent = false;
          this.view.notice('This browser keeps no files for the page: the game directory lasts until the page is closed.');
        }
        this.FS = FS;
        this.dir = dir;
        this.watch();
      })();
    }

    async mount() {
      await this.opening;
      this.showState();
      return this.dir;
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
        // A tab that lost the game to another one writes nothing more.
        if (!await this.claim.stillHeld()) {
          this.lost = true;
          this.view.tabState('lost');
          this.changed();
          await new Promise(() => {});
        }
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

    // The run ended: the directory goes to a tab that waits for it. Before
    // the next run this tab takes it back and reads it again from storage,
    // since the other tab may have changed it meanwhile.
    async release() {
      await this.flush();
      await this.claim.endRun();
      this.changed();
    }

    async reclaim() {
      if (await this.claim.startRun() && this.persistent) {
        try {
          await this.syncfs(true);
        } catch (err) {
          this.view.notice(`The game directory could not be read from the browser's storage: ${err}`);
        }
      }
      this.showState();
    }
  }

  // The supplied files (embedded in the program) are the ones a player may
  // replace by importing.
  const SUPPLIED = '/seed';
  // Where the game directory is mounted; the stored copy is named after it.
  const GAME_DIRECTORY = '/zephorandum';

  // The game directory as the file panel sees it.
  class GameFiles {
    constructor(storage, keys) {
      this.storage = storage;
      this.keys = keys;
    }

    get FS() { return this.storage.FS; }

    get dir() { return this.storage.dir; }

    // True while this tab plays but has not yet read the directory.
    opening() { return this.FS === null && this.storage.claim.holding; }

    // True while this tab plays and the directory is open.
    available() { return this.FS !== null && this.storage.claim.holding && !this.storage.lost; }

    onChange(listener) { this.storage.onChange(listener); }

    list() {
      const FS = this.FS;
      return FS.readdir(this.dir)
        .filter((name) => !name.startsWith('.'))
        .map((name) => ({ name, size: FS.stat(`${this.dir}/${name}`).size, mode: FS.stat(`${this.dir}/${name}`).mode }))
        .filter(({ mode }) => FS.isFile(mode))
        .map(({ name, size }) => ({ name, size }))
        // By code unit: the names are the game's own, and a collator's
        // first use costs a fresh tab several milliseconds.
        .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    }

    read(name) { return this.FS.readFile(`${this.dir}/${name}`); }

    // A file the program has open (a dialog that works on it) is not
    // replaced under it.
    inUse(path) { return this.FS.streams.some((s) => s && s.path === path); }

    // The supplied files, which a player may replace or restore.
    supplied() { return this.FS.readdir(SUPPLIED).filter((n) => !n.startsWith('.')).sort(); }

    // What is wrong with `bytes` as the game's file `name`, or ''.
    problemOf(name, bytes) {
      const M = this.storage.module;
      const nameBytes = new TextEncoder().encode(`${name}\0`);
      const at = M._malloc(nameBytes.length + bytes.length);
      try {
        M.HEAPU8.set(nameBytes, at);
        M.HEAPU8.set(bytes, at + nameBytes.length);
        const answer = M._zeph_import_problem(at, at + nameBytes.length, bytes.length);
        const heap = M.HEAPU8;
        return new TextDecoder().decode(heap.subarray(answer, heap.indexOf(0, answer)));
      } finally {
        M._free(at);
      }
    }

    // Puts `bytes` in the place of the game's file `name`: written beside it
    // and renamed over it, so the old file stays whole until the new one is.
    replace(name, bytes) {
      const path = `${this.dir}/${name}`;
      this.FS.writeFile(`${path}.import`, bytes);
      this.FS.rename(`${path}.import`, path);
    }

    // Why the game's file `name` may not be replaced now, or ''.
    busy(name) {
      if (!this.available()) return 'the game plays in another tab.';
      // A file the program has open (a dialog that works on it) is not
      // replaced under it.
      if (this.inUse(`${this.dir}/${name}`)) return 'the game is using it. Leave the dialog first.';
      return '';
    }

    // Each of `files` ({name, bytes}) replaces the game's file of that name
    // when it is one of the supplied files' names and holds what such a file
    // holds; the answers say what was done with each.
    async importFiles(files) {
      const answers = [];
      const importable = this.supplied();
      for (const file of files) {
        const name = file.name.toUpperCase();
        if (!importable.includes(name)) {
          const names = `${importable.slice(0, -1).join(', ')} or ${importable.at(-1)}`;
          answers.push(`${file.name}: not imported; name the file ${names}.`);
          continue;
        }
        const busy = this.busy(name);
        if (busy) {
          answers.push(`${name}: not imported; ${busy}`);
          continue;
        }
        const problem = this.problemOf(name, file.bytes);
        if (problem) {
          answers.push(`${name}: not imported; ${problem}.`);
          continue;
        }
        this.replace(name, file.bytes);
        answers.push(`${name}: imported, ${file.bytes.length} bytes.`);
      }
      await this.storage.flush();
      return answers;
    }

    // The supplied file `name` copied over the game's own.
    async restore(name) {
      const busy = this.busy(name);
      if (busy) return `${name}: not restored; ${busy}`;
      this.replace(name, this.FS.readFile(`${SUPPLIED}/${name}`));
      await this.storage.flush();
      return `${name}: the supplied file is back.`;
    }

    // Runs a word list action of the program on the game directory
    // (`action`: 'add', 'new', 'restore' or 'losses'; `bytes` the list's
    // plain text, `name` its file name). Resolves to {status, out, err}: the
    // summary and the lines for the words left out, as the terminal game
    // prints them with --add-words, --new-words and --restore-words.
    async wordList(action, bytes = new Uint8Array(), name = '') {
      const names = ['FILE3', 'FILE4', 'FILE5', 'FILE6'];
      const busy = names.map((n) => this.busy(n)).find((why) => why);
      if (busy) {
        const open = names.filter((n) => this.inUse(`${this.dir}/${n}`));
        return { status: 1, out: '', err: open.length ? `${open.join(', ')}: ${busy}` : busy };
      }
      const FS = this.FS;
      const code = { add: 1, new: 2, restore: 3, losses: 4 }[action];
      FS.writeFile('/tmp/word-list', bytes);
      FS.writeFile('/tmp/word-list.name', name);
      // The program runs it at its next wait for a key, and saves what it
      // changed before it answers.
      const status = await this.keys.request(code);
      const text = (path) => FS.readFile(path, { encoding: 'utf8' });
      return { status, out: text('/tmp/word-list.out'), err: text('/tmp/word-list.err') };
    }

    // Saves what was written now, when the page may be going away.
    saveNow() { if (this.storage.dirty && this.storage.persistent) this.storage.flush(); }
  }

  // The transport: `view` takes the program's output (see zephorandum.js).
  function createWasmTransport(view) {
    const keys = new KeyQueue();
    const claim = new TabClaim(view);
    const storage = new Storage(view, claim);
    const module = {
      present: (cells, rows, columns, row, column, shape) => {
        view.present(cells, rows, columns, row, column, shape);
        if (!claim.returned) setTimeout(() => claim.announceReturn());
      },
      nextKey: () => keys.next(),
      discardKeys: () => keys.discard(),
      requestDone: (status) => keys.answer(status),
      monochrome: () => view.monochrome(),
      bell: () => view.bell(),
      tone: (frequency, startMs, durationMs) => view.tone(frequency, startMs, durationMs),
      silence: (atMs) => view.silence(atMs),
      printed: (text, fresh) => view.printed(text, fresh),
      activity: (name) => view.activity(name),
      storageBehind: () => storage.behind(),
      flushStorage: () => storage.flush(),
      directoryClaimed: () => {
        performance.mark('zeph:main');
        if (claim.holding) performance.mark('zeph:claimed');
        return claim.holding;
      },
      claimDirectory: () => claim.acquire().then(() => performance.mark('zeph:claimed')),
      mountStorage: () => storage.mount(),
      stop: (reason) => {
        view.notice(reason);
        return new Promise(() => {});
      },
      ended: async (failure) => {
        await storage.release();
        await view.ended(failure);
        await storage.reclaim();
        keys.discard();
      },
    };
    return {
      start() {
        performance.mark('zeph:start');
        const early = window.zephEarly;
        storage.module = {
          zeph: module,
          print: (text) => console.log(text),
          printErr: (text) => console.error(text),
          // The code compiled while the page loaded (index.html), else now.
          instantiateWasm(imports, receive) {
            Promise.resolve(early.module)
              .then((compiled) => compiled || Promise.reject(new Error('not compiled yet')))
              .catch(() => fetch(early.wasm).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)))
              .then((compiled) => WebAssembly.instantiate(compiled, imports).then((instance) => {
                performance.mark('zeph:instantiated');
                receive(instance, compiled);
              }))
              .catch((err) => view.notice(`The game could not start: ${err}`));
            return {};
          },
        };
        const started = createZephorandum(storage.module);
        performance.mark('zeph:loader');
        // The game directory is read from storage meanwhile.
        storage.open(storage.module.FS, GAME_DIRECTORY);
        return started;
      },
      key: (key) => keys.push(key),
      files: new GameFiles(storage, keys),
    };
  }

  window.zephTransports = { ...window.zephTransports, wasm: createWasmTransport };
})();
