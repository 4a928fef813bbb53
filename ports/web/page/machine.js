// The wasm module and the few helpers its exports need. Nothing here keeps a
// view of the module's memory: a call can grow the memory, which detaches
// every view taken before it, so each read or write takes a fresh one.

// Why the page could not start, in words for the player.
export class LoadError extends Error {}

export async function loadMachine(url) {
  const imports = { env: { emscripten_notify_memory_growth() {} } };
  let instance;
  try {
    // Compiled already by the page's inline script, unless that failed.
    const early = await window.morvathelquintModule?.catch(() => null);
    if (early) {
      instance = await WebAssembly.instantiate(early, imports);
    } else {
      const response = fetch(url);
      try {
        ({ instance } = await WebAssembly.instantiateStreaming(response, imports));
      } catch (streaming) {
        // A server that sends the wrong type still serves the bytes.
        const answer = await response;
        if (!answer.ok) throw new Error(`${url}: ${answer.status}`);
        ({ instance } = await WebAssembly.instantiate(await answer.arrayBuffer(), imports));
      }
    }
  } catch (error) {
    throw new LoadError(`The game files could not be loaded (${url}). Reload the page; if that does not help, the site is missing files.`, { cause: error });
  }
  return makeMachine(instance);
}

function makeMachine(instance) {
  const exports = instance.exports;
  exports._initialize();
  const memory = () => new Uint8Array(exports.memory.buffer);
  const machine = {
    ...exports,
    // A copy of size bytes at address.
    bytes: (address, size) => memory().slice(address, address + size),
    // The text a web_* call returned.
    text: (address) => new TextDecoder().decode(memory().subarray(address, address + exports.web_text_length())),
    // Bytes (or text) into the transfer buffer.
    put(data) {
      const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
      const at = exports.web_transfer(bytes.length);
      memory().set(bytes, at);
    },
    taken: () => memory().slice(exports.web_transfer_data(), exports.web_transfer_data() + exports.web_transfer_size()),
    words: (address, count) => new Uint32Array(exports.memory.buffer.slice(address, address + 4 * count)),
    halfwords: (address, count) => new Uint16Array(exports.memory.buffer.slice(address, address + 2 * count)),
  };
  return machine;
}
