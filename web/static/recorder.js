// @ts-check
/** Victory sounds: recorded with the microphone or picked from the phone, sent as a data URL. */

/** Longest victory clip the server stores. */
export const CLIP_LIMIT = 400000;
/** Recording stops by itself after this long. */
export const RECORD_MS = 4000;

/**
 * @param {Blob} blob
 * @returns {Promise<string>}
 */
export function blob_to_data_url(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error('The sound could not be read.'));
    reader.readAsDataURL(blob);
  });
}

/**
 * Checks a clip against the server's rules; returns a sentence for a person when it fails.
 * @param {string} url
 * @returns {string|null}
 */
export function clip_problem(url) {
  if (!url.startsWith('data:audio')) return 'That file is not a sound.';
  if (url.length > CLIP_LIMIT) return 'That sound is too long — keep it to a few seconds.';
  return null;
}

/** Whether this browser can record from the microphone. */
export function can_record() {
  return typeof MediaRecorder !== 'undefined' && Boolean(navigator.mediaDevices?.getUserMedia);
}

/**
 * Records up to RECORD_MS of microphone sound.
 * @param {(stop: () => void) => void} on_started receives a function that ends the recording early
 * @returns {Promise<string>} the recording as a data URL
 */
export async function record_clip(on_started) {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  try {
    const recorder = new MediaRecorder(stream);
    /** @type {Blob[]} */
    const parts = [];
    recorder.ondataavailable = (ev) => { if (ev.data.size) parts.push(ev.data); };
    const done = new Promise((resolve) => { recorder.onstop = resolve; });
    recorder.start();
    const stop = () => { if (recorder.state === 'recording') recorder.stop(); };
    const timer = setTimeout(stop, RECORD_MS);
    on_started(stop);
    await done;
    clearTimeout(timer);
    const type = (recorder.mimeType || 'audio/webm').startsWith('audio') ? recorder.mimeType || 'audio/webm' : 'audio/webm';
    return await blob_to_data_url(new Blob(parts, { type }));
  } finally {
    for (const track of stream.getTracks()) track.stop();
  }
}
