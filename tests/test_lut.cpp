/* Look-up tables: registry ids, listener notifications and the processor-side sampler. */
#include "engine/lut.h"
#include "test_luts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Used as a coordinate in the non-finite tests; under clamping it must land on a real texel rather
// than produce NaN output.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

/* ---- A listener that records every call it gets. ---- */

struct SetDataCall {
  // The object the registry created for this table, as handed back to set_data, so tests can match
  // it against calc_lut_listener_object.
  void *object;
  int width;
  int height;
  size_t row_stride;
  // Kept as a pointer, so a test can check that the listener receives the caller's own descriptor,
  // compared by address.
  const CalcImageDesc *desc;
  const void *pixels;
};

// Records every callback in order and owns the int objects it hands out, each tagged with a
// running number. ops.state points at this instance, so a FakeListener must stay at one address
// for as long as any registry can call it.
struct FakeListener {
  int index = -1;
  int set_index_calls = 0;
  int next_tag = 0;
  // Pointers the registry holds right now; destroy removes from here, so an empty list after a
  // clear or remove means every created object came back exactly once.
  std::vector<int *> live;      /* created and not yet destroyed */
  std::vector<int> created;     /* tags in creation order */
  std::vector<int> destroyed;   /* tags in destruction order */
  std::vector<SetDataCall> set_data;
  std::vector<std::pair<void *, unsigned>> set_flags;
  CalcLutListenerOps ops{};

  FakeListener() {
    ops.set_index = [](void *st, int assigned) {
      auto *f = static_cast<FakeListener *>(st);
      f->index = assigned;
      f->set_index_calls++;
    };
    ops.get_index = [](void *st) { return static_cast<FakeListener *>(st)->index; };
    // Each object is a heap int holding the next tag (0, 1, 2, …), so tests can tell objects apart
    // by value after they are freed.
    ops.create = [](void *st) -> void * {
      auto *f = static_cast<FakeListener *>(st);
      int *object = new int(f->next_tag++);
      f->live.push_back(object);
      f->created.push_back(*object);
      return object;
    };
    ops.destroy = [](void *st, void *object) {
      auto *f = static_cast<FakeListener *>(st);
      // Looked up by pointer identity; the ASSERT works inside this lambda only because the lambda
      // returns void.
      auto it = std::find(f->live.begin(), f->live.end(), static_cast<int *>(object));
      /* A destroy of an object that is not live is a double free or a stray pointer. */
      ASSERT_NE(it, f->live.end()) << "destroy of an object this listener does not own";
      // Erased before the delete so live never holds a dangling pointer.
      f->live.erase(it);
      f->destroyed.push_back(*static_cast<int *>(object));
      delete static_cast<int *>(object);
    };
    ops.set_data = [](void *st, void *object, int width, int height, size_t row_stride,
                      const CalcImageDesc *desc, const void *pixels) {
      static_cast<FakeListener *>(st)->set_data.push_back(
          {object, width, height, row_stride, desc, pixels});
    };
    ops.set_flags = [](void *st, void *object, unsigned flags) {
      static_cast<FakeListener *>(st)->set_flags.push_back({object, flags});
    };
    // Every op receives this pointer as st and casts it back; without it the static lambdas could
    // not reach the recorder.
    ops.state = this;
  }

  // Returns the listener index the registry assigns; the set_index callback stores that same value
  // in index.
  int add() { return calc_lut_listener_add(test_luts(), &ops); }
  // Counts only object traffic (create, destroy, set_data, set_flags), not set_index, so a
  // before/after comparison shows whether a listener heard anything.
  int calls() const {
    return (int)(created.size() + destroyed.size() + set_data.size() + set_flags.size());
  }
};

/* ---- Image helpers ---- */

CalcImageDesc desc_of(int format, int channels, int stride, std::vector<int> offsets) {
  // Value-initialised, so offsets beyond those given stay zero.
  CalcImageDesc d{};
  d.format = format;
  d.channels = channels;
  d.stride = stride;
  // Copies at most four offsets, matching the four sample components; extra entries are ignored.
  for (size_t c = 0; c < offsets.size() && c < 4; c++) d.offsets[c] = offsets[c];
  return d;
}

CalcImageDesc float_desc(int channels) {
  // Packed floats: each pixel is channels floats back to back, channel c at byte 4c; only the
  // first channels offsets matter.
  return desc_of(CALC_CHANNEL_F32, channels, 4 * channels, {0, 4, 8, 12});
}

/* A one-channel float table; values are given top image row first. */
int float_table(int width, int height, const std::vector<float> &top_first, CalcLutRegistry *luts = test_luts()) {
  // Allocates in the given registry, which defaults to the shared one the fixtures clear.
  int id = calc_lut_alloc(luts);
  CalcImageDesc d = float_desc(1);
  // Row stride is exactly width floats, so the vector holds height rows with no padding, top row
  // first.
  calc_lut_set(luts, id, width, height, (size_t)width * sizeof(float), &d, top_first.data());
  return id;
}

/* Values 0, 1, 2, ... across one row. */
int float_row(int width) {
  std::vector<float> v(width);
  // Texel i holds i, so a sampled value names the texel it came from; float_row(8) at u = 0.6
  // gives x = 4.8, texel 4.
  for (int i = 0; i < width; i++) v[i] = (float)i;
  return float_table(width, 1, v);
}

float sample_in(CalcLutRegistry *luts, int id, double u, double v = 0.0) {
  // The sampler writes four components; only the first is returned because these tables have one
  // channel.
  float out[4];
  calc_lut_sample(luts, id, u, v, out);
  return out[0];
}

float sample0(int id, double u, double v = 0.0) { return sample_in(test_luts(), id, u, v); }

/* ---- Fixtures: every test starts and ends with an empty registry. ---- */

class LutRegistry : public ::testing::Test {
 protected:
  // Clearing on both sides keeps ids, listener indices and the sampler registration from leaking
  // between tests.
  void SetUp() override { calc_lut_clear_all(test_luts()); }
  void TearDown() override { calc_lut_clear_all(test_luts()); }
};

// a and b are registered in tests through their add() helper.
class LutListeners : public LutRegistry {
 protected:
  /* Members outlive TearDown's clear_all, which still calls them. */
  FakeListener a, b;
};

// The sampler is registered fresh for every test, so it takes listener index 0 unless a test
// clears or removes it.
class LutSampler : public LutRegistry {
 protected:
  void SetUp() override {
    // Overrides LutRegistry::SetUp without calling it, so the clear is repeated here before
    // registering.
    calc_lut_clear_all(test_luts());
    sampler = calc_lut_sampler_register(test_luts());
    ASSERT_GE(sampler, 0);
  }
  int sampler = -1;
  FakeListener other; /* outlives TearDown's clear_all */
};

/* ================= Ids and records ================= */

