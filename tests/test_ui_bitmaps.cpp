/* The bitmaps page: item numbers and names, loading files (and the
   messages of failures), the preview, renaming, the sampling choices and
   the property grid, and a worksheet that brings bitmaps back. */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "events.h"
#include "ids.h"
#include "lut_list_panel.h"
#include "lut_panel.h"
#include "main_frame.h"
#include "png_write.h"
#include "ui_harness.h"

namespace {

typedef std::vector<unsigned char> Bytes;

/* An 8-bit PNG of width x height, RGB (3) or RGBA (4) channels. */
Bytes MakePng(int width, int height, int channels) {
  // One row vector per scanline, each width * channels bytes long, so rows[y][i] addresses channel
  // i % channels of pixel i / channels.
  std::vector<Bytes> rows((size_t)height, Bytes((size_t)width * channels, 0));
  // Fills bytes with i * 13 + y * 5, truncated to a byte, so neighbouring pixels and rows differ
  // rather than leaving a flat image.
  for (int y = 0; y < height; y++)
    for (size_t i = 0; i < rows[y].size(); i++) rows[y][i] = (unsigned char)(i * 13 + y * 5);
  Bytes out;
  // Any channel count other than 4 is encoded as RGB. A failed encode is only recorded by
  // EXPECT_TRUE, and whatever is in out is still returned.
  EXPECT_TRUE(test_png_encode(rows, width, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, &out));
  return out;
}

// Fixture that drives the frame's bitmap list and records every graph update the frame receives,
// so each test can check which changes were announced and by whom.
class Bitmaps : public WxApp {
 protected:
  void SetUp() override {
    WxApp::SetUp();
    /* Every GraphUpdateEvent that reaches the frame, by kind and sender. */
    frame_->Bind(EVT_GRAPH_UPDATE_TYPE, [this](wxCommandEvent &event) {
      updates_.push_back({event.GetInt(), event.GetEventObject()});
      // Skip lets the frame's own handlers still see the event after it is recorded here.
      event.Skip();
    });
  }
  void TearDown() override {
    WxApp::TearDown();
  }

  // Writes bytes to a file under Path and returns the path even when fopen fails, so a row that
  // depends on the file fails at load time rather than here.
  std::string Write(const std::string &name, const Bytes &bytes) {
    std::string path = Path(name);
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    return path;
  }

  LutListPanel *List() { return frame_->GetBitmapList(); }
  // Items are addressed by list position here, while Item below takes the item's number, which can
  // differ once an item is removed.
  LutPanel *Panel(int i) { return static_cast<LutPanel *>(List()->ItemWindow(i)); }
  BitmapItem *Item(int number) { return worksheet_find(frame_->GetWorksheet()->bitmaps, number); }
  wxTextCtrl *Name(LutPanel *p) { return static_cast<wxTextCtrl *>(p->FindWindow(ID_LUT_NAME)); }
  wxPropertyGrid *Grid(LutPanel *p) { return static_cast<wxPropertyGrid *>(p->FindWindow(ID_PROPERTY_GRID)); }
  BitmapPanel *Preview(LutPanel *p) { return static_cast<BitmapPanel *>(p->FindWindow(ID_BITMAP_PREVIEW)); }
  wxString Property(LutPanel *p, const char *name) { return Grid(p)->GetPropertyValueAsString(name); }
  // Pumping after the button command delivers the events the click queues, such as shown/hidden
  // layout changes.
  void Click(LutPanel *p, int id) {
    wx_command(p->FindWindow(id), wxEVT_BUTTON);
    wx_pump();
  }

  CalcSymbol *Sym(const char *name) { return calc_symbol_lookup(engine_, name); }

