/* Recovery copies: where they are kept, when they are written and removed
   (with a test clock), copies of runs that died offered back while those
   of live runs are left alone, restoring one as unsaved work of its file,
   and the prompt's time. Runs that die are child processes that end
   without stopping their recovery. */

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "doc/recovery.h"
#include "doc_sample.h"

namespace {

int64_t fake_now = 0;
int64_t FakeClock() { return fake_now; }

/* Sets an environment variable for the test's lifetime (null: unset). */
class EnvSetting {
 public:
  EnvSetting(const char *name, const char *value) : name_(name) {
    const char *old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvSetting() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_;
};

class DocRecovery : public DocSample {
 protected:
  void SetUp() override {
    DocSample::SetUp();
    state_ = std::make_unique<EnvSetting>("XDG_STATE_HOME", Path("state").c_str());
    fake_now = 0;
  }
  void TearDown() override {
    for (Recovery *r : runs_) recovery_stop(r);
    state_.reset();
    DocSample::TearDown();
  }

  /* A run's recovery, started in the state directory, stopped at the end. */
  Recovery *Start() {
    recoveries_.emplace_back(new Recovery());
    Recovery *r = recoveries_.back().get();
    r->clock = FakeClock;
    EXPECT_TRUE(recovery_start(r, recovery_directory(), &err_)) << Err();
    runs_.push_back(r);
    return r;
  }

  /* The names in the state directory, sorted. */
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &e : std::filesystem::directory_iterator(recovery_directory(), ignored))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string CopyOf(const Recovery &r) const { return r.dir + "/" + r.stem + ".vtws"; }

  /* A run that dies: a child process starts its recovery, writes a copy of
     the document (when it has unsaved changes) and ends without a word. */
  void RunThatDies() {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Recovery r;
      r.clock = FakeClock;
      if (!recovery_start(&r, recovery_directory(), nullptr)) _exit(1);
      recovery_tick(&r, doc_, nullptr);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  void Edit(const std::string &name) {
    ws_.functions.entries[0].item.name = name;
    document_changed(&doc_, "Rename", "");
  }

  std::unique_ptr<EnvSetting> state_;
  std::vector<std::unique_ptr<Recovery>> recoveries_;
  std::vector<Recovery *> runs_;
};

/* {====== Where */

TEST(DocRecoveryDirectory, ComesFromTheEnvironment) {
  struct Case {
    const char *state, *home;
    std::string dir;
  } cases[] = {
      {"/s", "/h", "/s/vantrel"},
      {nullptr, "/h", "/h/.local/state/vantrel"},
      {"", "/h", "/h/.local/state/vantrel"},
      {"relative/dir", "/h", "/h/.local/state/vantrel"}, /* only an absolute path counts */
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.state ? c.state : "(unset)"));
    EnvSetting state("XDG_STATE_HOME", c.state), home("HOME", c.home);
    EXPECT_EQ(recovery_directory(), c.dir);
  }
}

