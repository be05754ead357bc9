// The game's screen: a canvas of the handheld's 176 x 220 pixels, each frame put on it whole.
export const WIDTH = 176;
export const HEIGHT = 220;
export const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });

export function present(rgba, width, height) {
  context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
}