  struct Update {
    int kind;
    wxObject *sender;
  };
  std::vector<Update> updates_;
};

// Removing T1 from T0..T2 and adding again yields T3, not T1: a new item takes a number above
// every number used so far, and its name follows that number.
TEST_F(Bitmaps, NumbersAreNeverReusedAndNameTheItems) {
  ASSERT_EQ(List()->ItemCount(), 1);
  EXPECT_EQ(Name(Panel(0))->GetValue(), "T0");
  EXPECT_EQ(Panel(0)->GetId(), ID_LUT_LIST);
  wxWindow *add = wx_find(List(), "button", "New Bitmap");
  ASSERT_NE(add, nullptr);
  wx_command(add, wxEVT_BUTTON);
  wx_command(add, wxEVT_BUTTON);
  ASSERT_EQ(List()->ItemCount(), 3);
  EXPECT_EQ(Name(Panel(2))->GetValue(), "T2");

  // Cleared just before the removal so the one expected UPDATE_DEFINITIONS comes from the removal
  // alone.
  updates_.clear();
  Click(Panel(1), ID_LUT_REMOVE);
  ASSERT_EQ(List()->ItemCount(), 2);
  ASSERT_EQ(updates_.size(), 1u);
  EXPECT_EQ(updates_[0].kind, UPDATE_DEFINITIONS);
  wx_command(add, wxEVT_BUTTON);
  ASSERT_EQ(List()->ItemCount(), 3);
  EXPECT_EQ(Name(Panel(2))->GetValue(), "T3");
  std::vector<int> numbers;
  for (const auto &e : frame_->GetWorksheet()->bitmaps.entries) numbers.push_back(e.number);
  EXPECT_EQ(numbers, (std::vector<int>{0, 2, 3}));
}

// Rows run in order on the same panel. After the RGB load succeeds, every failing row still
// expects 5, 4, RGB and a dim of 3, so a failed load leaves the previous bitmap in place.
TEST_F(Bitmaps, LoadingFilesAndWhyTheyFail) {
  Bytes rgba = MakePng(3, 2, 4), rgb = MakePng(5, 4, 3);
  struct Row {
    const char *what;
    std::string path;
    bool ok;
    const char *message; /* the log's line for a failure */
    /* What the panel and the table show afterwards. */
    const char *width, *height, *format;
    const char *dim;
  } rows[] = {
      {"RGBA PNG", Write("alpha.png", rgba), true, nullptr, "3", "2", "RGBA", "4\n"},
      {"RGB PNG, upper-case type", Write("plain.PNG", rgb), true, nullptr, "5", "4", "RGB", "3\n"},
      {".jpeg: type peg", Write("photo.jpeg", rgba), false, "Failed to load file: ", "5", "4", "RGB", "3\n"},
      {"not an image", Write("junk.png", {'n', 'o', 'p', 'e'}), false, "Failed to load file: ", "5", "4", "RGB",
       "3\n"},
      {"missing", Path("missing.png"), false, "Failed to open file: ", "5", "4", "RGB", "3\n"},
      {"a directory", Path(""), false, "Failed to open file: ", "5", "4", "RGB", "3\n"},
  };
  LutPanel *panel = Panel(0);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    ClearLog();
    updates_.clear();
    // LoadBitmap's result must match ok, and only a success announces exactly one definitions
    // update with the panel as sender.
    EXPECT_EQ(panel->LoadBitmap(r.path), r.ok);
    if (r.ok) {
      ASSERT_EQ(updates_.size(), 1u);
      EXPECT_EQ(updates_[0].kind, UPDATE_DEFINITIONS);
      EXPECT_EQ(updates_[0].sender, panel);
    } else {
      EXPECT_TRUE(updates_.empty());
      // The message is a C string joined to the std::string path, so the log must hold the prefix
      // immediately followed by the full path.
      EXPECT_NE(LogText().find(r.message + r.path), std::string::npos) << LogText();
    }
    EXPECT_EQ(Property(panel, "Width"), r.width);
    EXPECT_EQ(Property(panel, "Height"), r.height);
    EXPECT_EQ(Property(panel, "Pixel Format"), r.format);
    EXPECT_EQ(Eval("T0.dim"), r.dim);
  }
  // The item still holds the last successful load, the RGB PNG, including its original file bytes.
  EXPECT_EQ(Item(0)->type, "PNG");
  EXPECT_EQ(Item(0)->bytes, rgb) << "the item keeps the file for saving";
}

