// Fixed elements are drawn in the first strip, where they stand at the top
// of the page; below it they would repeat in every strip. Sticky elements
// sit in the flow where they stand unless the page is scrolled past them, so
// as static ones they stay at that place. The page's own inline values are
// kept in our world and given back afterwards.
async function scrollForStrip(top, hideFloating) {
  jump(top);
  await rendered();
  if (hideFloating) {
    const saved = window.vistrelFloating || (window.vistrelFloating = new Map());
    for (const element of document.querySelectorAll('body *')) {
      if (saved.has(element)) continue;
      const position = getComputedStyle(element).position;
      let name = '', value = '';
      if (position === 'fixed') { name = 'opacity'; value = '0'; }
      else if (position === 'sticky') { name = 'position'; value = 'static'; }
      else continue;
      saved.set(element, [name, element.style.getPropertyValue(name),
                          element.style.getPropertyPriority(name)]);
      element.style.setProperty(name, value, 'important');
    }
  }
  return Math.round(window.scrollY);
}

function restoreFloating() {
  const saved = window.vistrelFloating;
  window.vistrelFloating = null;
  if (saved) {
    for (const [element, [name, value, priority]] of saved) {
      if (value === '') element.style.removeProperty(name);
      else element.style.setProperty(name, value, priority);
    }
  }
  jump(0);
  return true;
}
