/* The document: opening that changes nothing when the file cannot be read
   or is no worksheet, damaged files loaded as recovered work, atomic saves
   that set the current file only when they succeed, titles, unsaved
   changes and a new document. */

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "doc/document.h"
#include "doc_sample.h"

namespace {

/* Everything a failed open must leave as it was. */
struct Snapshot {
  // The saved bytes and the symbol text stand for the content; path, title, undo label and the
  // changed flag stand for the document's state.
  std::string bytes, symbols, path, title, undo;
  bool modified;
  bool operator==(const Snapshot &o) const {
    return bytes == o.bytes && symbols == o.symbols && path == o.path && title == o.title && undo == o.undo &&
           modified == o.modified;
  }
};

// Lets gtest print a snapshot in failure messages, giving the byte count instead of the bytes.
std::ostream &operator<<(std::ostream &out, const Snapshot &s) {
  return out << "path " << s.path << ", title " << s.title << ", undo " << s.undo << ", modified " << s.modified
             << ", " << s.bytes.size() << " bytes";
}

// doc_, ws_, engine_, err_ and the Saved, Symbols, Path, Err and file helpers come from DocSample.
class DocDocument : public DocSample {
 protected:
  Snapshot Take() const {
    return Snapshot{Saved(), Symbols(), doc_.path, document_title(doc_), document_undo_label(doc_),
                    document_modified(doc_)};
  }
};

/* {====== Open */

TEST_F(DocDocument, FailedOpenChangesNothing) {
  MakeSample();
  // Saving first gives the document the path real.vtws, which the title and the later save must
  // keep.
  ASSERT_TRUE(document_save(&doc_, Path("real.vtws"), &err_)) << Err();
  /* An unsaved edit, so that the undo history and the changed flag are at stake too. */
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "c=7\n", &err_));
  // Recording the edit marks the document changed, so the title gains " *" and the undo label is
  // at stake.
  document_changed(&doc_, "Definition", "");
  // Two targets cannot be read, a directory and a missing name. Three can be read but are not
  // worksheets: plain text, an empty file and a PNG.
  std::filesystem::create_directory(Path("folder.vtws"));
  WriteFileText(Path("fake.vtws"), "just some text\nnot a worksheet\n");
  WriteFileText(Path("empty.vtws"), "");
  Bytes png = SamplePng(3, 3);
  WriteFileText(Path("picture.vtws"), std::string(png.begin(), png.end()));
  struct Case {
    const char *name;
    DocOpen result;
    std::string message;
  } cases[] = {
      {"fake.vtws", DocOpen::kNotWorksheet, Path("fake.vtws") + " is not a worksheet\n"},
      {"empty.vtws", DocOpen::kNotWorksheet, Path("empty.vtws") + " is not a worksheet\n"},
      {"picture.vtws", DocOpen::kNotWorksheet, Path("picture.vtws") + " is not a worksheet\n"},
      {"missing.vtws", DocOpen::kCannotRead,
       "Cannot open the worksheet " + Path("missing.vtws") + ": No such file or directory\n"},
      {"folder.vtws", DocOpen::kCannotRead,
       "Cannot open the worksheet " + Path("folder.vtws") + ": Is a directory\n"},
  };
  const Snapshot before = Take();
  EXPECT_EQ(before.title, "Vantrel - real *");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The error buffer is renewed before each open, so Err holds only that open's message.
    calc_stream_buffer_free(&err_);
    calc_stream_buffer_init(&err_);
    EXPECT_EQ(document_open(&doc_, Path(c.name), &err_), c.result);
    EXPECT_EQ(Err(), c.message);
    // After each refusal, the content, path, title, undo label and changed flag must all match the
    // snapshot.
    EXPECT_EQ(Take(), before);
  }
  /* The next save goes where the document belongs, not over the file that was refused. */
  ASSERT_TRUE(document_save(&doc_, doc_.path, &err_));
  // The refused file is untouched, and real.vtws now holds the edited worksheet.
  EXPECT_EQ(ReadFileText(Path("fake.vtws")), "just some text\nnot a worksheet\n");
  EXPECT_EQ(ReadFileText(Path("real.vtws")), Saved());
}