TEST_F(LutRegistry, AllocReleaseAllocReturnsTheSameId) {
  // Ids start at 0 on the registry cleared by SetUp.
  int first = calc_lut_alloc(test_luts());
  int other = calc_lut_alloc(test_luts());
  ASSERT_GE(first, 0);
  ASSERT_NE(first, other);
  calc_lut_release(test_luts(), first);
  // The released id comes back before any fresh one.
  EXPECT_EQ(calc_lut_alloc(test_luts()), first);
}

TEST_F(LutRegistry, FreshIdsAreDistinctAndCountUp) {
  // With nothing released, each fresh id is one past the last: 0, 1, …, 39.
  for (int i = 0; i < 40; i++) EXPECT_EQ(calc_lut_alloc(test_luts()), i) << "allocation " << i;
}

// Ids 0 to 4 exist; releasing 1, 4, 2 makes allocation return 2, then 4, then 1, the last released
// first.
TEST_F(LutRegistry, ReleasedIdsAreReusedLastInFirstOut) {
  for (int i = 0; i < 5; i++) calc_lut_alloc(test_luts());
  calc_lut_release(test_luts(), 1);
  calc_lut_release(test_luts(), 4);
  calc_lut_release(test_luts(), 2);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 2);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 4);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 1);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 5) << "released list exhausted: a new id follows";
}

// Two releases of id 0 followed by two allocations: if 0 had been queued twice it would come back
// twice, instead of 0 then the fresh id 2.
TEST_F(LutRegistry, ReleasingTwiceQueuesTheIdOnce) {
  calc_lut_alloc(test_luts());
  calc_lut_alloc(test_luts());
  calc_lut_release(test_luts(), 0);
  calc_lut_release(test_luts(), 0);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 0);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 2) << "id 0 must not be handed out twice";
}

// None of these ids was allocated, so allocation still hands out 0, 1, 2 in order.
TEST_F(LutRegistry, ReleaseIgnoresNegativeAndUnknownIds) {
  calc_lut_release(test_luts(), -1);
  calc_lut_release(test_luts(), INT_MIN);
  calc_lut_release(test_luts(), 0);  /* not allocated yet */
  calc_lut_release(test_luts(), 7);
  calc_lut_release(test_luts(), INT_MAX);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 0);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 1);
  EXPECT_EQ(calc_lut_alloc(test_luts()), 2);
}

// Ids 0 and 1 exist and 1 is released; only id 0 still has a record.
TEST_F(LutRegistry, RecordIsNullForIdsThatNameNoTable) {
  calc_lut_alloc(test_luts());
  calc_lut_alloc(test_luts());
  calc_lut_release(test_luts(), 1);
  const struct {
    int id;
    const char *why;
  } rows[] = {{-1, "negative"}, {INT_MIN, "most negative"}, {2, "one past the end"},
              {INT_MAX, "far out of range"}, {1, "released"}};
  for (const auto &r : rows) EXPECT_EQ(calc_lut_record(test_luts(), r.id), nullptr) << r.why << " id " << r.id;
  EXPECT_NE(calc_lut_record(test_luts(), 0), nullptr);
}

// Even id 0 has no record until something is allocated.
TEST_F(LutRegistry, RecordIsNullBeforeAnyAllocation) { EXPECT_EQ(calc_lut_record(test_luts(), 0), nullptr); }

// The table is given data and flags first, so each zero below shows that release and reallocation
// wiped them.
TEST_F(LutRegistry, ReusedIdStartsWithAClearedRecord) {
  int id = calc_lut_alloc(test_luts());
  CalcImageDesc d = float_desc(3);
  float pixels[3 * 4] = {};
  calc_lut_set(test_luts(), id, 2, 2, 2 * 3 * sizeof(float), &d, pixels);
  calc_lut_set_flags(test_luts(), id, CALC_LUT_LINEAR | CALC_LUT_REPEAT);
  calc_lut_release(test_luts(), id);
  ASSERT_EQ(calc_lut_alloc(test_luts()), id);
  const CalcLutRecord *r = calc_lut_record(test_luts(), id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->dim, 0);
  EXPECT_EQ(r->width, 0);
  EXPECT_EQ(r->height, 0);
  EXPECT_EQ(r->dimensionality, 0);
  EXPECT_EQ(r->flags, 0u);
}

// By these rows, dimensionality is 1 when width or height is 1 and 2 otherwise; dim follows the
// channel count.
TEST_F(LutRegistry, SetFillsTheRecord) {
  const struct {
    int width, height, channels;
    int dimensionality;
  } rows[] = {
      {1, 1, 1, 1},   {256, 1, 3, 1}, {1, 256, 4, 1}, {2, 2, 2, 2},
      {3, 5, 3, 2},   {640, 480, 4, 2},
  };
  for (const auto &r : rows) {
    int id = calc_lut_alloc(test_luts());
    // Flags are set before the data so the check below shows calc_lut_set resets them to 0.
    calc_lut_set_flags(test_luts(), id, CALC_LUT_PIXELS);
    CalcImageDesc d = float_desc(r.channels);
    // Null pixels with stride 0 still fill the size fields of the record.
    calc_lut_set(test_luts(), id, r.width, r.height, 0, &d, nullptr);
    const CalcLutRecord *rec = calc_lut_record(test_luts(), id);
    ASSERT_NE(rec, nullptr);
    std::string row = std::to_string(r.width) + "x" + std::to_string(r.height);
    EXPECT_EQ(rec->dim, r.channels) << row;
    EXPECT_EQ(rec->width, r.width) << row;
    EXPECT_EQ(rec->height, r.height) << row;
    EXPECT_EQ(rec->dimensionality, r.dimensionality) << row;
    EXPECT_EQ(rec->flags, 0u) << row << ": new data resets the flags";
  }
}

// Seven channels are claimed, but dim is capped at 4.
TEST_F(LutRegistry, DimNeverExceedsTheFourSampleComponents) {
  int id = calc_lut_alloc(test_luts());
  CalcImageDesc d = float_desc(4);
  d.channels = 7;
  calc_lut_set(test_luts(), id, 1, 1, 0, &d, nullptr);
  EXPECT_EQ(calc_lut_record(test_luts(), id)->dim, 4);
}

TEST_F(LutRegistry, SetFlagsStoresTheFlags) {
  int id = calc_lut_alloc(test_luts());
  // Flag values are stored as given, whatever bits they carry, and a second call replaces rather
  // than merges.
  calc_lut_set_flags(test_luts(), id, 0x13);
  EXPECT_EQ(calc_lut_record(test_luts(), id)->flags, 0x13u);
  calc_lut_set_flags(test_luts(), id, 0x20);
  EXPECT_EQ(calc_lut_record(test_luts(), id)->flags, 0x20u);
}

