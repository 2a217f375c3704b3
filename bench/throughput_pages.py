"""The page sets bench/throughput serves on loopback, written into a folder.

cards: small pages of a style sheet, an SVG picture, text and a table.
articles: pages made like real sites: a web font served by the same server,
a long article with headings, lists, quotes and code, a wide table, photos
(PNG), a canvas chart drawn by a script, a table of contents and reading
time built by another, a header, a side bar and a footer.
"""
import glob
import math
import os
import shutil
import struct
import zlib

WORDS = ("capture thumbnail page browser filter pixel queue service request window batch "
         "image resample triangle lanczos colour render layout network socket engine frame "
         "document style script table column border margin header footer article").split()


def _text(seed, count):
    return " ".join(WORDS[(seed * 7 + i * 3 + i // 5) % len(WORDS)] for i in range(count))


def write_cards(folder, pages):
    """Pages of text, a table, a gradient, an SVG picture and a style sheet."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "site.css"), "w") as f:
        f.write(
            "body{font-family:sans-serif;margin:0;background:#f4f1ea;color:#222}"
            "header{background:linear-gradient(90deg,#1d4e89,#7fb800);color:#fff;padding:24px}"
            "main{display:grid;grid-template-columns:2fr 1fr;gap:16px;padding:16px}"
            "table{border-collapse:collapse}td,th{border:1px solid #999;padding:4px 8px}"
            ".card{background:#fff;border-radius:8px;box-shadow:0 2px 6px #0003;padding:12px}"
        )
    with open(os.path.join(folder, "picture.svg"), "w") as f:
        circles = "".join(
            f'<circle cx="{20 + 37 * i % 260}" cy="{30 + 53 * i % 160}" r="{8 + i % 25}" '
            f'fill="hsl({i * 47 % 360},70%,55%)" opacity="0.8"/>'
            for i in range(40)
        )
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="280" height="200">{circles}</svg>')
    names = []
    for n in range(pages):
        text = _text(n, 160)
        rows = "".join(
            f"<tr><td>{n}.{r}</td><td>{WORDS[(n + r) % len(WORDS)]}</td><td>{(n * 31 + r * 17) % 997}</td></tr>"
            for r in range(12)
        )
        name = f"page{n:02}.html"
        with open(os.path.join(folder, name), "w") as f:
            f.write(
                f"<!doctype html><html><head><meta charset='utf-8'><title>Page {n}</title>"
                f"<link rel='stylesheet' href='site.css'></head><body>"
                f"<header><h1>Page {n}</h1><p>{text[:120]}</p></header><main>"
                f"<div class='card'><h2>Text</h2><p>{text}</p><p>{text[::-1]}</p></div>"
                f"<div class='card'><img src='picture.svg' width='280' height='200' alt=''>"
                f"<table><tr><th>#</th><th>word</th><th>value</th></tr>{rows}</table></div>"
                f"</main></body></html>"
            )
        names.append(name)
    return names


def _png(path, width, height, seed):
    """A photo-like RGB picture: soft colour fields with grain, so it compresses as photos do."""
    red = [int(128 + 100 * math.sin((x + seed * 13) / 47.0)) for x in range(width)]
    green_x = [int(45 * math.sin(x / 90.0 + seed)) for x in range(width)]
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        green_y = int(128 + 45 * math.sin((y + seed * 7) / 31.0))
        blue_y = int(150 + 80 * math.cos(y / 61.0 + seed))
        for x in range(width):
            grain = (x * 7919 + y * 104729 + seed * 31337) % 23
            rows += bytes((min(255, red[x] + grain), min(255, max(0, green_y + green_x[x] + grain)),
                           min(255, max(0, blue_y - grain))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def _font(preferred):
    """A TrueType file of this machine for the web font, the preferred name first."""
    for name in preferred:
        found = glob.glob(f"/usr/share/fonts/truetype/**/{name}", recursive=True)
        if found:
            return found[0]
    found = glob.glob("/usr/share/fonts/truetype/**/*.ttf", recursive=True)
    if not found:
        raise SystemExit("no TrueType font under /usr/share/fonts for the article pages")
    return sorted(found)[0]


ARTICLE_CSS = """
@font-face{font-family:"Article Serif";src:url(fonts/body.ttf) format("truetype");font-display:block}
@font-face{font-family:"Article Head";src:url(fonts/head.ttf) format("truetype");font-display:block}
body{margin:0;font:17px/1.6 "Article Serif",serif;color:#1b1b1b;background:#fff}
.top{display:flex;align-items:center;gap:24px;padding:10px 32px;background:#0b3954;color:#fff}
.top a{color:#cfe8ff;text-decoration:none;font:600 15px "Article Head",sans-serif}
.top .logo{font:700 22px "Article Head",sans-serif}
.wrap{display:grid;grid-template-columns:220px 1fr;gap:32px;max-width:1100px;margin:0 auto;padding:24px}
nav.toc{position:sticky;top:12px;align-self:start;font:14px/1.5 "Article Head",sans-serif}
nav.toc li{margin:4px 0}
h1,h2,h3{font-family:"Article Head",sans-serif;line-height:1.25}
h1{font-size:38px;margin:0 0 8px}
.meta{color:#666;font-size:14px}
figure{margin:24px 0}figure img{width:100%;height:auto;border-radius:6px}
figcaption{font-size:13px;color:#555}
blockquote{border-left:4px solid #0b3954;margin:16px 0;padding:4px 16px;color:#333;background:#f3f7fa}
pre{background:#272822;color:#f8f8f2;padding:12px;overflow:auto;font:13px/1.45 monospace;border-radius:4px}
pre .kw{color:#f92672}pre .num{color:#ae81ff}
table{border-collapse:collapse;width:100%;font-size:14px;margin:16px 0}
th{background:#0b3954;color:#fff;text-align:left}
td,th{padding:6px 8px;border-bottom:1px solid #ddd}
tr:nth-child(even) td{background:#f6f8fa}
.chart{width:100%;height:220px;border:1px solid #ddd}
footer{background:#222;color:#bbb;padding:24px 32px;font-size:13px}
"""

ARTICLE_JS = """
(function () {
  var toc = document.getElementById("toc");
  var heads = document.querySelectorAll("article h2, article h3");
  for (var i = 0; i < heads.length; i++) {
    heads[i].id = "s" + i;
    var li = document.createElement("li");
    li.style.marginLeft = heads[i].tagName === "H3" ? "12px" : "0";
    var a = document.createElement("a");
    a.href = "#s" + i;
    a.textContent = heads[i].textContent;
    li.appendChild(a);
    toc.appendChild(li);
  }
  var words = document.querySelector("article").textContent.split(/\\s+/).length;
  document.getElementById("reading").textContent = Math.ceil(words / 230) + " min read";
  var blocks = document.querySelectorAll("pre code");
  for (var b = 0; b < blocks.length; b++) {
    blocks[b].innerHTML = blocks[b].textContent
      .replace(/\\b(function|return|var|for|if|const)\\b/g, '<span class="kw">$1</span>')
      .replace(/\\b(\\d+)\\b/g, '<span class="num">$1</span>');
  }
  var canvas = document.getElementById("chart");
  var ctx = canvas.getContext("2d");
  var seed = Number(canvas.dataset.seed);
  canvas.width = canvas.clientWidth;
  canvas.height = canvas.clientHeight;
  ctx.strokeStyle = "#0b3954";
  ctx.lineWidth = 2;
  ctx.beginPath();
  for (var x = 0; x < canvas.width; x += 4) {
    var y = canvas.height / 2 + Math.sin((x + seed * 40) / 37) * 60 + Math.cos(x / 11) * 12;
    if (x === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
  }
  ctx.stroke();
  for (var k = 0; k < 24; k++) {
    ctx.fillStyle = "hsl(" + ((seed * 29 + k * 15) % 360) + ",60%,55%)";
    ctx.fillRect(8 + k * (canvas.width - 16) / 24, canvas.height - 8 - (k * 37 + seed * 11) % 90,
                 (canvas.width - 16) / 24 - 3, (k * 37 + seed * 11) % 90);
  }
})();
"""


def write_articles(folder, pages):
    """Article pages with a web font, photos, a long text, a wide table, code and scripts."""
    os.makedirs(os.path.join(folder, "fonts"), exist_ok=True)
    os.makedirs(os.path.join(folder, "img"), exist_ok=True)
    shutil.copyfile(_font(["Caladea-Regular.ttf", "DejaVuSerif.ttf"]),
                    os.path.join(folder, "fonts", "body.ttf"))
    shutil.copyfile(_font(["Carlito-Bold.ttf", "DejaVuSans-Bold.ttf"]),
                    os.path.join(folder, "fonts", "head.ttf"))
    with open(os.path.join(folder, "article.css"), "w") as f:
        f.write(ARTICLE_CSS)
    with open(os.path.join(folder, "article.js"), "w") as f:
        f.write(ARTICLE_JS)
    names = []
    for n in range(pages):
        for k in range(2):
            _png(os.path.join(folder, "img", f"photo{n:02}-{k}.png"), 480, 270, n * 2 + k)
        sections = []
        for s in range(8):
            paragraphs = "".join(f"<p>{_text(n * 11 + s * 3 + p, 90)}.</p>" for p in range(3))
            extra = ""
            if s == 1:
                extra = (f"<figure><img src='img/photo{n:02}-0.png' width='480' height='270' alt=''>"
                         f"<figcaption>Figure 1. {_text(n + 3, 10)}</figcaption></figure>")
            elif s == 2:
                extra = ("<pre><code>function thumbnail(page, width) {\n"
                         "  var scale = width / page.width;\n"
                         f"  for (var i = 0; i &lt; {n + 12}; i++) step(i);\n"
                         "  return resample(page, scale);\n}</code></pre>")
            elif s == 3:
                rows = "".join(
                    "<tr>" + "".join(f"<td>{(n * 53 + r * 17 + c * 7) % 1000}</td>" for c in range(5)) +
                    f"<td>{WORDS[(n + r) % len(WORDS)]}</td></tr>"
                    for r in range(30))
                extra = ("<table><tr><th>id</th><th>load</th><th>draw</th><th>resize</th>"
                         f"<th>write</th><th>name</th></tr>{rows}</table>")
            elif s == 4:
                extra = f"<blockquote>{_text(n + 40, 40)}</blockquote>"
            elif s == 5:
                extra = f"<canvas id='chart' class='chart' data-seed='{n}'></canvas>"
            elif s == 6:
                extra = (f"<figure><img src='img/photo{n:02}-1.png' width='480' height='270' alt=''>"
                         f"<figcaption>Figure 2. {_text(n + 5, 12)}</figcaption></figure>"
                         "<ul>" + "".join(f"<li>{_text(n + i, 12)}</li>" for i in range(6)) + "</ul>")
            heading = "h3" if s % 3 == 2 else "h2"
            sections.append(f"<{heading}>{_text(n + s, 5).title()}</{heading}>{paragraphs}{extra}")
        name = f"article{n:02}.html"
        links = "".join(f"<a href='#'>{WORDS[(n + i) % len(WORDS)].title()}</a>" for i in range(5))
        with open(os.path.join(folder, name), "w") as f:
            f.write(
                f"<!doctype html><html lang='en'><head><meta charset='utf-8'>"
                f"<title>Article {n}</title><link rel='stylesheet' href='article.css'>"
                f"<script>document.documentElement.className='js';</script></head><body>"
                f"<div class='top'><span class='logo'>Site {n % 4}</span>{links}</div>"
                f"<div class='wrap'><nav class='toc'><strong>Contents</strong><ol id='toc'></ol></nav>"
                f"<article><h1>{_text(n, 7).title()}</h1>"
                f"<p class='meta'>Published 2026-0{1 + n % 9}-1{n % 10} &middot; "
                f"<span id='reading'></span></p>"
                f"<figure><img src='img/photo{n:02}-0.png' width='480' height='270' alt=''></figure>"
                f"{''.join(sections)}</article></div>"
                f"<footer>{_text(n + 60, 30)}</footer>"
                f"<script src='article.js'></script></body></html>"
            )
        names.append(name)
    return names


PAGE_SETS = {"cards": write_cards, "articles": write_articles}
