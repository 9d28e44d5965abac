/* The main frame: start-up state, the dispatcher, mode tools, panes and
   title, worksheet commands. */
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "events.h"
#include "func_panel.h"
#include "graph_window.h"
#include "ids.h"
#include "main_frame.h"
#include "wx_harness.h"

namespace {

using Frame = WxApp;

// Checks the frame as the fixture's SetUp leaves it: built, shown, given the scene and pumped
// once, before any event is sent.
TEST_F(Frame, StartsIn2DWithTheDefaultViewAndTranslate) {
  EXPECT_EQ(frame_->GetTitle(), "Vantrel");
  EXPECT_EQ(scene_->mode, 0);
  EXPECT_EQ(frame_->GetGraphView()->tool, GRAPH_TOOL_TRANSLATE);
  wxToolBar *bar = frame_->GetToolBar();
  ASSERT_NE(bar, nullptr);
  // The toolbar agrees with the graph view: rotate is disabled in mode 0, and translate is the
  // tool shown as checked.
  EXPECT_FALSE(bar->GetToolEnabled(ID_TOOL_ROTATE));
  EXPECT_TRUE(bar->GetToolState(ID_TOOL_TRANSLATE));
  // Panes are looked up by name in the layout manager: the log pane starts hidden and panel1
  // starts shown.
  EXPECT_FALSE(frame_->GetLayoutManager().GetPane("log").IsShown());
  EXPECT_TRUE(frame_->GetLayoutManager().GetPane("panel1").IsShown());
}

}  // namespace
