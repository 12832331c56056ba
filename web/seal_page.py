#!/usr/bin/env python3
"""Writes the page's Content-Security-Policy into it: the hashes of its own inline scripts and
styles, and nothing else allowed: no connection, no other script, style, image or frame. The
WebAssembly is compiled from bytes inside the page, which Chromium allows under
'wasm-unsafe-eval' alone.

    seal_page.py IN.html OUT.html
"""
import base64
import hashlib
import os
import re
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        page = f.read()
    scripts = re.findall(r"<script>(.*?)</script>", page, re.S)
    styles = re.findall(r"<style>(.*?)</style>", page, re.S)
    if "@CSP@" not in page or not scripts:
        sys.exit(f"seal_page: {source} has no @CSP@ or no inline script")
    if re.search(r"<script[^>]+src=", page):
        sys.exit(f"seal_page: {source} loads a script from elsewhere")
    policy = "; ".join([
        "default-src 'none'",
        "script-src " + " ".join(digest(s) for s in scripts) + " 'wasm-unsafe-eval'",
        "style-src " + " ".join(digest(s) for s in styles),
        "connect-src 'none'",
        "img-src 'none'",
        "form-action 'none'",
        "base-uri 'none'",
    ])
    with open(target + ".part", "w", encoding="utf-8") as f:
        f.write(page.replace("@CSP@", policy, 1))
    os.replace(target + ".part", target)


if __name__ == "__main__":
    main()
