// Tasks for the media fixtures, as the window and the command line make them.
#pragma once

#include <string>

#include "model/Task.h"

// A task for a fixture, examined by the probe, with a shipped profile (by name) applied.
TTree FixtureTask(const std::string& fixture, int taskId, const std::string& profileName);
