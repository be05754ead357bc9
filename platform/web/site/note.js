// The line over the top of the page that tells the player what the page could not do.
const note = document.getElementById('note');

export function say(text) {
  note.textContent = text;
  note.hidden = false;
}
