// A page may load what comes into sight only once it has; so the pass shows
// it every part of the page once. An image that has begun to load is waited
// for; one that is not displayed at all never will be.
async function scrollPass(maxHeight, waitMs) {
  const root = document.scrollingElement || document.documentElement;
  if (!root) return true;
  const step = Math.max(1, window.innerHeight);
  const bottom = Math.min(root.scrollHeight, maxHeight);
  for (let y = step; y < bottom; y += step) {
    jump(y);
    await rendered();
  }
  jump(0);
  await rendered();
  const deadline = Date.now() + waitMs;
  const loading = () => Array.from(document.images).some(
      (image) => !image.complete && image.getClientRects().length > 0);
  while (loading() && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  await rendered();
  return true;
}
