#!/usr/bin/env bash
# Seed inputs of the request reader's fuzz target, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
n=0
seed() { n=$((n + 1)); printf '%b' "$1" > "$out/seed-$n.http"; }
seed 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'
seed 'POST /invoke/book_apply HTTP/1.1\r\nOrigin: http://127.0.0.1:5\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{"ops": []}'
seed 'GET /a%20b/%2e%2e/c?x=1 HTTP/1.0\r\n\r\n'
seed 'POST /x HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n'
seed 'POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n'
seed 'GET /%zz HTTP/1.1\r\n\r\n'
seed 'GET / HTTP/2\r\n\r\n'
seed 'GET / HTTP/1.1\r\nbad header\r\n\r\n'
seed 'GET / HTTP/1.1\nHost: 127.0.0.1:8080\n\n'
seed 'POST /invoke/undo HTTP/1.1\r\nHost: localhost:1\nContent-Length: 2\r\n\n{}'
seed 'GET /\r\n'
seed 'GET / HTTP/1.1\r\nHost: [::1]:5\r\n'
seed '\x01\x03\x05\x01\x20GET /x?y HTTP/1.0\r\nHost: evil.example:80\r\n\r\n'
