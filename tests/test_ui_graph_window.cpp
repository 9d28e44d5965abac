/* The graph window: the frames it draws, and how its mouse
   handling moves and zooms the view. */
#include <GL/glew.h>

#include <wx/textctrl.h>

#include <cmath>
#include <vector>

#include "equation_panel.h"
#include "func_list_panel.h"
#include "func_panel.h"
#include "graph_window.h"
#include "main_frame.h"
#include "ui_harness.h"

namespace {

class Window : public WxApp {
 protected:
  GraphWindow *Canvas() { return frame_->GetGraphWindow(); }

  /* Types text into the first equation of the first function panel. */
  void Type(const char *text) {
    FuncPanel *panel = dynamic_cast<FuncPanel *>(frame_->GetFunctionList()->ItemWindow(0));
    ASSERT_NE(panel, nullptr);
    panel->GetEquation(0)->GetTextCtrl()->SetValue(text);
    wx_pump();
  }

  /* A frame of the window read back (RGBA). */
  std::vector<unsigned char> Paint(int *width, int *height) {
    std::vector<unsigned char> pixels;
    if (!Canvas()->ReadFrame(&pixels, width, height)) return {};
    return pixels;
  }

  static int Count(const std::vector<unsigned char> &p, bool (*test)(const unsigned char *)) {
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4) n += test(&p[i]);
    return n;
  }

  void Mouse(wxEventType type, int x, int y, int rotation = 0) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(Canvas());
    event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    Canvas()->GetEventHandler()->ProcessEvent(event);
  }

  const GraphParam &X() { return scene_->params[GRAPH_X]; }
  const GraphParam &Y() { return scene_->params[GRAPH_Y]; }
};

/* Curves are shaded and blend with the sheet: the colour's channel by far
   the strongest (the grid's light blue is not). */
bool Blue(const unsigned char *p) { return p[2] > p[0] + 80 && p[2] > p[1] + 80; }
bool Red(const unsigned char *p) { return p[0] > p[1] + 80 && p[0] > p[2] + 80; }

TEST_F(Window, PaintsTheTypedCurveInItsColour) {
  int w = 0, h = 0;
  std::vector<unsigned char> before = Paint(&w, &h);
  ASSERT_FALSE(before.empty()) << "no GL context";
  ASSERT_GT(w, 100);
  EXPECT_GT(Count(before, [](const unsigned char *p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }),
            w * h / 4)
      << "the white sheet of the 2D view";
  EXPECT_EQ(Count(before, Blue), 0);
  Type("x*x-0.5");
  std::vector<unsigned char> after = Paint(&w, &h);
  EXPECT_GT(Count(after, Blue), 200) << "the first function's colour is blue";
  EXPECT_EQ(Count(after, Red), 0);
}

TEST_F(Window, DragsAndTheWheelMoveAndZoomTheView) {
  int w = 0, h = 0;
  Paint(&w, &h);
  ASSERT_GT(w, 0);
  const double x0 = X().minimum, x1 = X().maximum, y0 = Y().minimum;

  /* Translate: the point under the cursor follows it. */
  Mouse(wxEVT_LEFT_DOWN, w / 2, h / 2);
  Mouse(wxEVT_MOTION, w / 2 + w / 4, h / 2);
  Mouse(wxEVT_LEFT_UP, w / 2 + w / 4, h / 2);
  wx_pump();
  const double shift = (x1 - x0) / 4;
  EXPECT_NEAR(X().minimum, x0 - shift, 1e-3 * (x1 - x0));
  EXPECT_NEAR(X().maximum, x1 - shift, 1e-3 * (x1 - x0));
  EXPECT_NEAR(Y().minimum, y0, 1e-9);

  /* One wheel notch away from the user: ranges 10 % larger about the cursor. */
  const double wx0 = X().maximum - X().minimum, wy0 = Y().maximum - Y().minimum;
  Mouse(wxEVT_MOUSEWHEEL, w / 2, h / 2, 120);
  wx_pump();
  EXPECT_NEAR(X().maximum - X().minimum, 1.1 * wx0, 1e-3 * wx0);
  EXPECT_NEAR(Y().maximum - Y().minimum, 1.1 * wy0, 1e-3 * wy0);
  /* The document holds the new view, so a save keeps it. */
  const GraphAxisParam *px = graph_view_param(&frame_->GetWorksheet()->view, GRAPH_X);
  EXPECT_NEAR(px->half_width * 2, X().maximum - X().minimum, 1e-3 * wx0);
}

}  // namespace
