/* Tests that draw scenes offscreen: the engine, the scene, the graphs a test
   makes and the messages, released in the order the library needs. Each
   test file's SetUp makes the target, the engine and the scene its way. */
#ifndef VANTREL_TESTS_SCENE_FIXTURE_H
#define VANTREL_TESTS_SCENE_FIXTURE_H

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/calc.h"
#include "engine/lut.h"
#include "graphlib/graph.h"
#include "graphlib/offscreen.h"
#include "graphlib/scene.h"
#include "graphlib/texture.h"
#include "test_luts.h"

class SceneFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    graph_scene_free(scene_);
    for (Graph *g : graphs_) graph_free(g);
    calc_destroy(engine_);
    calc_stream_buffer_free(&err_);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a GL error was left behind";
    graph_release_textures();
    calc_lut_clear_all(test_luts());
    graph_offscreen_end();
  }

  void range(int id, double lo, double hi) {
    scene_->params[id].minimum = lo;
    scene_->params[id].maximum = hi;
    scene_->camera_dirty = 1;
  }

  /* A reset graph of kind's arguments, freed with the fixture. */
  Graph *new_graph(int kind) {
    Graph *g = graph_create();
    graphs_.push_back(g);
    graph_reset(g);
    graph_set_args(g, graph_kinds[kind].nargs, graph_kinds[kind].args);
    return g;
  }

  CalcStream err_;
  CalcEngine *engine_ = nullptr;
  GraphScene *scene_ = nullptr;
  std::vector<Graph *> graphs_;
};

#endif
