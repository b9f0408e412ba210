/*
 * Turns a media fixture into a task ready to convert: the probe examines the file first, then the
 * named profile is applied from a catalogue loaded once and shared by later calls. A failed step
 * marks the test as failed, but a task is still returned.
 */
#include "model/TaskTestSupport.h"

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "model/ConversionRun.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "probe/AVProbe.h"

TTree FixtureTask(const std::string& fixture, int taskId, const std::string& profileName) {
  TTree task = NewSourceTask(taskId, FixturePath(fixture));
  TAVProbe probe;
  std::string error;
  EXPECT_TRUE(ExamineSource(probe, task, error)) << error;
  static TProfileCatalogue catalogue = [] {
    TProfileCatalogue c;
    c.LoadBuiltIn(BinDir() + "/data/format.dat");
    return c;
  }();
  const int index = catalogue.FindProfile(profileName);
  EXPECT_GE(index, 0) << profileName;
  // A negative index means an unknown name; the task then keeps its settings without a profile.
  if (index >= 0) {
    EXPECT_TRUE(ApplyProfileToTask(task, catalogue, index));
  }
  return task;
}