// Only id 0 is allocated; 1 is just past the end, so none of the bad ids may touch id 0's record
// or create one.
TEST_F(LutRegistry, UpdatesOfUnknownIdsAreIgnored) {
  int id = calc_lut_alloc(test_luts());
  calc_lut_set_flags(test_luts(), id, 3);
  CalcImageDesc d = float_desc(1);
  for (int bad : {-1, 1, 1000, INT_MAX, INT_MIN}) {
    calc_lut_set(test_luts(), bad, 9, 9, 0, &d, nullptr);
    calc_lut_set_flags(test_luts(), bad, 0x10);
  }
  EXPECT_EQ(calc_lut_record(test_luts(), id)->flags, 3u);
  EXPECT_EQ(calc_lut_record(test_luts(), id)->width, 0);
  EXPECT_EQ(calc_lut_record(test_luts(), 1), nullptr);
}

// Ids 0 to 2 exist and 1 was released before the clear.
TEST_F(LutRegistry, ClearAllLeavesAnEmptyReusableRegistry) {
  for (int i = 0; i < 3; i++) calc_lut_alloc(test_luts());
  calc_lut_release(test_luts(), 1);
  calc_lut_clear_all(test_luts());
  EXPECT_EQ(calc_lut_record(test_luts(), 0), nullptr);
  // A 1 here would mean the released list outlived the clear.
  EXPECT_EQ(calc_lut_alloc(test_luts()), 0) << "the released list is gone too";
  EXPECT_EQ(calc_lut_alloc(test_luts()), 1);
  calc_lut_clear_all(test_luts());
  calc_lut_clear_all(test_luts()); /* clearing an empty registry is harmless */
  EXPECT_EQ(calc_lut_alloc(test_luts()), 0);
}

/* ================= Listeners ================= */

TEST_F(LutListeners, AddTellsEachListenerItsIndex) {
  // Indices count up from 0 in registration order, and set_index is called once with that index.
  EXPECT_EQ(a.add(), 0);
  EXPECT_EQ(b.add(), 1);
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(b.index, 1);
  EXPECT_EQ(a.set_index_calls, 1);
  EXPECT_EQ(b.set_index_calls, 1);
  EXPECT_EQ(a.calls(), 0) << "a new listener has no objects";
}

// Each allocation calls create once on every registered listener; live holds them in creation
// order, which here is id order.
TEST_F(LutListeners, AllocCreatesOneObjectPerListener) {
  a.add();
  b.add();
  int id0 = calc_lut_alloc(test_luts());
  int id1 = calc_lut_alloc(test_luts());
  ASSERT_EQ(a.created.size(), 2u);
  ASSERT_EQ(b.created.size(), 2u);
  EXPECT_EQ(calc_lut_listener_object(test_luts(), a.index, id0), a.live[0]);
  EXPECT_EQ(calc_lut_listener_object(test_luts(), a.index, id1), a.live[1]);
  EXPECT_EQ(calc_lut_listener_object(test_luts(), b.index, id1), b.live[1]);
}

// Texels are all zero; only the arguments passed through to the listener are checked.
TEST_F(LutListeners, NotificationsReachTheObjectOfTheId) {
  a.add();
  int id0 = calc_lut_alloc(test_luts());
  int id1 = calc_lut_alloc(test_luts());
  void *o1 = calc_lut_listener_object(test_luts(), a.index, id1);
  CalcImageDesc d = float_desc(2);
  float pixels[2 * 3 * 2] = {};
  // 3 pixels of 2 floats give a row stride of 24 bytes.
  calc_lut_set(test_luts(), id1, 3, 2, 24, &d, pixels);
  ASSERT_EQ(a.set_data.size(), 1u);
  const SetDataCall &c = a.set_data[0];
  EXPECT_EQ(c.object, o1);
  EXPECT_EQ(c.width, 3);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.row_stride, 24u);
  // Descriptor and pixel pointers arrive unchanged, compared by address rather than content.
  EXPECT_EQ(c.desc, &d);
  EXPECT_EQ(c.pixels, static_cast<const void *>(pixels));

  // Flags go to the object of id0 only, with the value unchanged.
  calc_lut_set_flags(test_luts(), id0, 0x12);
  ASSERT_EQ(a.set_flags.size(), 1u);
  EXPECT_EQ(a.set_flags[0].first, calc_lut_listener_object(test_luts(), a.index, id0));
  EXPECT_EQ(a.set_flags[0].second, 0x12u);
}

// The first release destroys the object of id1 only; later operations on the released id must
// reach no listener.
TEST_F(LutListeners, ReleaseDestroysTheObjectOfTheId) {
  a.add();
  int id0 = calc_lut_alloc(test_luts());
  int id1 = calc_lut_alloc(test_luts());
  // The tag is read now because the object is deleted on release.
  int tag1 = *static_cast<int *>(calc_lut_listener_object(test_luts(), a.index, id1));
  calc_lut_release(test_luts(), id1);
  EXPECT_EQ(a.destroyed, std::vector<int>{tag1});
  EXPECT_EQ(calc_lut_listener_object(test_luts(), a.index, id1), nullptr);
  EXPECT_NE(calc_lut_listener_object(test_luts(), a.index, id0), nullptr);
  calc_lut_release(test_luts(), id1);
  EXPECT_EQ(a.destroyed.size(), 1u) << "a second release destroys nothing";
  CalcImageDesc d = float_desc(1);
  calc_lut_set(test_luts(), id1, 1, 1, 4, &d, nullptr);
  calc_lut_set_flags(test_luts(), id1, 1);
  EXPECT_TRUE(a.set_data.empty());
  EXPECT_TRUE(a.set_flags.empty());
}

// A listener gets objects only for allocations made after it joins; ids that already existed stay
// without one.
TEST_F(LutListeners, ObjectsOnlyForIdsAllocatedAfterRegistering) {
  int early = calc_lut_alloc(test_luts());
  a.add();
  int late = calc_lut_alloc(test_luts());
  EXPECT_EQ(calc_lut_listener_object(test_luts(), a.index, early), nullptr);
  EXPECT_NE(calc_lut_listener_object(test_luts(), a.index, late), nullptr);
  EXPECT_EQ(a.created.size(), 1u);

  CalcImageDesc d = float_desc(1);
  float pixel = 0;
  calc_lut_set(test_luts(), early, 1, 1, 4, &d, &pixel);
  calc_lut_set_flags(test_luts(), early, 1);
  calc_lut_release(test_luts(), early);
  EXPECT_TRUE(a.set_data.empty()) << "no object for the early id: skipped";
  EXPECT_TRUE(a.set_flags.empty());
  EXPECT_TRUE(a.destroyed.empty());

  calc_lut_set(test_luts(), late, 1, 1, 4, &d, &pixel);
  calc_lut_set_flags(test_luts(), late, 1);
  EXPECT_EQ(a.set_data.size(), 1u);
  EXPECT_EQ(a.set_flags.size(), 1u);

  /* The early id, reused now, is a new allocation: the listener gets an object. */
  ASSERT_EQ(calc_lut_alloc(test_luts()), early);
  EXPECT_NE(calc_lut_listener_object(test_luts(), a.index, early), nullptr);
  EXPECT_EQ(a.created.size(), 2u);
}

