// The inline overflow styles of the root element and the body, which a
// capture sets to keep scrollbars out of the drawing and gives back after.
function overflowElements() {
  const html = document.getElementsByTagName('html').item(0);
  if (!html) throw new Error('The document has no html element');
  const body = document.body;
  if (!body) throw new Error('The document has no body');
  return [html, body];
}

function readOverflow() {
  const [html, body] = overflowElements();
  return [html.style.overflowX, html.style.overflowY, body.style.overflowX, body.style.overflowY];
}

function writeOverflow(htmlX, htmlY, bodyX, bodyY) {
  const [html, body] = overflowElements();
  html.style.overflowX = htmlX;
  html.style.overflowY = htmlY;
  body.style.overflowX = bodyX;
  body.style.overflowY = bodyY;
  return true;
}