TEST_F(DocDocument, OpeningAFileMakesItTheCurrentUnchangedDocument) {
  MakeSample();
  const std::string file = Saved();
  WriteFileText(Path("wave.vtws"), file);
  const std::string symbols = Symbols();

  /* Into another run's fresh document, as the program starts. */
  ws_ = Worksheet();
  // The runtime is closed and reopened and the worksheet initialised again, so the open loads into
  // a new engine and an untitled document.
  runtime_close(&rt_);
  ASSERT_TRUE(runtime_open(&rt_, RuntimeOptions()));
  engine_ = rt_.engine;
  worksheet_init(&ws_);
  document_attach(&doc_, &ws_, engine_);
  EXPECT_EQ(document_title(doc_), "Vantrel");

  // A successful open reproduces the same bytes and symbols, takes the file as its path, and
  // starts unchanged with no undo label.
  EXPECT_EQ(document_open(&doc_, Path("wave.vtws"), &err_), DocOpen::kOpened);
  EXPECT_EQ(Saved(), file);
  EXPECT_EQ(Symbols(), symbols);
  EXPECT_EQ(doc_.path, Path("wave.vtws"));
  EXPECT_EQ(document_title(doc_), "Vantrel - wave");
  EXPECT_FALSE(document_modified(doc_));
  EXPECT_EQ(document_undo_label(doc_), "");

  ws_.functions.entries[0].item.colour = FuncColour{1, 2, 3};
  document_changed(&doc_, "Colour", "");
  EXPECT_EQ(document_title(doc_), "Vantrel - wave *");
  // Undoing the colour edit brings back the unchanged title and save output equal to the file.
  EXPECT_TRUE(document_undo(&doc_));
  EXPECT_EQ(document_title(doc_), "Vantrel - wave");
  EXPECT_EQ(Saved(), file);
}

TEST_F(DocDocument, ADamagedFileLoadsAsRecoveredWorkOfNoFile) {
  MakeSample();
  const std::string file = Saved();
  /* Cut inside the first function item: everything before it is sound. */
  size_t cut = file.find("FuncPanel") + 3;
  ASSERT_NE(cut, std::string::npos);
  WriteFileText(Path("cut.vtws"), file.substr(0, cut));
  document_new(&doc_);

  // A damaged file loads what could be read, but gets no path. Its title shows the file's stem
  // with "(recovered)", and it counts as changed.
  EXPECT_EQ(document_open(&doc_, Path("cut.vtws"), &err_), DocOpen::kDamaged);
  EXPECT_EQ(doc_.path, "");
  EXPECT_EQ(document_title(doc_), "Vantrel - cut (recovered)");
  EXPECT_TRUE(document_modified(doc_));
  EXPECT_EQ(ws_.sliders.entries[0].item.name, "a");
  // Opening a damaged file does not rewrite it.
  EXPECT_EQ(ReadFileText(Path("cut.vtws")), file.substr(0, cut));

  /* Saved under a name, it is an ordinary document of that file. */
  ASSERT_TRUE(document_save(&doc_, Path("mended.vtws"), &err_)) << Err();
  EXPECT_EQ(document_title(doc_), "Vantrel - mended");
  EXPECT_FALSE(document_modified(doc_));
}

/* }====== */

/* {====== Save */