// Ids 0 to 8 exist before the listener joins; id 9 is the first it hears about.
TEST_F(LutListeners, LaterListenerCoversHighIdsWithoutTheLowOnes) {
  for (int i = 0; i < 9; i++) calc_lut_alloc(test_luts());
  a.add();
  int id = calc_lut_alloc(test_luts());
  ASSERT_EQ(id, 9);
  for (int i = 0; i < 9; i++) EXPECT_EQ(calc_lut_listener_object(test_luts(), a.index, i), nullptr) << "id " << i;
  EXPECT_NE(calc_lut_listener_object(test_luts(), a.index, id), nullptr);
}

// id0's object goes on release and id1's on remove, so a sees two destroys; b later gets a third
// object for id2, one set_data, one set_flags and a second destroy when id1 is released.
TEST_F(LutListeners, RemoveDestroysItsObjectsAndEndsItsNotifications) {
  a.add();
  b.add();
  int id0 = calc_lut_alloc(test_luts());
  int id1 = calc_lut_alloc(test_luts());
  calc_lut_release(test_luts(), id0);
  calc_lut_listener_remove(test_luts(), a.index);
  EXPECT_TRUE(a.live.empty()) << "every object destroyed";
  EXPECT_EQ(a.destroyed.size(), 2u);
  EXPECT_EQ(calc_lut_listener_object(test_luts(), a.index, id1), nullptr);

  // Everything after this point must leave a's call counts unchanged.
  int before = a.calls();
  int id2 = calc_lut_alloc(test_luts());
  CalcImageDesc d = float_desc(1);
  calc_lut_set(test_luts(), id1, 1, 1, 4, &d, nullptr);
  calc_lut_set_flags(test_luts(), id2, 1);
  calc_lut_release(test_luts(), id1);
  calc_lut_listener_remove(test_luts(), a.index); /* twice: nothing left to destroy */
  EXPECT_EQ(a.calls(), before);

  EXPECT_EQ(b.created.size(), 3u) << "the other listener is unaffected";
  EXPECT_EQ(b.set_data.size(), 1u);
  EXPECT_EQ(b.set_flags.size(), 1u);
  EXPECT_EQ(b.destroyed.size(), 2u);
}

// After index 0 is removed, b still gets 1.
TEST_F(LutListeners, RemovedIndexIsNotReused) {
  a.add();
  calc_lut_listener_remove(test_luts(), a.index);
  EXPECT_EQ(b.add(), 1);
}

// With one listener at index 0, none of these indices names it, so nothing is destroyed.
TEST_F(LutListeners, RemoveIgnoresUnknownIndices) {
  a.add();
  calc_lut_alloc(test_luts());
  for (int bad : {-1, 1, 50, INT_MAX, INT_MIN}) calc_lut_listener_remove(test_luts(), bad);
  EXPECT_TRUE(a.destroyed.empty());
}

// One listener (index 0) and one id (0); any other index or id on either side, or both, gives
// null.
TEST_F(LutListeners, ObjectLookupGuardsBothIndices) {
  a.add();
  calc_lut_alloc(test_luts());
  const struct {
    int index, id;
  } rows[] = {{-1, 0}, {1, 0}, {INT_MAX, 0}, {0, -1}, {0, 1}, {0, INT_MAX}, {INT_MIN, INT_MIN}};
  for (const auto &r : rows)
    EXPECT_EQ(calc_lut_listener_object(test_luts(), r.index, r.id), nullptr)
        << "listener " << r.index << " id " << r.id;
}

// Id 3 is destroyed on release and the other four on the clear, so each listener records five
// destroys.
TEST_F(LutListeners, ClearAllDestroysEveryListenersObjects) {
  a.add();
  b.add();
  for (int i = 0; i < 5; i++) calc_lut_alloc(test_luts());
  calc_lut_release(test_luts(), 3);
  calc_lut_clear_all(test_luts());
  EXPECT_TRUE(a.live.empty());
  EXPECT_TRUE(b.live.empty());
  EXPECT_EQ(a.destroyed.size(), 5u);
  EXPECT_EQ(b.destroyed.size(), 5u);

  /* The listener list is empty: nobody hears about new tables. */
  int before = a.calls() + b.calls();
  int id = calc_lut_alloc(test_luts());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(a.calls() + b.calls(), before);
  // The old sampler and listener registrations are gone too, so index 0 has no object.
  EXPECT_EQ(calc_lut_listener_object(test_luts(), 0, id), nullptr);
  EXPECT_EQ(b.add(), 0) << "listener indices start again";
}

// 300 ids exceed any small initial array; a keeps all 300 because the 150 reallocations of even
// ids give it new objects, while b, added later, has objects only for those even ids.
TEST_F(LutListeners, ManyTablesGrowEveryArray) {
  a.add();
  std::vector<int> ids;
  for (int i = 0; i < 300; i++) ids.push_back(calc_lut_alloc(test_luts()));
  for (int i = 0; i < 300; i += 2) calc_lut_release(test_luts(), ids[i]);
  b.add();
  for (int i = 0; i < 150; i++) calc_lut_alloc(test_luts());
  EXPECT_EQ(a.live.size(), 300u);
  EXPECT_EQ(b.live.size(), 150u);
  for (int i = 0; i < 300; i++) {
    EXPECT_NE(calc_lut_listener_object(test_luts(), a.index, i), nullptr) << "id " << i;
    EXPECT_EQ(calc_lut_listener_object(test_luts(), b.index, i) != nullptr, i % 2 == 0) << "id " << i;
  }
}

/* ================= Sampler registration ================= */

TEST_F(LutSampler, RegisterReturnsTheSameIndexWhileRegistered) {
  // Repeated registration returns the existing index instead of adding another listener.
  EXPECT_EQ(calc_lut_sampler_register(test_luts()), sampler);
  EXPECT_EQ(calc_lut_sampler_register(test_luts()), sampler);
}

// The clear drops the sampler, and other takes index 0 first.
TEST_F(LutSampler, RegisterAgainAfterClearAll) {
  calc_lut_clear_all(test_luts());
  EXPECT_EQ(other.add(), 0);
  int again = calc_lut_sampler_register(test_luts());
  EXPECT_EQ(again, 1) << "index 0 now belongs to another listener";
  EXPECT_EQ(calc_lut_sampler_register(test_luts()), again);
  int id = float_row(4);
  EXPECT_NE(calc_lut_listener_object(test_luts(), again, id), nullptr);
  // float_row(4) at u = 0.6 gives x = 2.4, texel 2.
  EXPECT_EQ(sample0(id, 0.6), 2.0f);
}

// Removing the sampler's listener deletes its per-table data, so existing tables sample zeros
// afterwards.
TEST_F(LutSampler, RegisterAgainAfterRemove) {
  int id = float_row(4);
  calc_lut_listener_remove(test_luts(), sampler);
  EXPECT_EQ(sample0(id, 0.6), 0.0f) << "no sampler, no samples";
  int again = calc_lut_sampler_register(test_luts());
  // Removed indices are not reused, so the new registration gets a different one.
  EXPECT_NE(again, sampler);
  EXPECT_EQ(sample0(id, 0.6), 0.0f) << "the old table has no object in the new registration";
  int fresh = float_row(4);
  EXPECT_EQ(sample0(fresh, 0.6), 2.0f);
}

