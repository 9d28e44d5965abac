/* Sizes the panels compute for their small widgets, without a widget. */
#ifndef VANTREL_DOC_LAYOUT_H
#define VANTREL_DOC_LAYOUT_H

/* An equation label's minimum width: whole reference widths (the width of
   "hj"), always leaving at least the width of an "i" free after the text
   of width text_width. */
inline int text_panel_min_width(int reference_width, int text_width, int i_width) {
  if (reference_width <= 0) return text_width + i_width;
  return reference_width * ((text_width + i_width) / reference_width + 1);
}

#endif
