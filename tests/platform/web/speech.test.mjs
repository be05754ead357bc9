// The page for a screen reader: the canvas an image labelled with what the screen shows, a live
// region that announces each change, the controls told in words, and zoom left to the player.
// ("Play again" and Enter: instance.test.mjs.)
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { keyboard, tap } from './drive.mjs';
import { openGame, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';

const shared = useBrowserAndSite();

// What the browser's accessibility tree holds: the image's name and the live region's text.
async function heard(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const image = nodes.find((node) => node.role?.value === 'image');
  const region = nodes.find((node) => (node.properties || []).some((p) => p.name === 'live' && p.value.value === 'polite'));
  const text = (node) => (node.role?.value === 'StaticText' ? node.name.value
    : (node.childIds || []).map((id) => byId.get(id)).filter(Boolean).map(text).join(''));
  return { image: image?.name?.value, live: region ? text(region) : null };
}

test('the screen in words: the title, then the list with the chosen level, then play', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  const cdp = await context.newCDPSession(page);
  await waitForCopies(page, 6);
  const title = 'RazezAde, a puzzle of lights. B plays, A quits.';
  assert.deepEqual(await heard(cdp), { image: title, live: title });
  const input = keyboard(page);
  await tap(page, input, 'b');
  await waitFrames(page, 2);
  const list = 'Level select. Level 3 of 99: no record yet.';
  assert.deepEqual(await heard(cdp), { image: list, live: list });
  await tap(page, input, 'b');
  await waitFrames(page, 2);
  const play = await heard(cdp);
  assert.match(play.live, /^Level 3: 0 flips, \d+ lights? on\. Selector on row 1, column 1, (on|off)\.$/);
  assert.match(play.image, /^Level 3: \d+ seconds?, 0 flips, \d+ lights? on\.$/, 'the label has the clock too');
  const help = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return document.getElementById(canvas.getAttribute('aria-describedby')).textContent;
  });
  assert.match(help, /arrows/);
  assert.match(help, /Touch/);
  assert.deepEqual(problems, []);
  await context.close();
});

test('pinch zoom is the player\'s; double taps zoom nothing and the pad takes no gesture', async () => {
  const context = await shared.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const { page } = await openGame(context, shared.site.url);
  const viewport = await page.locator('meta[name="viewport"]').getAttribute('content');
  assert.doesNotMatch(viewport, /user-scalable\s*=\s*(no|0)|maximum-scale/);
  const touchAction = (selector) => page.locator(selector).evaluate((element) => getComputedStyle(element).touchAction);
  assert.equal(await touchAction('html'), 'manipulation');
  assert.equal(await touchAction('#dpad'), 'none');
  assert.equal(await touchAction('#start'), 'none');
  await context.close();
});
