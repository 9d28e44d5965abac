/* The graph properties panel: the grid it shows for the document's view
   settings, edits through the grid reaching the document and the scene
   with the right update, the type switching the frame to 3D, choosing a
   parameter changing nothing, and loads from outside. */
#include <wx/choice.h>
#include <wx/propgrid/propgrid.h>
#include <wx/toolbar.h>

#include <cstring>
#include <functional>

#include "events.h"
#include "graph_prop_panel.h"
#include "ids.h"
#include "main_frame.h"
#include "ui_harness.h"

namespace {

class GraphProps : public WxApp {
 protected:
  void SetUp() override {
    WxApp::SetUp();
    panel_ = frame_->GetGraphProps();
    ASSERT_NE(panel_, nullptr);
    grid_ = wxDynamicCast(panel_->FindWindow(ID_PROPERTY_GRID), wxPropertyGrid);
    ASSERT_NE(grid_, nullptr);
    /* Counts the updates that reach the frame; the dispatcher still runs. */
    frame_->Bind(EVT_GRAPH_UPDATE_TYPE, [this](wxCommandEvent &event) {
      kinds_.push_back(event.GetInt());
      event.Skip();
    });
  }

  GraphViewSettings *View() { return &frame_->GetWorksheet()->view; }

  /* Changes a property as the user does: the grid sends its changed event. */
  void Change(const char *name, wxVariant value) {
    wxPGProperty *p = grid_->GetProperty(name);
    ASSERT_NE(p, nullptr) << name;
    ASSERT_TRUE(grid_->ChangePropertyValue(p, value)) << name;
    wx_pump();
  }

  wxString Shown(const char *name) { return grid_->GetPropertyValueAsString(name); }
  bool Visible(const char *name) { return grid_->IsPropertyShown(name); }

