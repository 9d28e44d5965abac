/* The graph window: painting the scene and the view tools' mouse handling. */
#include "graph_window.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/statusbr.h>

#include "doc/view_readout.h"
#include "events.h"
#include "graphlib/graph_gl.h"
#include "graphlib/scene.h"
#include "ids.h"

// ----------------------------------------------------------------------------
// constants
// ----------------------------------------------------------------------------

static const int gl_attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

// ----------------------------------------------------------------------------
// event tables
// ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(GraphWindow, wxGLCanvas)
  EVT_PAINT(GraphWindow::OnPaint)
  EVT_SIZE(GraphWindow::OnSize)
  EVT_LEFT_DOWN(GraphWindow::OnLeftDown)
  EVT_LEFT_UP(GraphWindow::OnLeftUp)
  EVT_MOTION(GraphWindow::OnMotion)
  EVT_MOUSEWHEEL(GraphWindow::OnWheel)
  EVT_ENTER_WINDOW(GraphWindow::OnEnter)
  EVT_LEAVE_WINDOW(GraphWindow::OnLeave)
  EVT_MOUSE_CAPTURE_LOST(GraphWindow::OnCaptureLost)
wxEND_EVENT_TABLE()

// ----------------------------------------------------------------------------
// implementation
// ----------------------------------------------------------------------------

GraphWindow::GraphWindow(wxWindow *parent)
    : wxGLCanvas(parent, ID_GRAPH_WINDOW, gl_attributes, wxDefaultPosition, wxDefaultSize,
                 wxFULL_REPAINT_ON_RESIZE, "GLCanvas"),
      context_(new wxGLContext(this)) {}

// Returns false when the window is not on screen or the context cannot be made current.
bool GraphWindow::MakeCurrent() { return IsShownOnScreen() && SetCurrent(*context_); }

void GraphWindow::ApplyView() {
  if (!view_ || !view_->scene) return;
  wxSize size = GetClientSize();
  // The scene is sized to the current client area.
  graph_view_apply(view_->settings, view_->scene, size.x, size.y);
}

void GraphWindow::DefaultView() {
  if (view_ && view_->scene) graph_view_default_view(view_->settings, view_->scene);
}

void GraphWindow::DoDraw(const wxSize &size) {
  if (view_ && view_->scene) {
    // Once loading has failed, later paints draw nothing and do not try again.
    if (gl_missing_) return;
    if (!graph_gl_load(view_->scene->err)) {
      /* Nothing can be drawn without the GL entry points: the program ends
         with status 1 once the message is out, leaving the exit to main. */
      gl_missing_ = true;
      // The exit is only scheduled when a main loop exists; either way this frame is not drawn.
      if (wxEventLoopBase *loop = wxTheApp->GetMainLoop()) loop->ScheduleExit(1);
      return;
    }
    // The viewport covers the whole client area passed in.
    glViewport(0, 0, size.x, size.y);
    // The view settings are applied once, at the first frame that has a scene.
    if (!applied_) {
      applied_ = true;
      ApplyView();
    }
    graph_scene_draw(view_->scene);
  } else {
    // Without a view or a scene, the frame is plain white.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
}

void GraphWindow::OnPaint(wxPaintEvent &) {
  wxPaintDC dc(this); /* required even though it is not used */
  // A hidden window, or a context that cannot be made current, gets no frame.
  if (!IsShown() || !SetCurrent(*context_)) return;
  DoDraw(GetClientSize());
  glFlush();
  SwapBuffers();
}

bool GraphWindow::ReadFrame(std::vector<unsigned char> *pixels, int *width, int *height) {
  if (!MakeCurrent()) return false;
  wxSize size = GetClientSize();
  *width = size.x;
  *height = size.y;
  DoDraw(size);
  // Four bytes per pixel: a 640 x 480 client gives 1228800 bytes.
  pixels->assign((size_t)size.x * size.y * 4, 0);
  // The pixels are read from the back buffer DoDraw drew into; no swap happens, so nothing changes
  // on screen.
  glReadBuffer(GL_BACK);
  // An alignment of 1 packs the rows with no padding, matching the size assigned above.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
  return true;
}

void GraphWindow::OnSize(wxSizeEvent &event) {
  event.Skip();
  if (!view_) return;
  wxSize size = GetClientSize();
  // The new client size goes into the view settings before listeners are told.
  graph_view_resize(view_->settings, size.x, size.y);
  SendGraphUpdate(this, UPDATE_VIEW_MOUSE);
}

void GraphWindow::OnLeftDown(wxMouseEvent &event) {
  // Both points start at the press, so a drag can be measured from the press and from the last
  // motion.
  press_ = last_ = event.GetPosition();
  // Capturing keeps motion and release events coming while the pointer is outside the window.
  if (!HasCapture()) CaptureMouse();
}

void GraphWindow::OnMotion(wxMouseEvent &event) {
  if (!view_) return;
  wxPoint at = event.GetPosition();
  wxSize size = GetClientSize();
  // Only moves made with the button held and to a new position change the view.
  if (HasCapture() && at != last_) {
    graph_view_drag(view_, size.x, size.y, press_.x, press_.y, last_.x, last_.y, at.x, at.y);
    last_ = at;
    // Refresh only asks for a repaint; OnPaint does the drawing.
    Refresh(false);
  }
  // The readout follows the pointer whether or not a drag is under way.
  ShowReadout(wxString::FromUTF8(graph_view_readout(view_, size.x, size.y, at.x, at.y)));
}

void GraphWindow::OnLeave(wxMouseEvent &event) {
  ShowReadout(wxEmptyString);
  event.Skip();
}

/* The readout goes to the frame's status bar, in its second field. */
void GraphWindow::ShowReadout(const wxString &text) {
  // The top-level parent may not be a frame, and then there is no status bar to write to.
  wxFrame *frame = dynamic_cast<wxFrame *>(wxGetTopLevelParent(this));
  wxStatusBar *status = frame ? frame->GetStatusBar() : nullptr;
  // The text is written only when the bar has a second field and its text differs.
  if (status && status->GetFieldsCount() > 1 && status->GetStatusText(1) != text) status->SetStatusText(text, 1);
}

void GraphWindow::OnLeftUp(wxMouseEvent &) {
  if (HasCapture()) ReleaseMouse();
  // Releasing the button ends the drag, so the update and the edit come once per drag rather than
  // per motion.
  SendGraphUpdate(this, UPDATE_VIEW_MOUSE);
  SendEdit(this, "View Change"); /* the whole drag */
}

void GraphWindow::OnWheel(wxMouseEvent &event) {
  if (!view_) return;
  wxSize size = GetClientSize();
  graph_view_wheel(view_, size.x, size.y, event.GetX(), event.GetY(), event.GetWheelRotation(),
                   event.GetWheelDelta());
  SendGraphUpdate(this, UPDATE_VIEW_MOUSE);
  SendEdit(this, "View Change", EditKey(this, this)); /* turns in a quick row zoom as one step */
}

void GraphWindow::OnEnter(wxMouseEvent &event) {
  // The window takes focus as soon as the pointer enters it.
  SetFocus();
  event.Skip();
}

/* The capture is already gone: the drag just ends, as a step. */
void GraphWindow::OnCaptureLost(wxMouseCaptureLostEvent &) {
  // Since there was no release, this repaints and closes the step.
  SendGraphUpdate(this, UPDATE_REPAINT);
  SendEdit(this, "View Change");
}