/* ================= Sampler data ================= */

TEST_F(LutSampler, TablesWithoutPixelsSampleZeros) {
  int fresh = calc_lut_alloc(test_luts());
  int released = float_row(4);
  int nodata = calc_lut_alloc(test_luts());
  CalcImageDesc d = float_desc(1);
  calc_lut_set(test_luts(), nodata, 4, 1, 16, &d, nullptr);
  int zero_size = calc_lut_alloc(test_luts());
  float pixel = 5;
  calc_lut_set(test_luts(), zero_size, 0, 1, 4, &d, &pixel);
  int negative = calc_lut_alloc(test_luts());
  calc_lut_set(test_luts(), negative, -3, 2, 4, &d, &pixel);
  // Released after the other allocations so none of them gets this id back.
  calc_lut_release(test_luts(), released); /* last, so no allocation above reuses it */
  const struct {
    int id;
    const char *why;
  } rows[] = {{fresh, "never set"}, {released, "released"}, {nodata, "null pixels"},
              {zero_size, "width 0"},  {negative, "negative width"}, {-1, "negative id"},
              {777, "unknown id"}};
  for (const auto &r : rows)
    for (unsigned flags : {0u, 1u, 2u, 3u, 0x10u}) {
      // Ids without a record, here -1 and 777, get no flag update.
      if (r.id >= 0 && calc_lut_record(test_luts(), r.id)) calc_lut_set_flags(test_luts(), r.id, flags);
      float out[4] = {9, 9, 9, 9};
      calc_lut_sample(test_luts(), r.id, 0.5, 0.5, out);
      for (int c = 0; c < 4; c++)
        EXPECT_EQ(out[c], 0.0f) << r.why << " flags " << flags << " component " << c;
    }
}

// This clear drops the sampler SetUp registered, so the table is allocated before any sampler
// exists.
TEST_F(LutSampler, TableAllocatedBeforeTheSamplerSamplesZeros) {
  calc_lut_clear_all(test_luts());
  int id = calc_lut_alloc(test_luts());
  calc_lut_sampler_register(test_luts());
  CalcImageDesc d = float_desc(1);
  float pixel = 5;
  calc_lut_set(test_luts(), id, 1, 1, 4, &d, &pixel);
  // Pixels set later do not help: the sampler has no object for this id.
  EXPECT_EQ(sample0(id, 0.5), 0.0f);
}

// 256 one-byte texels with values 0 to 255; u = 0.5 gives x = 128, read as 128/255.
TEST_F(LutSampler, RampOf256AtHalfGivesTexel128) {
  std::vector<unsigned char> ramp(256);
  for (int i = 0; i < 256; i++) ramp[i] = (unsigned char)i;
  int id = calc_lut_alloc(test_luts());
  CalcImageDesc d = desc_of(CALC_CHANNEL_U8, 1, 1, {0});
  calc_lut_set(test_luts(), id, 256, 1, 256, &d, ramp.data());
  EXPECT_EQ(sample0(id, 0.5), 128 / 255.0f);
  EXPECT_EQ(sample0(id, 0.0), 0.0f);
  // u = 0.999 gives x = 255.7, truncated to the last texel, 255.
  EXPECT_EQ(sample0(id, 0.999), 255 / 255.0f);
}

// Rows cover each channel format, channel counts below four (missing components sample 0) and a
// format the sampler does not know, which gives all zeros.
TEST_F(LutSampler, ChannelFormatsOffsetsAndMissingComponents) {
  /* One pixel laid out with channels in reverse order and padding bytes. */
  struct Row {
    const char *name;
    int format, channels;
    std::vector<double> values; /* per channel */
    float expected[4];
  };
  const Row rows[] = {
      {"u8 1", CALC_CHANNEL_U8, 1, {51}, {0.2f, 0, 0, 0}},
      {"u8 3", CALC_CHANNEL_U8, 3, {255, 0, 102}, {1.0f, 0, 0.4f, 0}},
      {"u8 4", CALC_CHANNEL_U8, 4, {1, 2, 3, 255}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1.0f}},
      {"f32 2", CALC_CHANNEL_F32, 2, {-1.5, 1e30}, {-1.5f, 1e30f, 0, 0}},
      {"f32 4", CALC_CHANNEL_F32, 4, {0.25, 2, 3, 4}, {0.25f, 2, 3, 4}},
      {"f64 3", CALC_CHANNEL_F64, 3, {0.1, -7, 1e-3}, {0.1f, -7.0f, 1e-3f, 0}},
      {"f64 beyond float", CALC_CHANNEL_F64, 2, {1e300, -1e300},
       {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0, 0}},
      {"unknown format", 7, 3, {1, 2, 3}, {0, 0, 0, 0}},
  };
  for (const Row &r : rows) {
    // Byte size per channel; the unknown format 7 falls through to 8.
    int size = r.format == CALC_CHANNEL_U8 ? 1 : r.format == CALC_CHANNEL_F32 ? 4 : 8;
    // For u8 the stride is 7 bytes, for f32 19, for f64 35.
    int stride = 4 * size + 3; /* odd padding: offsets are not aligned */
    // 0xEE fills the bytes no channel uses, so reading a wrong offset shows up as a wrong value.
    std::vector<unsigned char> pixel(stride, 0xEE);
    std::vector<int> offsets;
    for (int c = 0; c < r.channels; c++) {
      // Channel 0 sits last in memory: for three u8 channels the offsets are 3, 2, 1.
      int offset = 1 + (r.channels - 1 - c) * size;
      offsets.push_back(offset);
      unsigned char *p = pixel.data() + offset;
      if (size == 1) *p = (unsigned char)r.values[c];
      if (size == 4) {
        float f = (float)r.values[c];
        memcpy(p, &f, 4);
      }
      if (size == 8) memcpy(p, &r.values[c], 8);
    }
    // Per-channel offsets inside the pixel, reversed as laid out above.
    CalcImageDesc d = desc_of(r.format, r.channels, stride, offsets);
    int id = calc_lut_alloc(test_luts());
    calc_lut_set(test_luts(), id, 1, 1, (size_t)stride, &d, pixel.data());
    EXPECT_EQ(calc_lut_record(test_luts(), id)->dim, r.channels) << r.name;
    float out[4];
    calc_lut_sample(test_luts(), id, 0.5, 0.5, out);
    for (int c = 0; c < 4; c++) EXPECT_EQ(out[c], r.expected[c]) << r.name << " component " << c;
  }
}

