// Waits until the page has rendered twice at its scroll position, so that
// its scroll handlers and intersection observers have run; a page that does
// not render (no frames come) is given a tenth of a second instead.
const rendered = () => new Promise((resolve) => {
  let over = false;
  const end = () => { if (!over) { over = true; resolve(); } };
  requestAnimationFrame(() => requestAnimationFrame(end));
  setTimeout(end, 100);
});

const jump = (y) => window.scrollTo({left: 0, top: y, behavior: 'instant'});
