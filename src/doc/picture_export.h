/* File → Export Picture…: the size the user asks for, and drawing the
   worksheet into a PNG or SVG file exactly as `vantrel --render` does. */
#ifndef VANTREL_DOC_PICTURE_EXPORT_H
#define VANTREL_DOC_PICTURE_EXPORT_H

#include <string>

#include "doc/worksheet.h"
#include "engine/calc.h"

/* "WxH" as typed (blanks around the numbers and an X or x between them
   allowed): each side 1 to GRAPH_OFFSCREEN_MAX_SIDE and at most
   GRAPH_OFFSCREEN_MAX_PIXELS pixels. False with the reason otherwise. */
bool picture_size_parse(const std::string &text, int *width, int *height, std::string *reason);

/* Draws the worksheet into path at width x height with the worksheet
   modes' program (program: its path), which renders PNG and SVG pictures
   for the command line: the worksheet goes to a temporary file, the
   program draws it, the file is removed. False with the program's
   messages (or why it could not run) in reason; path is then untouched
   (the program replaces it atomically). */
bool picture_export(const Worksheet &ws, CalcEngine *engine, const std::string &program, const std::string &path,
                    int width, int height, std::string *reason);

/* Writes the offscreen framebuffer (graph_offscreen_begin) to path as a
   PNG, replacing it atomically (file_save_begin). False with the reason
   (the system's error text, or the encoder's) when it cannot be read or
   written: path is then untouched. */
bool picture_write_png(const std::string &path, std::string *reason);

#endif