// Two RGB pixels; u = 0.75 gives x = 1.5, the second pixel, so its three bytes come back over 255.
TEST_F(LutSampler, ThreeChannelsGiveDim3AndAZeroFourthComponent) {
  unsigned char rgb[2 * 3] = {10, 20, 30, 40, 50, 60};
  CalcImageDesc d = desc_of(CALC_CHANNEL_U8, 3, 3, {0, 1, 2});
  int id = calc_lut_alloc(test_luts());
  calc_lut_set(test_luts(), id, 2, 1, 6, &d, rgb);
  EXPECT_EQ(calc_lut_record(test_luts(), id)->dim, 3);
  float out[4];
  calc_lut_sample(test_luts(), id, 0.75, 0, out);
  EXPECT_EQ(out[0], 40 / 255.0f);
  EXPECT_EQ(out[1], 50 / 255.0f);
  EXPECT_EQ(out[2], 60 / 255.0f);
  EXPECT_EQ(out[3], 0.0f);
}

// Rows are 3 floats (12 bytes) wide but the image is 2 wide; the -99 padding must never be
// sampled.
TEST_F(LutSampler, BottomImageRowIsTexelRowZero) {
  /* 2 x 3 image, rows padded to 12 bytes; given top row first. */
  const float top_first[3][3] = {{1, 2, -99}, {3, 4, -99}, {5, 6, -99}};
  CalcImageDesc d = float_desc(1);
  int id = calc_lut_alloc(test_luts());
  // v = 0.1 gives y = 0.3, texel row 0, which is the last row given, {5, 6}.
  calc_lut_set(test_luts(), id, 2, 3, 3 * sizeof(float), &d, top_first);
  const struct {
    double u, v;
    float expected;
  } rows[] = {{0.25, 0.1, 5}, {0.75, 0.1, 6}, {0.25, 0.5, 3},
              {0.75, 0.5, 4}, {0.25, 0.9, 1}, {0.75, 0.9, 2}};
  for (const auto &r : rows)
    EXPECT_EQ(sample0(id, r.u, r.v), r.expected) << "u " << r.u << " v " << r.v;
}

// With the flags set here, u = 3 reads texel 3 directly; calc_lut_set resets the flags, so u = 3
// is read as normalised again and clamps to the last texel, 7.
TEST_F(LutSampler, NewDataResetsTheSamplingMode) {
  int id = float_row(8);
  calc_lut_set_flags(test_luts(), id, CALC_LUT_PIXELS | CALC_LUT_REPEAT);
  EXPECT_EQ(sample0(id, 3), 3.0f);
  std::vector<float> values{0, 1, 2, 3, 4, 5, 6, 7};
  CalcImageDesc d = float_desc(1);
  calc_lut_set(test_luts(), id, 8, 1, 32, &d, values.data());
  EXPECT_EQ(sample0(id, 3), 7.0f) << "normalized and clamped again";
}

// After replacing 8 texels with 2, u = 0.4 gives x = 0.8, texel 0, and u = 0.6 gives 1.2, texel 1.
TEST_F(LutSampler, NewDataReplacesSizeAndTexels) {
  int id = float_row(8);
  std::vector<float> small{10, 20};
  CalcImageDesc d = float_desc(1);
  calc_lut_set(test_luts(), id, 2, 1, 8, &d, small.data());
  EXPECT_EQ(sample0(id, 0.4), 10.0f);
  EXPECT_EQ(sample0(id, 0.6), 20.0f);
}

// Sizes whose texel count overflows an int must leave the table sampling zeros in every mode
// rather than reading the one-pixel buffer.
TEST_F(LutSampler, AbsurdSizesAreRefused) {
  float pixel[4] = {1, 1, 1, 1};
  CalcImageDesc d = float_desc(1);
  const struct {
    int width, height;
  } rows[] = {{INT_MAX, INT_MAX}, {INT_MAX, 1 << 30}};
  for (const auto &r : rows) {
    int id = calc_lut_alloc(test_luts());
    calc_lut_set(test_luts(), id, r.width, r.height, 4, &d, pixel);
    for (unsigned flags : {0u, 1u, 2u, 3u}) {
      calc_lut_set_flags(test_luts(), id, flags);
      EXPECT_EQ(sample0(id, 0.5, 0.5), 0.0f) << r.width << "x" << r.height << " flags " << flags;
    }
  }
}

/* ================= Sampling modes ================= */

/* A 4 x 2 table whose texel (i, j), j counted from the bottom, holds 10 j + i. */
int grid_table() {
  // Row r = 0 is the top image row, which is texel row j = 1, so it gets 10 + i; r = 1 gets i.
  std::vector<float> top_first;
  for (int r = 0; r < 2; r++)
    for (int i = 0; i < 4; i++) top_first.push_back((float)(10 * (1 - r) + i));
  return float_table(4, 2, top_first);
}

struct ModeRow {
  unsigned flags;
  double u, v;
  float expected;
};

// The flags are set before each sample, so rows may mix modes on one table.
void check_rows(int id, const std::vector<ModeRow> &rows) {
  for (const ModeRow &r : rows) {
    calc_lut_set_flags(test_luts(), id, r.flags);
    EXPECT_FLOAT_EQ(sample0(id, r.u, r.v), r.expected)
        << "flags 0x" << std::hex << r.flags << std::dec << " u " << r.u << " v " << r.v;
  }
}

// u = 0.6 and v = 0.75 give x = 2.4 and y = 1.5, texel (2, 1) = 12.
TEST_F(LutSampler, NearestClamp) {
  /* x = 4u, y = 2v, truncated and clamped. */
  check_rows(grid_table(), {
                               {0, 0.0, 0.0, 0},    {0, 0.24, 0.0, 0},   {0, 0.25, 0.0, 1},
                               {0, 0.999, 0.0, 3},  {0, 1.0, 0.0, 3},    {0, 1.25, 0.0, 3},
                               {0, -0.2, 0.0, 0},   {0, -5.0, 0.0, 0},   {0, 0.0, 0.49, 0},
                               {0, 0.0, 0.5, 10},   {0, 0.0, 1.0, 10},   {0, 0.0, 9.0, 10},
                               {0, 0.0, -0.3, 0},   {0, 0.6, 0.75, 12},
                               {0x20, 0.6, 0.75, 12}, /* unknown bits ignored */
                           });
}

// Flags 1 wraps instead of clamping: u = 1.25 acts as 0.25 (texel 1), u = -0.25 as 0.75 (texel 3),
// v = -0.1 as 0.9 (row 1, 10); u = 1.6, v = -0.9 acts as (0.6, 0.1), texel (2, 0) = 2.
TEST_F(LutSampler, NearestRepeat) {
  check_rows(grid_table(), {
                               {1, 0.25, 0.0, 1},  {1, 1.25, 0.0, 1},  {1, 2.0, 0.0, 0},
                               {1, 0.99, 0.0, 3},  {1, -0.25, 0.0, 3}, {1, -0.01, 0.0, 3},
                               {1, -1.0, 0.0, 0},  {1, -1.75, 0.0, 1}, {1, 0.0, 1.0, 0},
                               {1, 0.0, 1.5, 10},  {1, 0.0, -0.1, 10}, {1, 0.0, -0.6, 0},
                               {1, 1.6, -0.9, 2},  {0x21, 1.25, 0.0, 1},
                           });
}

