// The page shown when the game has ended, or could not start beside another tab's.
export function startEnded() {
  document.getElementById('again').addEventListener('click', () => window.location.reload());
}

export function showEnded(otherCopy) {
  document.getElementById('ended-text').textContent =
    otherCopy ? 'RazezAde is already open in another tab' : 'RazezAde has ended.';
  document.getElementById('again').textContent = otherCopy ? 'Try again' : 'Play again';
  document.getElementById('ended').classList.add('shown');
  document.getElementById('again').focus();
}
