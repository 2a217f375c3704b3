// Runs at the start of every frame's document in our world. A frame's
// document reports its start and its end (the load event, or going away
// before it) on the vistrelFrame channel, which only our world sees; the
// top document's own load is told by the engine's load events.
if (window !== window.top) {
  const id = Math.random().toString(36).slice(2) + '.' + Date.now().toString(36);
  const post = (event) => {
    try { window.webkit.messageHandlers.vistrelFrame.postMessage([event, id]); } catch (e) {}
  };
  let ended = false;
  const end = () => { if (!ended) { ended = true; post('end'); } };
  post('start');
  addEventListener('load', end);
  addEventListener('pagehide', end);
}