// Whole-number shifts, positive or negative, must give bitwise the same sample; u = 1.25 wraps to
// 0.25, x = 64.
TEST_F(LutSampler, RepeatMatchesTheWrappedCoordinate) {
  int id = float_row(256);
  calc_lut_set_flags(test_luts(), id, CALC_LUT_REPEAT);
  for (double u : {0.0, 0.25, 0.5, 0.3, 0.77, 0.999}) {
    EXPECT_EQ(sample0(id, u + 1), sample0(id, u)) << "u " << u;
    EXPECT_EQ(sample0(id, u + 17), sample0(id, u)) << "u " << u;
    EXPECT_EQ(sample0(id, u - 3), sample0(id, u)) << "u " << u;
  }
  EXPECT_EQ(sample0(id, 1.25), 64.0f);
}

// Centres are at x = 0.5 and 1.5, with x = 2u: u = 0.375 gives x = 0.75, a quarter of the way to
// texel 1, so 0.25; at or beyond the centres the value clamps to 0 or 1.
TEST_F(LutSampler, LinearClampTwoTexels) {
  std::vector<float> values{0, 1};
  int id = float_table(2, 1, values);
  check_rows(id, {
                     {2, 0.5, 0, 0.5f},  {2, 0.25, 0, 0},  {2, 0.0, 0, 0},   {2, -3.0, 0, 0},
                     {2, 0.75, 0, 1},    {2, 1.0, 0, 1},   {2, 4.0, 0, 1},   {2, 0.375, 0, 0.25f},
                     {2, 0.5, 0.9, 0.5f}, /* height 1: v only clamps */
                 });
}

// x = 1, y = 1 sits midway between four texels: (0 + 1 + 10 + 11) / 4 = 5.5; x = 2.5, y = 1.25 is
// texel column 2 exactly with rows weighted 0.25 and 0.75: 2 + 7.5 = 9.5.
TEST_F(LutSampler, LinearClampBilinear) {
  /* Texel centres sit at x = i + 0.5, y = j + 0.5; u = x / 4, v = y / 2. */
  check_rows(grid_table(), {
                               {2, 1.5 / 4, 1.5 / 2, 11},    {2, 1.5 / 4, 0.5 / 2, 1},
                               {2, 1.0 / 4, 1.0 / 2, 5.5f},  {2, 0.0, 0.0, 0},
                               {2, 1.0, 1.0, 13},            {2, 2.25 / 4, 1.0 / 2, 6.75f},
                               {2, 1.0, 0.5 / 2, 3},         {2, -1.0, 3.0, 10},
                               {2, 2.5 / 4, 1.25 / 2, 9.5f},
                           });
}

// u = 0.4 gives x = 0.8, and the blend weight of texel 1 is measured from texel 0's centre at 0.5.
TEST_F(LutSampler, LinearWeightsAreMultiplesOf1Over65536) {
  std::vector<float> values{0, 65536};
  int id = float_table(2, 1, values);
  calc_lut_set_flags(test_luts(), id, CALC_LUT_LINEAR);
  /* x' = 0.3: weight floor(0.3 * 65536) / 65536 = 19660 / 65536. */
  EXPECT_EQ(sample0(id, 0.4), 19660.0f);
  calc_lut_set_flags(test_luts(), id, CALC_LUT_LINEAR | CALC_LUT_REPEAT);
  EXPECT_EQ(sample0(id, 0.4), 19660.0f);
}

// u = 0.75 is exactly texel 1's centre; 5 is expected because the infinite neighbour, with weight
// zero, must not turn the result into NaN (0 × infinity).
TEST_F(LutSampler, InfiniteNeighbourDoesNotSpoilAnExactTexel) {
  /* A double beyond float range becomes an infinite texel next to a finite one. */
  const double values[2] = {1e300, 5};
  CalcImageDesc d = desc_of(CALC_CHANNEL_F64, 1, 8, {0});
  int id = calc_lut_alloc(test_luts());
  calc_lut_set(test_luts(), id, 2, 1, 16, &d, values);
  for (unsigned flags : {0x02u, 0x03u}) {
    calc_lut_set_flags(test_luts(), id, flags);
    EXPECT_EQ(sample0(id, 0.75), 5.0f) << "flags " << flags << ": the centre of texel 1";
    EXPECT_EQ(sample0(id, 0.5), std::numeric_limits<float>::infinity()) << "flags " << flags;
  }
}

// Flags 3 blends across the wrap: u = 0 gives x = 0, midway between texel 1 (wrapped) and texel 0,
// so 0.5; u = 0.125 gives x = 0.25, weighted 0.25 on texel 1, so 0.25.
TEST_F(LutSampler, LinearRepeat) {
  std::vector<float> values{0, 1};
  int two = float_table(2, 1, values);
  check_rows(two, {
                      {3, 0.0, 0, 0.5f},  {3, 1.0, 0, 0.5f}, {3, 0.25, 0, 0},    {3, 0.75, 0, 1},
                      {3, 1.25, 0, 0},    {3, -0.25, 0, 1},  {3, 0.125, 0, 0.25f}, {3, 0.875, 0, 0.75f},
                  });
  // On the grid, u = 0, v = 0 blends columns 3 and 0 and rows 1 and 0: columns average 1.5, rows
  // 5, total 6.5.
  check_rows(grid_table(), {
                               {3, 1.5 / 4, 1.5 / 2, 11},  {3, 0.0, 0.5 / 2, 1.5f},
                               {3, 0.5 / 4, 0.0, 5},       {3, 0.0, 0.0, 6.5f},
                               {3, 1.0, 1.0, 6.5f},        {3, 3.5 / 4, 1.5 / 2, 13},
                           });
}

// With bit 0x10 the coordinate is in texels, not fractions: u = 3 reads texel 3; 0x11 wraps 10 to
// 2 and -1 to 7; 0x13 at u = 8.25 blends texel 7 (0.25) with wrapped texel 0 (0.75), giving 1.75.
TEST_F(LutSampler, PixelCoordinates) {
  int id = float_row(8);
  check_rows(id, {
                     {0x10, 3, 0, 3},     {0x10, 3.9, 0, 3},  {0x10, 20, 0, 7},  {0x10, -2, 0, 0},
                     {0x11, 10, 0, 2},    {0x11, -1, 0, 7},   {0x12, 3.5, 0, 3}, {0x12, 4, 0, 3.5f},
                     {0x12, 0.5, 7, 0},   {0x13, 8.25, 0, 1.75f}, {0x13, 0, 0, 3.5f},
                 });
}

/* ================= Coordinates far outside the table ================= */

