// The page as a client of the hiscore board that serves it, loaded (as
// board.js, beside the page's script) only once the page's own origin has
// answered GET /health as a board does: "play for the board" takes a ticket
// (POST /api/tickets), boots a fresh game with its seed and the board's
// options, and at the game over sends the run's replay (POST /api/runs). The
// board plays the run again and answers with its rank or the reason it was
// refused. A run no board has answered for is kept in the browser in the
// desktop's kept-run file (the replay, its ticket and name in two comment
// lines) until "send again" sends it. Elsewhere (a static host, offline)
// nothing of this is fetched or shown.
import { saveReplay } from './replays.js';
import { storageGet, storageSet } from './storage.js';

const NameKey = 'morvathelquint:board-name';
const MaxNameCharacters = 16;
// What the board answers is read only this far: its answers are small.
const MaxAnswerBytes = 64 * 1024;
// A busy board (503) or one that counts too many requests (429) looked at nothing and
// spent no ticket: the run is sent again, a few times, after the wait it asks for.
const Retries = 3, LongestWaitSeconds = 60;
// The runs kept unsent, oldest first, under this name in the page's store; so many at most.
const UnsentName = 'board-runs', MaxUnsent = 20;
const keptTicket = (text) => /^# board-ticket ([0-9a-f]{32})$/m.exec(text)?.[1];
const keptName = (text) => /^# board-name (.+)$/m.exec(text)?.[1];
// The kept-run file ports/common/kept_run.cpp writes for the desktop: the
// replay with the two comment lines after its first. Here, not in the module,
// which every visit downloads; a checked name holds no line break.
export function keptRunText(replay, ticket, name) {
  const cut = replay.indexOf('\n') + 1;
  return `${replay.slice(0, cut)}# board-ticket ${ticket}\n# board-name ${name}\n${replay.slice(cut)}`;
}