  GraphPropPanel *panel_ = nullptr;
  wxPropertyGrid *grid_ = nullptr;
  std::vector<int> kinds_;
};

// Checks the panel's identity, the grid's margin flag and minimum size, then every row of the grid
// against the defaults that the fixture's fresh document holds.
TEST_F(GraphProps, IsAGridOfTheDefaultSettings) {
  EXPECT_EQ(panel_->GetId(), ID_GRAPH_PROPS);
  EXPECT_EQ(panel_->GetName(), "panel");
  EXPECT_TRUE(grid_->HasFlag(wxPG_HIDE_MARGIN));
  EXPECT_EQ(grid_->GetMinSize(), wxSize(200, 150));

  struct Row {
    const char *name;
    const char *label;
    const char *shown; /* null for a category */
    bool visible;
  };
  // The table is in iteration order. wxPG_ITERATE_ALL also yields categories and hidden rows,
  // which is why Axis3 and Pixels per Sample appear here with visible set to false.
  const Row rows[] = {
      {"Type", "Type", "2D", true},
      {"grid ratio (horiz/vert)", "grid ratio (horiz/vert)", "1", true},
      {"default grid ratio", "default grid ratio", "1", true},
      {"Axes", "Axes", nullptr, true},
      {"Axis1", "Horizontal", "x", true},
      {"Axis2", "Vertical", "y", true},
      {"Axis3", "Depth", "z", false},
      {"Parameters", "Parameters", nullptr, true},
      {"Parameter Name", "Parameter Name", "x", true},
      {"Min", "Min", "-1", true},
      {"Max", "Max", "1", true},
      {"Default Min", "Default Min", "-1", true},
      {"Default Max", "Default Max", "1", true},
      {"Samples", "Samples", "fixed", true},
      {"Pixels per Sample", "Pixels per Sample", "2", false},
      {"Number of Samples", "Number of Samples", "200", true},
  };
  /* The rows in this order, top to bottom. */
  wxPropertyGridIterator it = grid_->GetIterator(wxPG_ITERATE_ALL);
  for (const Row &row : rows) {
    ASSERT_FALSE(it.AtEnd()) << row.name;
    wxPGProperty *p = *it;
    EXPECT_EQ(p->GetName(), row.name);
    EXPECT_EQ(p->GetLabel(), row.label) << row.name;
    // A row is a category exactly when the table gives it no value, so the categories Axes and
    // Parameters are checked only for their name, label and visibility.
    EXPECT_EQ(p->IsCategory(), row.shown == nullptr) << row.name;
    if (row.shown) {
      EXPECT_EQ(p->GetValueAsString(), row.shown) << row.name;
    }
    EXPECT_EQ(grid_->IsPropertyShown(p), row.visible) << row.name;
    it++;
  }
  // The grid must end where the table ends, so a row added to the panel fails this test until it
  // is listed above.
  EXPECT_TRUE(it.AtEnd());

  // Each axis row offers five axis choices, labelled x, y, z, s and t and valued 0 to 4 in that
  // order. The later tests rely on that order when they set an axis with wxVariant(3L) to get "s".
  wxPGProperty *axis = grid_->GetProperty("Axis1");
  ASSERT_EQ(axis->GetChoices().GetCount(), 5u);
  const char *names[] = {"x", "y", "z", "s", "t"};
  for (unsigned i = 0; i < 5; i++) {
    EXPECT_EQ(axis->GetChoices().GetLabel(i), names[i]);
    EXPECT_EQ(axis->GetChoices().GetValue(i), (int)i);
  }
}

// One edit made through the grid, with checks on the document, the scene and the displayed rows
// afterwards. When scene is null, the scene is not checked for that case.
struct EditCase {
  const char *name;
  wxVariant value;
  std::function<bool(const GraphViewSettings &)> stored; /* the document after the edit */
  std::function<bool(const GraphScene &)> scene;         /* the scene after the frame applied it */
  std::vector<std::pair<const char *, const char *>> shown; /* rows shown afterwards */
};

// Worked cases. Setting Max to -3 against Min -1 gives the ends -3 and -1, so centre -2, half
// width 1, and minimum plus maximum in the scene is -4. Default Min 0.5 with Default Max 1 gives
// centre 0.75 and half width 0.25. A grid ratio shown as 2 is stored as 0.5. Entries of 0 and -4
// leave 1 in place. Axis1 set to s changes only the 2D map (axis_map[0]); the 3D map keeps x.
TEST_F(GraphProps, EditsReachTheDocumentAndTheScene) {
  const EditCase cases[] = {
      {"Max", wxVariant(-3.0),
       [](const GraphViewSettings &s) { return s.params[0].centre == -2 && s.params[0].half_width == 1; },
       [](const GraphScene &g) { return g.params[0].minimum + g.params[0].maximum == -4; },
       {{"Min", "-3"}, {"Max", "-1"}}},
      {"Default Min", wxVariant(0.5),
       [](const GraphViewSettings &s) {
         return s.params[0].default_centre == 0.75 && s.params[0].default_half_width == 0.25;
       },
       nullptr, {{"Default Min", "0.5"}, {"Default Max", "1"}}},
      {"grid ratio (horiz/vert)", wxVariant(2.0), [](const GraphViewSettings &s) { return s.grid_ratio == 0.5; },
       nullptr, {{"grid ratio (horiz/vert)", "2"}}},
      {"grid ratio (horiz/vert)", wxVariant(0.0), [](const GraphViewSettings &s) { return s.grid_ratio == 1; },
       nullptr, {{"grid ratio (horiz/vert)", "1"}}},
      {"default grid ratio", wxVariant(-4.0), [](const GraphViewSettings &s) { return s.default_grid_ratio == 1; },
       nullptr, {{"default grid ratio", "1"}}},
      {"Axis1", wxVariant(3L),
       [](const GraphViewSettings &s) { return s.axis_map[0][0] == 3 && s.axis_map[1][0] == 0; },
       [](const GraphScene &g) { return g.axes[0] == 3; }, {{"Axis1", "s"}}},
      {"Number of Samples", wxVariant(57L), [](const GraphViewSettings &s) { return s.params[0].samples == 57; },
       [](const GraphScene &g) { return g.params[0].samples == 57; }, {{"Number of Samples", "57"}}},
      {"Samples", wxVariant(1L), [](const GraphViewSettings &s) { return s.params[0].sampling == 1; },
       [](const GraphScene &g) { return g.params[0].sampling == 1; }, {{"Samples", "variable"}}},
  };
  for (const EditCase &c : cases) {
    // Each case starts from the defaults, reloaded into the grid, so an earlier case's edit cannot
    // change what a later one sees.
    graph_view_defaults(View());
    panel_->LoadSettings();
    kinds_.clear();
    Change(c.name, c.value);
    EXPECT_TRUE(c.stored(*View())) << c.name << " = " << c.value.MakeString();
    if (c.scene) {
      EXPECT_TRUE(c.scene(*scene_)) << c.name << " = " << c.value.MakeString();
    }
    for (const auto &row : c.shown) EXPECT_EQ(Shown(row.first), row.second) << c.name << ": row " << row.first;
    // Each of these edits must raise exactly one update, and of the view kind, not the mode kind.
    EXPECT_EQ(kinds_, std::vector<int>{UPDATE_VIEW}) << c.name;
  }
}

// Samples value 1 means variable sampling. It swaps which of the two sample rows is shown, and
// Pixels per Sample then edits both the document record and the scene.
TEST_F(GraphProps, VariableSamplingShowsPixelsPerSample) {
  Change("Samples", wxVariant(1L));
  EXPECT_TRUE(Visible("Pixels per Sample"));
  EXPECT_FALSE(Visible("Number of Samples"));
  Change("Pixels per Sample", wxVariant(6L));
  EXPECT_EQ(View()->params[0].pixels_per_sample, 6);
  EXPECT_EQ(scene_->params[0].pixels_per_sample, 6);
}

// Type value 1 is 3D. The switch must raise only a mode update and must also reach the toolbar's
// rotate tool and the mode choice. Axis2 is set to t first to show that the 2D and 3D axis maps
// are kept apart: 3D shows y from axis_map[1], and going back to 2D shows t again from
// axis_map[0].
TEST_F(GraphProps, TypeSwitchesTheFrameBetween2DAnd3D) {
  wxToolBar *bar = frame_->GetToolBar();
  wxChoice *choice = wxDynamicCast(frame_->FindWindow(ID_MODE_CHOICE), wxChoice);
  ASSERT_NE(choice, nullptr);
  Change("Axis2", wxVariant((long)GRAPH_T)); /* a 2D axis the switch must keep */
  kinds_.clear();

  Change("Type", wxVariant(1L));
  EXPECT_EQ(kinds_, std::vector<int>{UPDATE_MODE});
  EXPECT_EQ(View()->mode, 1);
  EXPECT_EQ(scene_->mode, 1);
  EXPECT_EQ(scene_->naxes, 3);
  EXPECT_TRUE(bar->GetToolEnabled(ID_TOOL_ROTATE));
  EXPECT_EQ(choice->GetStringSelection(), "3D");
  EXPECT_EQ(Shown("Axis2"), "y"); /* the 3D map */
  EXPECT_TRUE(Visible("Axis3"));
  // In 3D the grid ratio rows and the sampling choice are hidden, while Number of Samples stays
  // visible.
  EXPECT_FALSE(Visible("grid ratio (horiz/vert)"));
  EXPECT_FALSE(Visible("default grid ratio"));
  EXPECT_FALSE(Visible("Samples"));
  EXPECT_TRUE(Visible("Number of Samples"));

  Change("Type", wxVariant(0L));
  EXPECT_EQ(View()->mode, 0);
  EXPECT_EQ(scene_->mode, 0);
  EXPECT_FALSE(bar->GetToolEnabled(ID_TOOL_ROTATE));
  EXPECT_EQ(Shown("Axis2"), "t");
  EXPECT_EQ(View()->axis_map[0][1], GRAPH_T);
  EXPECT_EQ(View()->axis_map[1][1], GRAPH_Y);
  EXPECT_FALSE(Visible("Axis3"));
}

// The z record is given centre 5 and half width 2, so selecting it must show Min 3, Max 7 and 31
// samples. The byte comparison of the whole settings struct, together with the empty update list,
// shows that selecting a parameter only retargets the rows.
TEST_F(GraphProps, ChoosingAParameterChangesNothing) {
  GraphAxisParam *z = graph_view_param(View(), GRAPH_Z);
  z->centre = 5;
  z->half_width = 2;
  z->samples = 31;
  GraphViewSettings before = *View();
  kinds_.clear();

  Change("Parameter Name", wxVariant((long)GRAPH_Z));
  EXPECT_EQ(memcmp(&before, View(), sizeof before), 0);
  EXPECT_TRUE(kinds_.empty());
  EXPECT_EQ(Shown("Min"), "3");
  EXPECT_EQ(Shown("Max"), "7");
  EXPECT_EQ(Shown("Number of Samples"), "31");

  /* Edits now go to z. */
  Change("Min", wxVariant(1.0));
  EXPECT_EQ(z->centre, 4);
  EXPECT_EQ(graph_view_param(View(), GRAPH_X)->centre, 0);
}

// Covers two changes made outside the grid: a mode change routed through the frame's update
// dispatcher, and record and axis-map edits followed by an explicit LoadSettings.
TEST_F(GraphProps, LoadsChangesMadeElsewhere) {
  /* The toolbar's mode choice: the dispatcher reloads the panel. */
  View()->mode = 1;
  frame_->DoUpdate(UPDATE_MODE);
  EXPECT_EQ(Shown("Type"), "3D");
  EXPECT_TRUE(Visible("Axis3"));
  EXPECT_FALSE(Visible("Samples"));

  /* A worksheet with other records: the parameter choices follow. */
  View()->params[4].id = GRAPH_ANGLE;
  View()->axis_map[1][2] = GRAPH_ANGLE;
  panel_->LoadSettings();
  EXPECT_EQ(grid_->GetProperty("Parameter Name")->GetChoices().GetLabel(4), "angle");
  EXPECT_EQ(Shown("Axis3"), "angle");
  Change("Parameter Name", wxVariant((long)GRAPH_ANGLE));
  Change("Number of Samples", wxVariant(12L));
  EXPECT_EQ(View()->params[4].samples, 12);
}

/* An axis that no record has (a worksheet from elsewhere) survives edits of other rows. */
TEST_F(GraphProps, KeepsAnAxisNoRecordHas) {
  View()->axis_map[0][0] = 42;
  panel_->LoadSettings();
  Change("Max", wxVariant(3.0));
  EXPECT_EQ(View()->params[0].half_width, 2);
  EXPECT_EQ(View()->axis_map[0][0], 42);
}

// Selecting the panel's page in the left notebook triggers its first paint, which moves the
// splitter. Calling SetSplitterLeft afterwards must leave the position as it is, so the fitted
// position is the one that SetSplitterLeft itself computes.
TEST_F(GraphProps, FirstPaintFitsTheSplitterToTheLabels) {
  wxWindow *book = frame_->FindWindow(ID_LEFT_NOTEBOOK);
  ASSERT_NE(book, nullptr);
  wxBookCtrlBase *pages = wxDynamicCast(book, wxBookCtrlBase);
  ASSERT_NE(pages, nullptr);
  pages->SetSelection(pages->FindPage(panel_));
  int before = grid_->GetSplitterPosition();
  /* The paint comes when the X server gets to it. */
  for (int i = 0; i < 100 && grid_->GetSplitterPosition() == before; i++) {
    wxMilliSleep(10);
    wx_pump();
  }
  int fitted = grid_->GetSplitterPosition();
  EXPECT_NE(fitted, before);
  grid_->SetSplitterLeft();
  EXPECT_EQ(grid_->GetSplitterPosition(), fitted);
}

}  // namespace
