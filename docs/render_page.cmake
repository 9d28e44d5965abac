# Renders one Markdown page of the manual to a standalone HTML page:
#   cmake -DCMARK=cmark-gfm -DIN=page.md -DOUT=page.html -P render_page.cmake
# Links between pages are written to the .md files (so that they work where
# the Markdown is read); in HTML they point to the .html pages.
get_filename_component(tool ${CMARK} NAME)
set(extensions)
if(tool STREQUAL "cmark-gfm")
  set(extensions -e table -e autolink)
endif()
execute_process(COMMAND ${CMARK} ${extensions} --to html ${IN} OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmark failed on ${IN}")
endif()
string(REGEX REPLACE "href=\"([A-Za-z0-9_]+)\\.md([#\"])" "href=\"\\1.html\\2" body "${body}")
# Headings get ids as GitHub gives them, so that "page.md#heading" links work.
string(REGEX MATCHALL "<h[23]>[^<]*</h[23]>" headings "${body}")
foreach(h ${headings})
  string(REGEX REPLACE "<h([23])>([^<]*)</h[23]>" "\\2" text "${h}")
  string(REGEX REPLACE "<h([23])>.*" "\\1" level "${h}")
  string(TOLOWER "${text}" slug)
  string(REGEX REPLACE "[^a-z0-9 -]" "" slug "${slug}")
  string(REPLACE " " "-" slug "${slug}")
  string(REPLACE "${h}" "<h${level} id=\"${slug}\">${text}</h${level}>" body "${body}")
endforeach()
string(REGEX MATCH "<h1>[^<]*</h1>" heading "${body}")
string(REGEX REPLACE "</?h1>" "" title "${heading}")
file(WRITE ${OUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${title} - Vantrel</title>
<style>
body { max-width: 52em; margin: 2em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.45; color: #222; }
pre, code { font-family: monospace; background: #f4f4f0; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; }
td, th { border: 1px solid #ccc; padding: 0.2em 0.5em; vertical-align: top; }
nav { border-bottom: 1px solid #ccc; padding-bottom: 0.4em; margin-bottom: 1em; }
</style>
</head>
<body>
<nav><a href=\"index.html\">Contents</a> · <a href=\"getting_started.html\">Getting started</a> · <a href=\"language.html\">Language</a> · <a href=\"graphs.html\">Graphs</a> · <a href=\"views.html\">Views</a> · <a href=\"worksheets.html\">Worksheets</a> · <a href=\"command_line.html\">Command line</a></nav>
${body}</body>
</html>
")
