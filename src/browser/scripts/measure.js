// A question any page that still runs its scripts answers at once.
function ping() {
  return 0;
}

// The size the page itself lays out at.
function viewport() {
  return [window.innerWidth, window.innerHeight];
}

function scrollSize() {
  const body = document.body;
  if (!body) throw new Error('The document has no body');
  return [body.scrollWidth, body.scrollHeight];
}

// Whether the document holds an element the selector matches; a selector
// that is no selector fails the call.
function hasElement(selector) {
  return document.querySelector(selector) !== null;
}

// Where the page stands in the view, for the scrollbars drawn beside it.
function pageScroll() {
  const root = document.scrollingElement || document.documentElement;
  return [Math.round(window.scrollX), Math.round(window.scrollY),
          root ? root.scrollWidth : 0, root ? root.scrollHeight : 0];
}