// The preview is always 80 high with width scaled by the aspect: 160x40 gives 320x80, 40x160 gives
// 20x80, and 1x400 would give 0.2 but is held at 1. Before any load it is 80x80.
TEST_F(Bitmaps, PreviewIs80HighAndKeepsTheAspect) {
  struct Row {
    int width, height;
    wxSize preview;
  } rows[] = {{160, 40, wxSize(320, 80)}, {40, 160, wxSize(20, 80)}, {1, 400, wxSize(1, 80)}};
  LutPanel *panel = Panel(0);
  EXPECT_EQ(Preview(panel)->GetPreview().GetSize(), wxSize(80, 80)) << "the empty frame";
  for (const Row &r : rows) {
    std::string name = std::to_string(r.width) + "x" + std::to_string(r.height) + ".png";
    ASSERT_TRUE(panel->LoadBitmap(Write(name, MakePng(r.width, r.height, 3)))) << name;
    EXPECT_EQ(Preview(panel)->GetPreview().GetSize(), r.preview) << name;
    EXPECT_EQ(Preview(panel)->GetMinSize(), r.preview) << name;
  }
}

// Each SetValue acts like one keystroke. The binding follows every step, so T0 and the passing
// names "", "i", "im" end up unbound and only "img" points at the table.
TEST_F(Bitmaps, RenamingMovesTheBindingKeystrokeByKeystroke) {
  LutPanel *panel = Panel(0);
  ASSERT_TRUE(panel->LoadBitmap(Write("a.png", MakePng(2, 2, 3))));
  int table = Item(0)->table;
  ASSERT_NE(Sym("T0"), nullptr);
  updates_.clear();
  for (const char *typed : {"", "i", "im", "img"}) Name(panel)->SetValue(typed);
  EXPECT_EQ(Sym("T0"), nullptr);
  EXPECT_EQ(Sym("i"), nullptr);
  EXPECT_EQ(Sym("im"), nullptr);
  ASSERT_NE(Sym("img"), nullptr);
  EXPECT_EQ(Sym("img")->lut, table);
  EXPECT_EQ(Item(0)->name, "img");
  EXPECT_EQ(Eval("img.width"), "2\n");
  ASSERT_FALSE(updates_.empty());
  for (const Update &u : updates_) EXPECT_EQ(u.kind, UPDATE_DEFINITIONS);

  /* A second panel typed through "img" leaves the first one's binding. */
  wx_command(wx_find(List(), "button", "New Bitmap"), wxEVT_BUTTON);
  // The second panel passes through "img" on its way to "img2", yet the first panel's "img" still
  // refers to the first table afterwards.
  for (const char *typed : {"im", "img", "img2"}) Name(Panel(1))->SetValue(typed);
  ASSERT_NE(Sym("img"), nullptr);
  EXPECT_EQ(Sym("img")->lut, table);
}

// The width, height and format rows are read-only and disabled. The three sampling choices start
// at clamp, point and bitmap, and the grid starts hidden with only the show button visible.
TEST_F(Bitmaps, PropertyGridSetsTheFlags) {
  LutPanel *panel = Panel(0);
  wxPropertyGrid *grid = Grid(panel);
  wxWindow *show = panel->FindWindow(ID_LUT_SHOW_PROPS), *hide = panel->FindWindow(ID_LUT_HIDE_PROPS);
  EXPECT_FALSE(grid->IsShown());
  EXPECT_TRUE(show->IsShown());
  EXPECT_FALSE(hide->IsShown());
  for (const char *name : {"Width", "Height", "Pixel Format"}) {
    EXPECT_FALSE(grid->IsPropertyEnabled(name)) << name;
    EXPECT_TRUE(grid->GetProperty(name)->HasFlag(wxPG_PROP_READONLY)) << name;
  }
  EXPECT_EQ(Property(panel, "UV Limits"), "clamp");
  EXPECT_EQ(Property(panel, "Filter"), "point");
  EXPECT_EQ(Property(panel, "Unit Size"), "bitmap");

  Click(panel, ID_LUT_SHOW_PROPS);
  EXPECT_TRUE(grid->IsShown());
  EXPECT_FALSE(show->IsShown());
  EXPECT_TRUE(hide->IsShown());
  EXPECT_TRUE(Item(0)->grid_shown);
  // The grid's minimum height is six rows plus 8, one row for each of its six properties.
  EXPECT_EQ(grid->GetMinSize().y, 6 * grid->GetRowHeight() + 8);

  ASSERT_TRUE(panel->LoadBitmap(Write("a.png", MakePng(2, 2, 4))));
  int table = Item(0)->table;
  // The table number is read after the load, because the flags are checked on the runtime record
  // of that table.
  EXPECT_EQ(calc_lut_record(runtime_.luts, table)->flags, 32u) << "clamped, point-sampled, over the whole bitmap";
  struct Row {
    const char *name;
    int value;
    unsigned flags; /* the table's after the change */
  } rows[] = {{"UV Limits", BITMAP_WRAP, 33}, {"Filter", BITMAP_SMOOTH, 35}, {"Unit Size", BITMAP_PIXEL, 19}};
  for (const Row &r : rows) {
    updates_.clear();
    grid->ChangePropertyValue(r.name, r.value);
    EXPECT_EQ(calc_lut_record(runtime_.luts, table)->flags, r.flags) << r.name;
    ASSERT_EQ(updates_.size(), 1u) << r.name;
    EXPECT_EQ(updates_[0].kind, UPDATE_DEFINITIONS);
  }
  // The item's own flag computation agrees with the table's final value of 19.
  EXPECT_EQ(bitmap_item_flags(*Item(0)), 19u);

  Click(panel, ID_LUT_HIDE_PROPS);
  EXPECT_FALSE(grid->IsShown());
  EXPECT_TRUE(show->IsShown());
  EXPECT_FALSE(hide->IsShown());
  EXPECT_FALSE(Item(0)->grid_shown);
}

