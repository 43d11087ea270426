// @ts-check
/** Keeps the phone's screen on during a game where the browser allows it. */

/** @type {any} */
let sentinel = null;
let wanted = false;

async function acquire() {
  const nav = /** @type {any} */ (navigator);
  if (!wanted || !nav.wakeLock || document.visibilityState !== 'visible' || sentinel) return;
  try {
    sentinel = await nav.wakeLock.request('screen');
    sentinel.addEventListener('release', () => { sentinel = null; });
  } catch {
    sentinel = null; // refused (battery saver, no user gesture yet): the game still works
  }
}

// The browser drops the lock whenever the page is hidden; take it again on return.
document.addEventListener('visibilitychange', () => { acquire(); });

/** Asks for the screen to stay on from now on. */
export function keep_awake() {
  wanted = true;
  acquire();
}

/** Lets the screen sleep again. */
export function let_sleep() {
  wanted = false;
  if (sentinel) {
    sentinel.release().catch(() => {});
    sentinel = null;
  }
}
