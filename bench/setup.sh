#!/usr/bin/env bash
# Installs what the comparing benchmarks drive besides Vistrel: Debian's
# chromium, nodejs and npm, Xvfb, wkhtmltopdf (for wkhtmltoimage) and strace
# (for the cold start's profile), and playwright-core from npm into
# build-bench/throughput-node. playwright-core downloads no browser; it
# drives the installed chromium. Run from the
# project root, as root; bench/throughput and bench/cold-start run it when
# something is missing. CI runs no benchmarks, so scripts/setup.sh leaves
# all this out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

missing=()
command -v chromium >/dev/null || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v wkhtmltoimage >/dev/null || missing+=(wkhtmltopdf)
command -v strace >/dev/null || missing+=(strace)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

node_dir="$root/build-bench/throughput-node"
if [ ! -d "$node_dir/node_modules/playwright-core" ]; then
  mkdir -p "$node_dir"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$node_dir" --no-audit --no-fund \
    --silent playwright-core@1.66.0 >/dev/null
fi
