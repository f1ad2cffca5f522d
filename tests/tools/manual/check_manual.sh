#!/usr/bin/env bash
# Opens the built manual (the help folder beside the program) in headless Chromium and
# checks, in the browser, that every page is reached from the first page, every link
# between the pages leads to a page (and to an anchor on it when it names one), every page
# has its title, and the keyword index links to terms of every page.
# Usage: check_manual.sh <help folder>
set -euo pipefail
manual=$(cd "$1" && pwd)
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "chromium is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=$(cd "$manual" && ls *.html | sed 's/.*/"&",/' | tr -d '\n')
cat > "$work/check.html" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><pre id="result">not run</pre>
<script>
const base = new URL("file://$manual/");
const files = [$files];
const problems = [];
const docs = new Map();
// The file's text as the browser reads it, or null.
function fetchText(url) {
  const request = new XMLHttpRequest();
  try {
    request.open("GET", url, false);
    request.send();
    if ((request.status === 0 || request.status === 200) && request.responseText) return request.responseText;
  } catch (e) {}
  return null;
}
function load(url) {
  if (!docs.has(url)) {
    const text = fetchText(url);
    docs.set(url, text === null ? null : new DOMParser().parseFromString(text, "text/html"));
  }
  return docs.get(url);
}
const first = new URL("index.html", base).href;
const reached = new Set([first]);
const queue = [first];
let links = 0;
while (queue.length) {
  const page = queue.shift();
  const doc = load(page);
  if (!doc) { problems.push("cannot open " + page); continue; }
  if (!doc.title || !doc.querySelector("h1")) problems.push(page + " has no title or heading");
  const sheet = doc.querySelector("link[rel=stylesheet]");
  if (!sheet || fetchText(new URL(sheet.getAttribute("href"), page).href) === null)
    problems.push(page + " has no style sheet");
  for (const a of doc.querySelectorAll("a[href]")) {
    const target = new URL(a.getAttribute("href"), page);
    if (target.protocol !== "file:") continue;
    links++;
    const to = target.href.split("#")[0];
    const toDoc = load(to);
    if (!toDoc) { problems.push(page + ": the link " + a.getAttribute("href") + " leads to no page"); continue; }
    const anchor = decodeURIComponent(target.hash.slice(1));
    if (anchor && !toDoc.getElementById(anchor))
      problems.push(page + ": the link " + a.getAttribute("href") + " names no anchor on its page");
    if (!reached.has(to)) { reached.add(to); queue.push(to); }
  }
}
for (const f of files)
  if (!reached.has(new URL(f, base).href)) problems.push(f + " is not reached from the first page");
const index = load(new URL("keywords.html", base).href);
if (!index) {
  problems.push("no keyword index");
} else {
  const indexed = new Set();
  for (const a of index.querySelectorAll("ul.keywords a[href]"))
    indexed.add(new URL(a.getAttribute("href"), base).href.split("#")[0]);
  for (const f of files)
    if (f !== "keywords.html" && !indexed.has(new URL(f, base).href))
      problems.push("the keyword index lists no term of " + f);
}
document.getElementById("result").textContent = problems.length
  ? "FAIL\n" + problems.join("\n")
  : "PASS " + reached.size + " pages, " + links + " links";
</script></body></html>
HTML

run_browser() {
  "$browser" --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile" \
    --allow-file-access-from-files --virtual-time-budget=10000 --dump-dom "$1" 2>"$work/browser.log"
}

# The first page as the browser shows it.
if ! run_browser "file://$manual/index.html" > "$work/index.dom" || ! grep -q "<h1>Yardowri manual</h1>" "$work/index.dom"; then
  echo "the browser did not show the manual's first page" >&2
  cat "$work/browser.log" >&2
  exit 1
fi
run_browser "file://$work/check.html" > "$work/check.dom" || { cat "$work/browser.log" >&2; exit 1; }
result=$(python3 -c 'import re,sys,html; m=re.search(r"<pre id=\"result\">(.*?)</pre>", sys.stdin.read(), re.S); print(html.unescape(m.group(1)) if m else "no result")' < "$work/check.dom")
echo "$result"
case "$result" in
  PASS*) exit 0 ;;
  *) exit 1 ;;
esac