// The PNG file is deleted after saving, so loading the sheet must rebuild the bitmap from what the
// worksheet stored.
TEST_F(Bitmaps, AWorksheetBringsTheBitmapBackWithoutItsFile) {
  LutPanel *panel = Panel(0);
  std::string png = Write("wide.png", MakePng(8, 2, 4));
  ASSERT_TRUE(panel->LoadBitmap(png));
  Name(panel)->SetValue("pic");
  Click(panel, ID_LUT_SHOW_PROPS);
  Grid(panel)->ChangePropertyValue("UV Limits", BITMAP_WRAP);
  Grid(panel)->ChangePropertyValue("Unit Size", BITMAP_PIXEL);
  std::string sheet = Path("sheet.vtws");
  ASSERT_TRUE(frame_->SaveWorksheet(sheet));
  remove(png.c_str());

  /* Change everything, then load. */
  wx_command(wx_find(List(), "button", "New Bitmap"), wxEVT_BUTTON);
  // A second item, a new name and a hidden grid are set up so the load must replace all of them:
  // afterwards only one item, "pic", remains, with its grid shown.
  Name(Panel(0))->SetValue("other");
  Click(Panel(0), ID_LUT_HIDE_PROPS);
  frame_->LoadWorksheet(sheet);
  wx_pump();

  ASSERT_EQ(List()->ItemCount(), 1);
  panel = Panel(0);
  EXPECT_EQ(Name(panel)->GetValue(), "pic");
  EXPECT_EQ(Property(panel, "Width"), "8");
  EXPECT_EQ(Property(panel, "Height"), "2");
  EXPECT_EQ(Property(panel, "Pixel Format"), "RGBA");
  EXPECT_EQ(Property(panel, "UV Limits"), "wrap");
  EXPECT_EQ(Property(panel, "Filter"), "point");
  EXPECT_EQ(Property(panel, "Unit Size"), "pixel");
  EXPECT_TRUE(Grid(panel)->IsShown());
  EXPECT_FALSE(panel->FindWindow(ID_LUT_SHOW_PROPS)->IsShown());
  // 8x2 scaled to a height of 80 gives the 320x80 preview.
  EXPECT_EQ(Preview(panel)->GetPreview().GetSize(), wxSize(320, 80));
  ASSERT_NE(Sym("pic"), nullptr);
  EXPECT_EQ(Sym("pic")->lut, Item(0)->table);
  // Wrap, point and pixel, as set before saving, give 17 on the rebuilt table, and dim is 4 for
  // RGBA.
  EXPECT_EQ(calc_lut_record(runtime_.luts, Item(0)->table)->flags, 17u);
  EXPECT_EQ(Eval("pic.dim"), "4\n");
}

}  // namespace
