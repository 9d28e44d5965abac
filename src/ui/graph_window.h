/* GraphWindow: the OpenGL canvas of the centre pane, which paints the scene.

   It forwards mouse drags and wheel steps to the view tools, which change
   the document's view settings and the scene's ranges and rotation. Only
   OnPaint draws; view changes just ask for a repaint. */
#ifndef VANTREL_UI_GRAPH_WINDOW_H
#define VANTREL_UI_GRAPH_WINDOW_H

#include <GL/glew.h>

#include <wx/glcanvas.h>

#include <memory>
#include <vector>

#include "doc/view.h"

class GraphWindow : public wxGLCanvas {
 public:
  explicit GraphWindow(wxWindow *parent);

  /* The plot the window shows and edits (none until the frame sets it). */
  void SetView(GraphView *view) { view_ = view; }
  GraphView *GetView() const { return view_; }

  /* Copies the view settings into the scene at the window's size. */
  void ApplyView();
  /* Back to the default ranges, grid ratio and rotation. */
  void DefaultView();

  /* Makes the GL context current (for releasing GL objects). */
  bool MakeCurrent();

  /* Draws a frame as a paint does and reads it back (RGBA rows from the
     bottom) instead of showing it. False without a context. */
  bool ReadFrame(std::vector<unsigned char> *pixels, int *width, int *height);

 private:
  /* The frame into the back buffer; the context is current. */
  void DoDraw(const wxSize &size);

  void OnPaint(wxPaintEvent &event);
  void OnSize(wxSizeEvent &event);
  void OnLeftDown(wxMouseEvent &event);
  void OnLeftUp(wxMouseEvent &event);
  void OnMotion(wxMouseEvent &event);
  void OnWheel(wxMouseEvent &event);
  void OnEnter(wxMouseEvent &event);
  void OnLeave(wxMouseEvent &event);
  void ShowReadout(const wxString &text);
  void OnCaptureLost(wxMouseCaptureLostEvent &event);

  std::unique_ptr<wxGLContext> context_;
  GraphView *view_ = nullptr;
  wxPoint press_;
  wxPoint last_;
  bool applied_ = false; /* the settings were applied at a first paint */
  bool gl_missing_ = false; /* the GL entry points could not be loaded: the program is ending */

  wxDECLARE_EVENT_TABLE();
};

#endif