TEST_F(DocRecovery, StartMakesTheDirectoryOrSaysWhyNot) {
  Recovery *r = Start();
  EXPECT_EQ(Files(), std::vector<std::string>{r->stem + ".lock"});
  EXPECT_EQ(ReadFileText(r->dir + "/" + r->stem + ".lock"), std::to_string(getpid()) + "\n");
  EXPECT_EQ(std::filesystem::status(recovery_directory()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  WriteFileText(Path("file"), "");
  Recovery blocked;
  EXPECT_FALSE(recovery_start(&blocked, Path("file/vantrel"), &err_));
  EXPECT_EQ(Err(), "Cannot make " + Path("file/vantrel") + " for recovery copies: Not a directory\n");
  recovery_tick(&blocked, doc_, &err_); /* a run without recovery ticks harmlessly */
}

/* }====== */

/* {====== When */

TEST_F(DocRecovery, ACopyIsKeptOnlyWhileThereAreUnsavedChanges) {
  MakeSample();
  ASSERT_TRUE(document_save(&doc_, Path("wave.vtws"), &err_));
  Recovery *r = Start();
  struct Step {
    const char *action; /* "edit NAME", "tick", "save", "undo", "delete" (the copy, by hand) */
    int64_t ms;
    const char *copy; /* the first function's name in the copy after the step; "": no copy */
  } steps[] = {
      {"tick", 0, ""},             /* nothing unsaved */
      {"edit One", 0, ""},         /* the caller ticks: nothing happens until then */
      {"tick", 0, "One"},          /* written at once after a change */
      {"edit Two", 1000, "One"},
      {"tick", 1000, "One"},       /* not again within the interval */
      {"tick", 4999, "One"},
      {"tick", 5000, "Two"},
      {"delete", 9000, ""},
      {"tick", 20000, ""},         /* no change since: nothing is written */
      {"edit Three", 20000, ""},
      {"tick", 20000, "Three"},
      {"save", 20100, "Three"},
      {"tick", 20100, ""},         /* saved: removed at once */
      {"edit Four", 20200, ""},
      {"tick", 20200, "Four"},     /* the first copy after a removal is not held back */
      {"undo", 20300, "Four"},
      {"tick", 20300, ""},         /* back to the saved state */
  };
  for (const Step &s : steps) {
    std::string action = s.action;
    SCOPED_TRACE(action + " at " + std::to_string(s.ms));
    fake_now = s.ms;
    if (action.rfind("edit ", 0) == 0) Edit(action.substr(5));
    if (action == "tick") recovery_tick(r, doc_, &err_);
    if (action == "save") {
      ASSERT_TRUE(document_save(&doc_, doc_.path, &err_));
    }
    if (action == "undo") {
      ASSERT_TRUE(document_undo(&doc_));
    }
    if (action == "delete") std::filesystem::remove(CopyOf(*r));
    std::string copy = ReadFileText(CopyOf(*r));
    if (!*s.copy) {
      EXPECT_FALSE(std::filesystem::exists(CopyOf(*r)));
      continue;
    }
    EXPECT_NE(copy.find("strn " + std::to_string(strlen(s.copy)) + " " + s.copy + "\n"), std::string::npos);
    /* The copy is a worksheet, and names the file its work belongs to. */
    EXPECT_EQ(copy.rfind("vers 4 0001\n", 0), 0u);
    EXPECT_NE(copy.find("labl 4 rcvr\nstrn " + std::to_string(doc_.path.size()) + " " + doc_.path + "\n"),
              std::string::npos);
  }
  EXPECT_EQ(Err(), "");
  Edit("Five");
  recovery_tick(r, doc_, &err_);
  ASSERT_TRUE(std::filesystem::exists(CopyOf(*r)));
  recovery_stop(r);
  EXPECT_TRUE(Files().empty()) << "a clean exit leaves nothing";
}

TEST_F(DocRecovery, AFailingWriteIsSaidOnceAndTriedAgain) {
  MakeSample();
  Recovery *r = Start();
  std::filesystem::create_directory(CopyOf(*r)); /* the copy's name is taken by a directory */
  Edit("One");
  recovery_tick(r, doc_, &err_);
  fake_now = 6000;
  Edit("Two");
  recovery_tick(r, doc_, &err_);
  EXPECT_EQ(Err(), "Cannot write the recovery copy " + CopyOf(*r) + ": Is a directory\n");
  std::filesystem::remove(CopyOf(*r));
  fake_now = 12000;
  recovery_tick(r, doc_, &err_);
  EXPECT_NE(ReadFileText(CopyOf(*r)).find("strn 3 Two\n"), std::string::npos);
}

/* }====== */

/* {====== After a crash */

TEST_F(DocRecovery, OnlyCopiesOfDeadRunsAreOfferedAndOnlyOnce) {
  MakeSample();
  ASSERT_TRUE(document_save(&doc_, Path("wave.vtws"), &err_));
  Edit("Lost work");
  RunThatDies(); /* with a copy */
  document_undo(&doc_);
  RunThatDies(); /* nothing unsaved: no copy, its lock file stays */
  Recovery *live = Start();
  Edit("Live work");
  recovery_tick(live, doc_, &err_);
  ASSERT_EQ(Files().size(), 5u) << "two dead runs' files, the live run's lock and copy";

  Recovery *finder = Start();
  RecoveryOffer offer;
  ASSERT_TRUE(recovery_find(finder, &offer));
  EXPECT_NE(offer.copy, CopyOf(*live));
  EXPECT_NE(ReadFileText(offer.copy).find("Lost work"), std::string::npos);
  EXPECT_EQ(offer.belongs_to, Path("wave.vtws"));
  EXPECT_EQ(Files().size(), 5u) << "the dead run without a copy lost its lock file; the finder has one";

  /* Another run starting meanwhile finds nothing to take. */
  Recovery *other = Start();
  RecoveryOffer none;
  EXPECT_FALSE(recovery_find(other, &none));

  recovery_keep(&offer); /* not now: offered again later */
  RecoveryOffer again;
  ASSERT_TRUE(recovery_find(other, &again));
  EXPECT_EQ(again.copy, offer.copy);
  recovery_discard(&again);
  EXPECT_FALSE(std::filesystem::exists(offer.copy));
  EXPECT_FALSE(recovery_find(finder, &none));
  EXPECT_TRUE(std::filesystem::exists(CopyOf(*live))) << "a live run's copy is never taken";
}

TEST_F(DocRecovery, RestoringGivesBackTheWorkUnsavedWithItsFile) {
  MakeSample();
  ASSERT_TRUE(document_save(&doc_, Path("wave.vtws"), &err_));
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "lost=42\n", &err_));
  Edit("Lost work");
  const std::string work = Saved(), definitions = Symbols();
  RunThatDies();

  document_new(&doc_);
  Recovery *r = Start();
  RecoveryOffer offer;
  ASSERT_TRUE(recovery_find(r, &offer));
  EXPECT_EQ(recovery_restore(r, &offer, &doc_, &err_), DocOpen::kOpened);
  EXPECT_EQ(Saved(), work);
  EXPECT_EQ(Symbols(), definitions);
  EXPECT_EQ(doc_.path, Path("wave.vtws"));
  EXPECT_TRUE(document_modified(doc_));
  EXPECT_EQ(document_title(doc_), "Vantrel - wave *");
  EXPECT_EQ(Files(), (std::vector<std::string>{r->stem + ".lock", r->stem + ".vtws"}))
      << "the work is in this run's copy; the dead run's files are gone";

  /* Saved, it is the file's again, and the copy goes. */
  ASSERT_TRUE(document_save(&doc_, doc_.path, &err_));
  recovery_tick(r, doc_, &err_);
  EXPECT_EQ(Files(), std::vector<std::string>{r->stem + ".lock"});
  EXPECT_EQ(ReadFileText(Path("wave.vtws")), work);
}

