#!/usr/bin/env bash
# Seed inputs of the e-book SVG fuzz target, written into the corpus folder given as $1.
set -euo pipefail
out="$1"
n=0
seed() { n=$((n + 1)); printf '%s' "$1" > "$out/seed-$n.svg"; }
ns='xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"'
seed "<svg $ns width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" fill=\"url(#g)\"/></svg>"
seed "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"ha\"><!ENTITY b \"&a;&a;\">]><!-- c --><svg $ns onload=\"x()\"><script>x()</script><text>&a; &b; &amp; &#x41;</text></svg>"
seed "<svg $ns><image xlink:href=\"http://e/x.png\"/><image href=\"data:image/png;base64,AAAA\"/><a href=\"javascript:x\">j</a><a href=\"https://e/ a\">w</a><use href=\"#r\"/></svg>"
seed "<svg $ns><style>@import url(x.css);</style><style><![CDATA[g{fill:red}]]></style><foreignObject><p xmlns=\"http://www.w3.org/1999/xhtml\">x</p></foreignObject><set attributeName=\"href\" to=\"javascript:x\"/></svg>"
seed "<svg><g style=\"fill:\\75rl(x)\" a=\"1 & 2 < 3\">a & b > c<![CDATA[<x>]]></g></svg>"
seed "<!DOCTYPE svg [<!ENTITY h \"href\">]><svg $ns><a><set attributeName=\"xlink&#58;href\" to=\"javascript:x\"/><animate attributeName=\"&h;\" values=\"#a;javascript:x\"/><set attributeName=\"fill\" to=\"url(#g)\"/></a></svg>"
seed "<svg $ns><style>@\\69mport \"http://e/s.css\"; rect{fill:image-set(\"x.png\" 1x);st\\72oke:red} @media print{g{fill:red}}</style><rect style=\"fill:-webkit-image-set(url(x) 1x);stroke:u\\72l(#a)\"/></svg>"
seed "<svg $ns><filter id=\"f\"><feTurbulence numOctaves=\"9\" baseFrequency=\"0.1\"/><feGaussianBlur stdDeviation=\"2\"/></filter><rect filter=\"url(#f)\" width=\"10\" height=\"10\"/></svg>"
