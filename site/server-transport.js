// The program run by the game server, one session for this page: keys go to
// the server over a WebSocket, the screen, the tunes and the printout come
// back. The game directory is the server's, so this page keeps nothing in
// the browser's storage and takes no lock. The messages are those listed in
// src/remote/RemoteProtocol.h.
'use strict';

(() => {
  // The most keys one message carries (the server refuses more).
  const MAX_KEYS = 255;
  const RETRY_MS = [250, 500, 1000, 2000, 4000, 8000];

  // A key as a line of a keys message.
  const keyLine = (key) => (key.name === 'Char' ? `C${key.code}` : key.name);

  // The password form, made when the server first asks for one.
  function askPassword(question, answer) {
    let form = document.getElementById('password-form');
    if (!form) {
      form = document.createElement('form');
      form.id = 'password-form';
      form.innerHTML = '<label><span id="password-question"></span> '
        + '<input type="password" id="password" autocomplete="current-password" required></label> '
        + '<button type="submit">Play</button>';
      document.getElementById('display').before(form);
    }
    document.getElementById('password-question').textContent = question;
    form.hidden = false;
    const input = document.getElementById('password');
    input.value = '';
    input.focus();
    form.onsubmit = (e) => {
      e.preventDefault();
      form.hidden = true;
      answer(input.value);
      (document.getElementById('keys') || document.getElementById('display')).focus();
    };
  }

  function createServerTransport(view) {
    let cells = null;
    let socket = null;
    let token = '';
    let password = '';
    let welcomed = false;
    let over = false;       // the session ended or was refused: no retry
    let failure = '';
    let retries = 0;
    let retryTimer = null;
    let resolveStart = null;
    const waiting = [];     // keys typed while no session takes them
    const wantsTeacher = new URLSearchParams(location.search).has('teacher');
    const address = `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/session`;

    const send = (text) => { if (socket && socket.readyState === WebSocket.OPEN) socket.send(text); };

    // Keys stay queued until a session takes them: a socket that is closing
    // would drop them without a word.
    const sendKeys = () => {
      if (!welcomed || !socket || socket.readyState !== WebSocket.OPEN) return;
      while (waiting.length) send(`keys\n${waiting.splice(0, MAX_KEYS).map(keyLine).join('\n')}`);
    };

    const hello = () => {
      const lines = ['hello'];
      if (token) lines.push(`session=${token}`);
      if (view.monochrome()) lines.push('mono=1');
      if (password) lines.push(`password=${password}`);
      send(lines.join('\n'));
    };

    const present = (m) => {
      if (!cells || cells.length !== 2 * m.rows * m.columns) {
        cells = new Uint16Array(2 * m.rows * m.columns);
        for (let i = 0; i < m.rows * m.columns; ++i) cells[2 * i] = 0x20;
      }
      for (const run of m.runs) {
        const start = run[0];
        for (let k = 1; k + 1 < run.length; k += 2) {
          const i = start + (k - 1) / 2;
          cells[2 * i] = run[k];
          cells[2 * i + 1] = run[k + 1];
        }
      }
      view.present(cells, m.rows, m.columns, m.cursor[0], m.cursor[1], m.cursor[2]);
    };

    // The session is over: the page shows why and offers a new one.
    const finish = async (reason) => {
      over = true;
      welcomed = false;
      token = '';
      waiting.length = 0;
      const line = failure || reason;
      failure = '';
      await view.ended(line);
      over = false;
      connect();
    };

    const handle = (m) => {
      switch (m.t) {
        case 'screen': present(m); break;
        case 'tone': view.tone(m.f, performance.now() + m.in, m.ms); break;
        case 'silence': view.silence(performance.now()); break;
        case 'bell': view.bell(); break;
        case 'print': view.printed(m.text, true); break;
        case 'failure': failure = m.text; break;
        case 'activity': view.activity(m.name); break;
        case 'welcome':
          if (token && !m.resumed) view.notice('The earlier game had ended; a new one starts.');
          else view.notice(m.teacher ? "The teacher's session: the word files may be changed here." : '');
          token = m.session;
          welcomed = true;
          retries = 0;
          if (resolveStart) resolveStart();
          resolveStart = null;
          sendKeys();
          break;
        case 'password':
          askPassword(m.wrong ? 'Wrong password. Password:' : (wantsTeacher ? "Teacher's password:" : 'Password:'), (given) => {
            password = given;
            hello();
          });
          break;
        case 'refused': finish(m.reason); break;
        case 'ended': finish(m.reason); break;
        default: break;
      }
    };

    const reconnectSoon = () => {
      if (retryTimer || over) return;
      const delay = RETRY_MS[Math.min(retries, RETRY_MS.length - 1)];
      retries += 1;
      retryTimer = setTimeout(() => {
        retryTimer = null;
        connect();
      }, delay);
    };

    function connect() {
      if (socket && socket.readyState <= WebSocket.OPEN) return;
      const s = new WebSocket(address);
      socket = s;
      s.onopen = () => {
        if (wantsTeacher && !password) {
          askPassword("Teacher's password:", (given) => {
            password = given;
            hello();
          });
          return;
        }
        hello();
      };
      s.onmessage = (e) => {
        let m;
        try {
          m = JSON.parse(e.data);
        } catch (err) {
          return;
        }
        handle(m);
      };
      s.onclose = () => {
        if (socket !== s) return;
        socket = null;
        welcomed = false;
        if (over) return;
        view.notice('The connection to the game server is lost; trying again…');
        reconnectSoon();
      };
    }

    // A page that comes back to the front tries at once.
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState !== 'visible' || over || (socket && socket.readyState <= WebSocket.OPEN)) return;
      clearTimeout(retryTimer);
      retryTimer = null;
      connect();
    });

    return {
      start() {
        view.storageState('The game directory is on the game server, shared by every player.');
        return new Promise((resolve) => {
          resolveStart = resolve;
          connect();
        });
      },
      key(key) {
        waiting.push(key);
        sendKeys();
      },
      files: null,
      // What the tests read.
      get session() { return token; },
      get connected() { return welcomed; },
      dropConnection() { if (socket) socket.close(); },
    };
  }

  window.zephTransports = { ...window.zephTransports, server: createServerTransport };
})();