TEST_F(DocRecovery, ACopyThatIsNoWorksheetIsRemovedAndChangesNothing) {
  MakeSample();
  Recovery *r = Start();
  WriteFileText(r->dir + "/run-broken.vtws", "not a worksheet\n");
  const std::string before = Saved();
  RecoveryOffer offer;
  ASSERT_TRUE(recovery_find(r, &offer));
  EXPECT_EQ(offer.belongs_to, "");
  EXPECT_TRUE(offer.unreadable);
  const std::string named = " (" + r->dir + "/run-broken.vtws, 16 bytes)?", prompt = recovery_prompt(offer, offer.when);
  EXPECT_EQ(prompt.substr(prompt.size() - std::min(prompt.size(), named.size())), named) << prompt;
  EXPECT_EQ(recovery_restore(r, &offer, &doc_, &err_), DocOpen::kNotWorksheet);
  EXPECT_EQ(Err(), "The recovery copy " + r->dir + "/run-broken.vtws is not a worksheet\n");
  EXPECT_EQ(Saved(), before);
  EXPECT_FALSE(document_modified(doc_));
  EXPECT_EQ(Files(), std::vector<std::string>{r->stem + ".lock"});
}

/* A huge copy was read whole before the prompt and again on Restore. */
TEST_F(DocRecovery, ACopyTooLargeToReadIsOfferedByNameAndSizeAndKept) {
  MakeSample();
  ASSERT_TRUE(document_save(&doc_, Path("wave.vtws"), &err_));
  Edit("Lost work");
  RunThatDies();
  Recovery *r = Start();
  RecoveryOffer offer;
  ASSERT_TRUE(recovery_find(r, &offer));
  recovery_keep(&offer);
  /* Grown past the limit, sparse: a worksheet's start and 3 GB of zeros. */
  ASSERT_EQ(truncate(offer.copy.c_str(), (off_t)3 << 30), 0);
  document_new(&doc_);
  const std::string before = Saved();

  RecoveryOffer big;
  ASSERT_TRUE(recovery_find(r, &big));
  EXPECT_TRUE(big.unreadable);
  EXPECT_EQ(big.belongs_to, "") << "not read for the file it belonged to";
  EXPECT_NE(recovery_prompt(big, big.when).find(" (" + big.copy + ", 3.0 GB)?"), std::string::npos)
      << recovery_prompt(big, big.when);
  EXPECT_EQ(recovery_restore(r, &big, &doc_, &err_), DocOpen::kCannotRead);
  EXPECT_EQ(Err(), "The recovery copy " + big.copy +
                       " is too large to restore (3.0 GB; at most 256 MB); it is left where it is\n");
  EXPECT_EQ(Saved(), before);
  EXPECT_TRUE(std::filesystem::exists(big.copy)) << "the user's work is never removed unread";
  RecoveryOffer again;
  EXPECT_TRUE(recovery_find(r, &again)) << "offered again at a later start";
  recovery_discard(&again);
}

TEST(DocRecoveryPrompt, SaysWhenInLocalTime) {
  const time_t when = 1797172320; /* 2026-12-13 14:32:00 UTC */
  struct Case {
    const char *tz;
    time_t now;
    std::string prompt;
  } cases[] = {
      {"UTC0", when + 3600, "Restore unsaved work from 14:32?"},
      {"CET-1", when + 60, "Restore unsaved work from 15:32?"},
      {"EST5", when + 60, "Restore unsaved work from 09:32?"},
      {"UTC0", when + 2 * 86400, "Restore unsaved work from 2026-12-13 14:32?"},
      {"UTC0", when + 9 * 3600 + 28 * 60, "Restore unsaved work from 2026-12-13 14:32?"}, /* just past midnight */
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tz);
    EnvSetting tz("TZ", c.tz);
    tzset();
    RecoveryOffer offer;
    offer.when = when;
    EXPECT_EQ(recovery_prompt(offer, c.now), c.prompt);
  }
  tzset();
}

/* }====== */

}  // namespace