// The board's rule for names, so that a name it would refuse is told before the game:
// trimmed, NFC, 1 to 16 characters, none a control, format, private or unassigned one.
export function checkName(text) {
  if (typeof text !== 'string' || text.length > 64 * MaxNameCharacters) return { reason: 'the name is longer than 16 characters' };
  const name = text.normalize('NFC').trim();
  const characters = [...name];
  if (characters.length === 0) return { reason: 'the name is empty' };
  if (characters.length > MaxNameCharacters) return { reason: 'the name is longer than 16 characters' };
  if (/[\p{Cc}\p{Cf}\p{Cn}\p{Cs}\p{Co}\p{Zl}\p{Zp}]/u.test(name)) return { reason: 'the name holds a character that cannot be shown' };
  return { name };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One request to the board: { status, body (parsed JSON or null), retryAfter (seconds) },
// or { failed: why } when no answer came.
async function ask(method, path, body) {
  let response;
  try {
    response = await fetch(path, {
      method, cache: 'no-store', headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (error) {
    return { failed: error instanceof Error ? error.message : 'no answer' };
  }
  let json = null;
  try {
    const text = await response.text();
    if (text.length <= MaxAnswerBytes) json = JSON.parse(text);
  } catch { /* not the board's JSON: told by its status */ }
  const wait = Number(response.headers.get('retry-after'));
  return { status: response.status, body: json && typeof json === 'object' ? json : null,
    retryAfter: Number.isInteger(wait) && wait >= 0 ? Math.min(wait, LongestWaitSeconds) : 5 };
}

// The board's reason for a refusal, shown as text and cut to a line's length.
const reasonOf = (answer) => {
  const why = answer.body && typeof answer.body.error === 'string' ? answer.body.error.slice(0, 200) : '';
  return why || `it answered ${answer.status}`;
};

// The controls, beside the palette in the page's bar.
const Controls = `<button id="board-play" title="a fresh game whose run goes to this site's hiscore board: no rewind, states, slow motion or frame advance">play for the board</button>
<input id="board-name" maxlength="64" size="9" placeholder="your name" aria-label="your name on the board" autocomplete="nickname" spellcheck="false">
<a href="/">board</a> <span id="board-said"></span> <button id="board-save" title="download the run as a .replay file, which morvathelquint-board submit can send" hidden>save the run</button>
<button id="board-again" title="send the board runs kept in this browser, which no board has answered for" hidden>send again</button>`;
const Style = `#bar input { background: #222; color: #ccc; border: 1px solid #444; border-radius: 3px; font: inherit; user-select: text; -webkit-user-select: text; }
#bar a { color: #aac; }
#board-said { display: inline-block; max-width: 40vw; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; vertical-align: bottom; }`;

// The board's client, or null when the page's origin does not answer GET /health
// as a board. boot(start) boots the player's own game, or a board run's with
// start (which boots the module and returns what went wrong, or '').
export async function makeBoard({ machine, store, notice, releaseAll, boot, resume }) {
  const health = (await ask('GET', '/health')).body;
  if (health?.status !== 'ok' || typeof health.build !== 'string') return null;
  const $ = (id) => document.getElementById(id);
  const panel = document.createElement('span');
  panel.id = 'board';
  panel.innerHTML = Controls;
  $('bar').insertBefore(panel, $('palette').parentElement);
  const style = document.createElement('style');
  style.textContent = Style;
  document.head.append(style);
  const play = $('board-play'), nameField = $('board-name'), said = $('board-said'), keep = $('board-save'), again = $('board-again');
  const pageBuild = machine.text(machine.web_build());
  if (health.build !== pageBuild) {
    play.disabled = true;
    play.title = `this board plays build ${health.build.slice(0, 40)}, this page is build ${pageBuild}`;
  }
  // The board run: its ticket, name and phase ('menus', 'playing', 'sent'), or null.
  let run = null;

  // The replay "save the run" downloads: the one sent, when sending it failed.
  let kept = '';
  const tell = (text, replay = '') => {
    said.textContent = text;
    said.title = text;
    kept = replay;
    keep.hidden = !replay;
    notice(text);
  };

  // A stored name is checked like a typed one; anything else is left out.
  const storedName = checkName(storageGet(NameKey) ?? '');
  if (storedName.name) nameField.value = storedName.name;
  nameField.addEventListener('change', () => {
    const checked = checkName(nameField.value);
    if (checked.name) storageSet(NameKey, checked.name);
  });
  // The field keeps its keys from the game.
  nameField.addEventListener('keyup', (event) => event.stopPropagation());
  nameField.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.code === 'Enter' || event.code === 'NumpadEnter') {
      event.preventDefault();
      start();
    } else if (event.code === 'Escape') {
      nameField.blur();
    }
  });
  play.addEventListener('click', (event) => {
    event.currentTarget.blur();
    start();
  });
  keep.addEventListener('click', (event) => {
    event.currentTarget.blur();
    if (kept) saveReplay(kept);
  });

  // The kept runs an earlier visit left, each checked as this page writes them.
  const limit = machine.web_input_limit();
  const stored = await store.kept(UnsentName);
  let unsent = (Array.isArray(stored) ? stored : []).filter((text) => typeof text === 'string' && text.length <= limit
    && keptTicket(text) && keptName(text)).slice(-MaxUnsent);
  const storeUnsent = () => {
    again.hidden = unsent.length === 0;
    return store.keep(UnsentName, unsent.length ? unsent.slice() : undefined);
  };
  again.addEventListener('click', (event) => {
    event.currentTarget.blur();
    sendAgain();
  });
  if (unsent.length) {
    again.hidden = false;
    tell(`${unsent.length === 1 ? 'A board run' : `${unsent.length} board runs`} kept in this browser ${unsent.length === 1 ? 'was' : 'were'} not sent: "send again" sends ${unsent.length === 1 ? 'it' : 'them'}.`);
  }

  // The game the run was played in is gone (another boot, a replay watched).
  function end(why = '') {
    if (!run) return;
    if (run.phase !== 'sent') tell(`The board run ended${why}: nothing was sent to the board.`);
    run = null;
  }

  async function start() {
    const checked = checkName(nameField.value);
    if (checked.reason) {
      tell(`Your name for the board: ${checked.reason}.`);
      nameField.focus();
      return;
    }
    nameField.value = checked.name;
    nameField.blur();
    storageSet(NameKey, checked.name);
    play.disabled = true;
    try {
      const answer = await ask('POST', '/api/tickets');
      if (answer.failed) return tell(`The board could not be reached (${answer.failed}): no board run was started.`);
      if (answer.status === 429 || answer.status === 503) {
        return tell(`The board gives no ticket now (${reasonOf(answer)}); try again in ${answer.retryAfter} s.`);
      }
      if (answer.status !== 201) return tell(`The board gave no ticket: ${reasonOf(answer)}.`);
      const ticket = answer.body || {};
      if (!/^[0-9a-f]{32}$/.test(ticket.ticket) || !Number.isInteger(ticket.seed) || ticket.seed < 0 || ticket.seed > 0xffffffff
        || !/^[0-9a-f]{32}$/.test(ticket.settings)) {
        return tell('The board\'s ticket is not one this page can play.');
      }
      if (ticket.build !== pageBuild) {
        return tell(`The board plays build ${String(ticket.build).slice(0, 40)}; this page is build ${pageBuild}. Reload the page for the board's build.`);
      }
      const record = Uint8Array.from(ticket.settings.match(/../g), (pair) => parseInt(pair, 16));
      // A run sent before is done with; its answer still comes.
      run = null;
      releaseAll();
      const problem = boot(() => {
        machine.put(record);
        // The time-travel layer of this boot refuses the aids (rewind, states, slow motion, frame advance).
        machine.web_allow_aids(0);
        const refused = machine.text(machine.web_board_boot(ticket.seed));
        machine.web_allow_aids(1);
        return refused;
      });
      if (problem) {
        boot();
        return tell(`The board run cannot start: ${problem}.`);
      }
      resume();
      run = { ticket: ticket.ticket, name: checked.name, phase: 'menus' };
      tell('A board run: start a game from the menu. Rewind, states, slow motion and frame advance are off until the game is over.');
    } finally {
      play.disabled = false;
    }
  }

  // One kept run to the board, sent again while the board is busy: the board's answer.
  async function post(text) {
    let answer;
    for (let attempt = 0; ; ++attempt) {
      answer = await ask('POST', '/api/runs', { ticket: keptTicket(text), name: keptName(text), build: pageBuild, replay: text });
      if (answer.failed || answer.status !== 503 && answer.status !== 429 || attempt === Retries) return answer;
      tell(`The board is busy (${reasonOf(answer)}); the run goes again in ${answer.retryAfter} s.`);
      await sleep(1000 * answer.retryAfter);
    }
  }
  // A run the board answered for is done with; one it never took stays kept (unreached, busy, failing).
  async function sent(text, answer) {
    const entry = answer.body || {};
    const unanswered = answer.failed || answer.status === 503 || answer.status === 429 || answer.status >= 500;
    if (!unanswered) {
      unsent = unsent.filter((other) => other !== text);
      await storeUnsent();
    }
    const later = 'it is kept in this browser: "send again" sends it, or save it and send it with morvathelquint-board submit';
    if (answer.failed) return tell(`The board could not be reached (${answer.failed}): the run was not entered; ${later}.`, text);
    if (answer.status === 201 && Number.isInteger(entry.rank) && Number.isInteger(entry.score)) {
      return tell(`On the board: rank ${entry.rank} with ${entry.score} points, as the board played your run.`);
    }
    if (unanswered) return tell(`The board did not take the run (${reasonOf(answer)}); ${later}.`, text);
    tell(`The board refused the run: ${reasonOf(answer)}. You can save it as a replay.`, text);
  }

  // At the game over the run is kept before it is sent: whatever becomes of the sending, it is not lost.
  async function submit() {
    const replay = machine.text(machine.web_replay());
    if (!replay) return tell('The run is no longer one replay: nothing was sent to the board.');
    const text = keptRunText(replay, run.ticket, run.name);
    unsent = [...unsent, text].slice(-MaxUnsent);
    await storeUnsent();
    tell('Game over: the board is playing your run again...');
    await sent(text, await post(text));
  }

  // "send again": every kept run, oldest first.
  let sending = false;
  async function sendAgain() {
    if (sending) return;
    sending = true;
    again.disabled = true;
    try {
      for (const text of unsent.slice()) await sent(text, await post(text));
    } finally {
      sending = false;
      again.disabled = false;
    }
  }

  return {
    // After every call that ran the game: the run's phase follows the screens.
    settled() {
      // A watched replay took the board run's game away.
      if (machine.web_watching() !== 0) end(' for the replay');
      if (!run) return;
      const inGame = machine.web_in_game() !== 0, over = machine.web_on_game_over() !== 0;
      if (run.phase === 'menus' && inGame) run.phase = 'playing';
      else if (run.phase === 'playing' && over) {
        run.phase = 'sent';
        submit();
      } else if (run.phase === 'playing' && !inGame) {
        end();
        tell('The board run ended: the game was left before its game over.');
      } else if (run.phase === 'sent' && !over) {
        // The player leaves the game-over screen: back to their own game.
        end();
        boot();
      }
    },
    end,
    // For tests: the run's phase, or null; how many runs are kept unsent.
    phase: () => (run ? run.phase : null),
    unsent: () => unsent.length,
  };
}
