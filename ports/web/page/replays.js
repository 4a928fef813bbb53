// Replays in the page: the run so far downloaded as a .replay file, a .replay
// opened (picker or drop) and watched as the headless runner plays it, and a
// short replay carried in a link's fragment, deflated and in base64url.
const LinkPrefix = '#replay=';

// Refused: the reason in words for the player.
class Refused extends Error {}
// The bytes through the browser's deflate-raw stream (Kind: 'CompressionStream'
// or 'DecompressionStream'). A browser without one, or refusing the format,
// refuses links in words.
function through(bytes, Kind) {
  try {
    return new Blob([bytes]).stream().pipeThrough(new globalThis[Kind]('deflate-raw'));
  } catch {
    throw new Refused(Kind === 'CompressionStream' ? 'this browser cannot make links' : 'this browser cannot open links');
  }
}

async function deflate(text) {
  const bytes = new Uint8Array(await new Response(through(text, 'CompressionStream')).arrayBuffer());
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}
// At most limit bytes of text; inflating stops as soon as it passes them, so a
// small link that inflates to gigabytes never reaches memory.
async function inflate(text, limit) {
  let binary;
  try {
    binary = atob(text.replaceAll('-', '+').replaceAll('_', '/'));
  } catch {
    throw new Refused('it is damaged');
  }
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  const reader = through(bytes, 'DecompressionStream').getReader();
  const parts = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel().catch(() => {});
        throw new Refused(`it holds more than ${limit} bytes`);
      }
      parts.push(value);
    }
  } catch (error) {
    throw error instanceof Refused ? error : new Refused('it is damaged');
  }
  return new Blob(parts).text();
}

function stamp() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

// A replay's text downloaded as a .replay file named by the time.
export function saveReplay(text) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  link.download = `morvathelquint-${stamp()}.replay`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// began(true) takes on a watched run as the page takes on every new run.
export function makeReplays({ machine, notice, releaseAll, boot, began }) {
  const $ = (id) => document.getElementById(id);
  // The runner's cap on a replay, from the module, so every port has the one figure.
  const limit = machine.web_input_limit();
  const recorded = () => machine.text(machine.web_replay());

  function watch(text, where) {
    releaseAll();
    machine.put(text);
    const problem = machine.text(machine.web_watch());
    if (problem) {
      boot();
      notice(`That replay cannot be played (${where}): ${problem}`);
      return false;
    }
    notice('Watching a replay; when it ends, press a key to play your own game.');
    began(true);
    return true;
  }

  // After a loaded state the run is no longer one replay (a rewind only cuts the rewound ticks).
  const NoReplay = 'This run was loaded from a state, so it is no longer one replay: nothing to save or share.';
  $('save-replay').addEventListener('click', (event) => {
    event.currentTarget.blur();
    if (!recorded()) return notice(NoReplay);
    saveReplay(recorded());
  });
  const picker = $('replay-file');
  $('open-replay').addEventListener('click', (event) => {
    event.currentTarget.blur();
    picker.click();
  });
  const open = async (file) => {
    if (!file) return;
    if (file.size > limit) {
      notice(`That replay cannot be played (${file.name}): it is larger than ${limit} bytes`);
      return;
    }
    watch(await file.text(), file.name);
  };
  picker.addEventListener('change', () => {
    open(picker.files[0]);
    picker.value = '';
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    open(event.dataTransfer.files[0]);
  });
  $('share-replay').addEventListener('click', async (event) => {
    event.currentTarget.blur();
    if (!recorded()) return notice(NoReplay);
    let url;
    try {
      url = `${location.origin}${location.pathname}${LinkPrefix}${await deflate(recorded())}`;
    } catch (error) {
      return notice(`No link to this run: ${error instanceof Refused ? error.message : 'the browser could not pack it'}; save the replay instead.`);
    }
    try {
      await navigator.clipboard.writeText(url);
      notice(`A link to this run is on the clipboard (${url.length} characters).`);
    } catch {
      history.replaceState(null, '', url);
      notice('The address bar now holds a link to this run.');
    }
  });

  const fromLink = async () => {
    let text;
    try {
      text = await inflate(location.hash.slice(LinkPrefix.length), limit);
    } catch (error) {
      notice(`The replay in this link is refused: ${error.message}.`);
      return;
    }
    watch(text, 'link');
  };
  window.addEventListener('hashchange', () => {
    if (location.hash.startsWith(LinkPrefix)) fromLink();
  });

  return {
    watching: () => machine.web_watching() !== 0,
    // The key events of the run so far: [tick, kind, code].
    events: () => recorded().split('\n').filter((line) => line.startsWith('key ')).map((line) => line.split(' ').slice(1).map(Number)),
    watch,
    async openFromLink() {
      if (location.hash.startsWith(LinkPrefix)) await fromLink();
    },
    deflate,
  };
}
