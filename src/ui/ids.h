/* Window and command identifiers of the desktop application.

   Event routing uses ranges of them (the frame's GraphUpdateEvent range
   6210-6236, the View menu range 6200-6209, the view tools 6239-6245), so
   the numbers are fixed. */
#ifndef VANTREL_UI_IDS_H
#define VANTREL_UI_IDS_H

enum {
  ID_VIEW_FIRST = 6200,
  ID_VIEW_PANEL1 = 6201,
  ID_VIEW_PANEL2 = 6202,
  ID_VIEW_LOG = 6208,
  ID_VIEW_LAST = 6209,

  ID_UPDATE_FIRST = 6210, /* GraphUpdateEvent senders */
  ID_GRAPH_WINDOW = 6211,
  ID_LEFT_NOTEBOOK = 6212,
  ID_RIGHT_NOTEBOOK = 6213,
  ID_GRAPH_PROPS = 6214,
  ID_CALCULATOR = 6215,
  ID_SYMBOLS = 6216,
  ID_PROPERTY_GRID = 6217,
  ID_COLOUR_CHIP = 6218,
  ID_BITMAP_PREVIEW = 6219,
  ID_LIST_ADD = 6220,
  ID_FUNC_REMOVE = 6221,
  ID_FUNC_SHOW = 6222,
  ID_FUNC_SHOW_PROPS = 6223,
  ID_FUNC_HIDE_PROPS = 6224,
  ID_FUNC_COPY = 6225,
  ID_LUT_OPEN = 6226,
  ID_LUT_SHOW_PROPS = 6227,
  ID_LUT_HIDE_PROPS = 6228,
  ID_LUT_REMOVE = 6229,
  ID_LUT_NAME = 6230,
  ID_EQUATION_TEXT = 6231,
  ID_EQUATION = 6232,
  ID_FUNC_LIST = 6233, /* also every function panel and slider panel */
  ID_LUT_LIST = 6234,  /* also every bitmap panel */
  ID_VAR_LIST = 6235,
  ID_UPDATE_LAST = 6236,

  ID_MODE_CHOICE = 6237,
  ID_DEFAULT_VIEW = 6238,
  ID_TOOL_FIRST = 6239,
  ID_TOOL_TRANSLATE = 6240,
  ID_TOOL_ROTATE = 6241,
  ID_TOOL_ROTATE2 = 6242, /* no tool of its own; enabled with Rotate */
  ID_TOOL_ZOOM = 6243,
  ID_TOOL_LOCKED_ZOOM = 6244,
  ID_TOOL_LAST = 6245,

  ID_SYMBOL_REMOVE = 5119, /* the symbols list's context menu item */
  ID_FIT_TO_GRAPHS = 6300,  /* View menu and toolbar */
  ID_EXPORT_PICTURE = 6301, /* File menu */
  ID_HELP_EXAMPLES = 6302,  /* Help menu */
};

#endif