TEST_F(DocDocument, SaveSetsTheCurrentFileOnlyWhenItSucceeds) {
  MakeSample();
  ASSERT_TRUE(document_save(&doc_, Path("first.vtws"), &err_));
  // The grid edit makes the worksheet in memory differ from first.vtws.
  ws_.view.grid_ratio = 3;
  document_changed(&doc_, "Grid Ratio", "grid");
  const std::string edited = Saved();

  // A save into a missing directory fails with the system's error text and leaves the path,
  // changed flag and title as they were; first.vtws keeps its older content.
  EXPECT_FALSE(document_save(&doc_, Path("no/such/dir/second.vtws"), &err_));
  EXPECT_EQ(Err(), "Cannot write the worksheet " + Path("no/such/dir/second.vtws") + ": No such file or directory\n");
  EXPECT_EQ(doc_.path, Path("first.vtws"));
  EXPECT_TRUE(document_modified(doc_));
  EXPECT_EQ(document_title(doc_), "Vantrel - first *");
  EXPECT_NE(ReadFileText(Path("first.vtws")), edited);

  // A save that succeeds moves the path to the new file and clears the changed flag.
  EXPECT_TRUE(document_save(&doc_, Path("second.vtws"), &err_));
  EXPECT_EQ(ReadFileText(Path("second.vtws")), edited);
  EXPECT_EQ(doc_.path, Path("second.vtws"));
  EXPECT_FALSE(document_modified(doc_));
  /* Undo past the save: the document differs from its file again. */
  EXPECT_TRUE(document_undo(&doc_));
  EXPECT_TRUE(document_modified(doc_));
  EXPECT_TRUE(document_redo(&doc_));
  EXPECT_FALSE(document_modified(doc_));
}

TEST_F(DocDocument, WorksheetSaveFileWritesWhatSaveWrites) {
  MakeSample();
  // Writes the same bytes as Saved, and a missing directory gets the same message as
  // document_save.
  ASSERT_TRUE(worksheet_save_file(ws_, engine_, Path("plain.vtws").c_str(), &err_));
  EXPECT_EQ(ReadFileText(Path("plain.vtws")), Saved());
  EXPECT_FALSE(worksheet_save_file(ws_, engine_, Path("nowhere/plain.vtws").c_str(), &err_));
  EXPECT_EQ(Err(), "Cannot write the worksheet " + Path("nowhere/plain.vtws") + ": No such file or directory\n");
}

/* }====== */

/* {====== Title and new */

TEST(DocTitle, NamesAndMarks) {
  // The title is "Vantrel", then " - " and the file name without its directory and last extension,
  // then " *" when changed. With no path, a recovered name is shown with "(recovered)".
  // "/d/a.b.vtws" gives "a.b", "/d.v2/plot" keeps "plot" because its dot is in the directory, and
  // "/d/.vtws" stays ".vtws".
  struct Case {
    std::string path, recovered;
    bool modified;
    std::string title;
  } cases[] = {
      {"", "", false, "Vantrel"},
      {"", "", true, "Vantrel *"},
      {"/home/u/wave.vtws", "", false, "Vantrel - wave"},
      {"/home/u/wave.vtws", "", true, "Vantrel - wave *"},
      {"wave.vtws", "", false, "Vantrel - wave"},
      {"/d.v2/plot", "", false, "Vantrel - plot"},
      {"/d/a.b.vtws", "", false, "Vantrel - a.b"},
      {"/d/.vtws", "", false, "Vantrel - .vtws"},
      {"", "cut", true, "Vantrel - cut (recovered)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + "|" + c.recovered);
    Document doc;
    doc.path = c.path;
    doc.recovered_name = c.recovered;
    doc.history.modified = c.modified;
    EXPECT_EQ(document_title(doc), c.title);
  }
}

// The fresh symbols and save output are taken before the sample is built, as the baseline that
// document_new must return to.
TEST_F(DocDocument, NewDocumentHoldsOnlyTheStandardDefinitions) {
  const std::string fresh_symbols = Symbols();
  const std::string fresh = Saved();
  MakeSample(16);
  ASSERT_TRUE(document_save(&doc_, Path("full.vtws"), &err_));
  // The sample's bitmap tables use texels, so a count of zero after document_new shows they were
  // released.
  ASSERT_GT(bitmap_texels_in_use(&ws_.bitmap_budget, engine_), 0);

  document_new(&doc_);
  EXPECT_EQ(Symbols(), fresh_symbols);
  EXPECT_EQ(Saved(), fresh);
  EXPECT_EQ(bitmap_texels_in_use(&ws_.bitmap_budget, engine_), 0) << "the bitmaps' tables are released";
  EXPECT_EQ(document_title(doc_), "Vantrel");
  EXPECT_FALSE(document_modified(doc_));
  EXPECT_EQ(document_undo_label(doc_), "");
}

/* }====== */

}  // namespace