TEST_F(LutSampler, HostileCoordinatesStayOnTheTable) {
  // Grid values run from 0 to 13, so any texel or blend of texels stays in that range.
  int id = grid_table();
  const double coords[] = {kNaN, kInf, -kInf, 1e300, -1e300, std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(), 1e10, -1e10, 32768.0, -32768.0,
                           2147483648.0, -2147483649.0, 9.3e18, -9.3e18, 4.9e-324};
  for (unsigned flags : {0x00u, 0x01u, 0x02u, 0x03u, 0x10u, 0x11u, 0x12u, 0x13u}) {
    calc_lut_set_flags(test_luts(), id, flags);
    for (double u : coords)
      for (double v : {u, 0.5}) {
        // Each extreme value is tried on u and on v, alone and paired with itself.
        for (int swap = 0; swap < 2; swap++) {
          double su = swap ? v : u, sv = swap ? u : v;
          float out[4];
          calc_lut_sample(test_luts(), id, su, sv, out);
          EXPECT_TRUE(std::isfinite(out[0]) && out[0] >= 0 && out[0] <= 13)
              << "flags 0x" << std::hex << flags << std::dec << " u " << su << " v " << sv
              << " gave " << out[0];
          // One-channel table: the second component must stay 0 whatever the coordinate.
          EXPECT_EQ(out[1], 0.0f);
        }
      }
  }
}

// Per these rows, NaN reads as 0 in every mode; with flags 3 it gives 3.5, the same as u = 0
// (midway between texels 7 and 0). Infinity clamps to the last texel but wraps to texel 0 under
// flags 1.
TEST_F(LutSampler, NonFiniteCoordinatesPickSensibleTexels) {
  int id = float_row(8);
  check_rows(id, {
                     {0, kNaN, 0, 0},  {0, kInf, 0, 7},  {0, -kInf, 0, 0}, {0, 1e300, 0, 7},
                     {0, -1e300, 0, 0}, {1, kNaN, 0, 0}, {1, kInf, 0, 0},  {1, -kInf, 0, 0},
                     {2, kNaN, 0, 0},  {2, kInf, 0, 7},  {2, -kInf, 0, 0}, {3, kNaN, 0, 3.5f},
                     {3, kInf, 0, 3.5f},
                 });
}

// Wrapping uses the floor: -40003.5 floors to -40004, which is 4 mod 8; -(1e15 + 2.25) floors to
// -1e15 - 3, which is 5 mod 8.
TEST_F(LutSampler, HugeRepeatCoordinatesWrapExactly) {
  int eight = float_row(8);
  check_rows(eight, {
                        {0x11, 40003.5, 0, 3},       {0x11, -40003.5, 0, 4},
                        {0x11, 1e15 + 2.25, 0, 2},   {0x11, -(1e15 + 2.25), 0, 5},
                        {0x11, 32767.0, 0, 7},       {0x11, 32768.0, 0, 0},
                        {0x11, -32767.5, 0, 0},      {0x11, -32768.5, 0, 7},
                        {0x01, 1e6 + 0.25, 0, 2},    {0x01, 1e6 + 0.375, 0, 3},
                    });
  // A 2-texel table for the blended wrap: at 40001.0 with flags 0x13, x - 0.5 = 40000.5 lies
  // between texels 0 and 1, weight 0.5.
  std::vector<float> values{0, 1};
  int two = float_table(2, 1, values);
  check_rows(two, {
                      {0x13, 40001.0, 0, 0.5f},   {0x13, 1e15 + 0.75, 0, 0.25f},
                      {0x13, -40000.25, 0, 0.75f}, {0x03, 1e6 + 0.0625, 0, 0.375f},
                  });
  /* The vertical axis wraps the same way. */
  int grid = grid_table();
  // y = 30001.5 wraps to row 1, giving 11; -1e12 - 1.5 floors to an even row, row 0, giving 1.
  check_rows(grid, {{0x11, 1, 30001.5, 11}, {0x11, 1, -1e12 - 1.5, 1}});
}

/* ================= Separate registries ================= */

/* Two registries in one process: tables, ids, listeners and the sampler's
   index are each registry's own. */
TEST(LutRegistries, EachKeepsItsOwnTablesListenersAndSampler) {
  // Both registries are separate from the one test_luts() returns, so the fixtures' clears do not
  // touch them.
  CalcLutRegistry *a = calc_lut_registry_create(), *b = calc_lut_registry_create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Added to a before a's sampler, so the sampler takes index 1 there, while b's sampler takes 0.
  FakeListener listener; /* on a only, ahead of a's sampler */
  ASSERT_EQ(calc_lut_listener_add(a, &listener.ops), 0);
  int sampler_a = calc_lut_sampler_register(a);
  EXPECT_EQ(sampler_a, 1);
  EXPECT_EQ(calc_lut_sampler_register(b), 0);
  EXPECT_EQ(calc_lut_sampler_register(a), sampler_a) << "registering in b leaves a's sampler registered";

  // Both tables get id 0 because each registry counts its own ids; u = 0.75 reads texel 1 of each.
  int in_a = float_table(2, 1, {5, 6}, a);
  int in_b = float_table(2, 1, {7, 8}, b);
  EXPECT_EQ(in_a, in_b) << "each registry counts its own ids";
  EXPECT_EQ(sample_in(a, in_a, 0.75), 6.0f);
  EXPECT_EQ(sample_in(b, in_b, 0.75), 8.0f);
  EXPECT_EQ(listener.created.size(), 1u) << "a's listener hears only a's tables";

  calc_lut_release(b, in_b);
  EXPECT_TRUE(listener.destroyed.empty());
  EXPECT_EQ(calc_lut_record(b, in_b), nullptr);
  ASSERT_NE(calc_lut_record(a, in_a), nullptr) << "a release in b leaves a's table of the same id";
  // A live table in a has a nonzero serial.
  EXPECT_NE(calc_lut_serial(a, in_a), 0u);
  EXPECT_EQ(float_table(1, 1, {9}, b), in_b) << "b reuses its own released id";

  // b is destroyed first; a's table and sampler must keep working afterwards.
  calc_lut_registry_destroy(b);
  EXPECT_EQ(sample_in(a, in_a, 0.75), 6.0f) << "destroying b leaves a's tables sampling";
  calc_lut_registry_destroy(a);
  // The listener object made for a's table is destroyed along with a, leaving live empty.
  EXPECT_TRUE(listener.live.empty()) << "destroying a registry destroys its listeners' objects";
}

/* No registry: nothing to allocate, read or sample, and nothing crashes. */
TEST(LutRegistries, NullRegistryHoldsNoTable) {
  // Functions that return a value report -1, null or 0; the void ones simply return.
  EXPECT_EQ(calc_lut_alloc(nullptr), -1);
  EXPECT_EQ(calc_lut_sampler_register(nullptr), -1);
  EXPECT_EQ(calc_lut_record(nullptr, 0), nullptr);
  EXPECT_EQ(calc_lut_serial(nullptr, 0), 0u);
  EXPECT_EQ(sample_in(nullptr, 0, 0.5), 0.0f);
  calc_lut_set_flags(nullptr, 0, CALC_LUT_REPEAT);
  calc_lut_release(nullptr, 0);
  calc_lut_clear_all(nullptr);
  calc_lut_registry_destroy(nullptr);
}

}  // namespace
