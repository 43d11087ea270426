// @ts-check
/**
 * Photo avatars are shrunk on the phone: the server keeps a photo only when its data URL is at
 * most 24000 characters, so the picture is cropped square and re-encoded smaller until it fits.
 */

/** Longest photo data URL the server accepts. */
export const PHOTO_LIMIT = 24000;

const SIZES = [192, 160, 128, 112, 96, 80, 64, 48];
const QUALITIES = [0.82, 0.68, 0.55, 0.42];

/**
 * Encodes a square crop of `source` as the largest JPEG data URL that fits `limit`.
 * @param {CanvasImageSource & {width: number, height: number}} source
 * @param {number} [limit]
 * @returns {string|null} null when even the smallest try is too long
 */
export function fit_photo(source, limit = PHOTO_LIMIT) {
  const w = Number(source.width) || 0;
  const h = Number(source.height) || 0;
  if (!w || !h) return null;
  const side = Math.min(w, h);
  const sx = (w - side) / 2;
  const sy = (h - side) / 2;
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  for (const size of SIZES) {
    canvas.width = canvas.height = size;
    ctx.fillStyle = '#ffffff'; // JPEG has no transparency: give see-through pictures a white ground
    ctx.fillRect(0, 0, size, size);
    ctx.drawImage(source, sx, sy, side, side, 0, 0, size, size);
    for (const q of QUALITIES) {
      const url = canvas.toDataURL('image/jpeg', q);
      if (url.length <= limit && url.startsWith('data:image')) return url;
    }
  }
  return null;
}

/**
 * Reads a picked or taken picture and shrinks it to an avatar photo.
 * @param {Blob} file
 * @returns {Promise<string>} the data URL
 */
export async function shrink_photo(file) {
  if (!file.type.startsWith('image/')) throw new Error('That file is not a picture.');
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.decoding = 'async';
    img.src = url;
    await img.decode().catch(() => { throw new Error('That picture could not be opened.'); });
    // A decoded image that is not in the page reports its natural size as width and height.
    const fitted = fit_photo(img);
    if (!fitted) throw new Error('That picture could not be made small enough.');
    return fitted;
  } finally {
    URL.revokeObjectURL(url);
  }
}
